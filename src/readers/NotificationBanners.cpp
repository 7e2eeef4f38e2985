#include "readers/NotificationBanners.h"

#include "platform/NotificationMonitor.h"
#include "platform/Text.h"

#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace {

constexpr int pollMs = 250;
constexpr qint64 idleStopSeconds = 10;
constexpr qint64 seenSeconds = 3600;
constexpr qsizetype mostKept = 100;
constexpr qint64 keptSeconds = 1800;
constexpr qsizetype bannersPerPage = 20;
constexpr qsizetype bodyCharacters = 400;
constexpr double lateStartSeconds = 5;

const QStringList ownNames{QStringLiteral("pealmark"), QStringLiteral("harkwell")};

QString spoken(const NotificationBanners::Banner &banner)
{
    return (banner.title + QLatin1Char(' ') + banner.subtitle + QLatin1Char(' ') + banner.body).toLower();
}

bool matchesKey(const QString &app, const QString &key)
{
    return NotificationBanners::appKey(app).contains(key);
}

// What a player's properties say, in the terms of a player's announcement.
QVariantMap announcement(const QVariantMap &properties)
{
    const QVariantMap metadata = properties.value(QStringLiteral("Metadata")).toMap();
    QVariantMap info;
    info.insert(QStringLiteral("Player State"), properties.value(QStringLiteral("PlaybackStatus")));
    info.insert(QStringLiteral("Name"), metadata.value(QStringLiteral("xesam:title")));
    if (metadata.contains(QStringLiteral("mpris:trackid")))
        info.insert(QStringLiteral("Track ID"), metadata.value(QStringLiteral("mpris:trackid")));
    const QStringList artists = metadata.value(QStringLiteral("xesam:artist")).toStringList();
    if (!artists.isEmpty())
        info.insert(QStringLiteral("Artist"), artists.join(QStringLiteral(", ")));
    if (metadata.contains(QStringLiteral("xesam:album")))
        info.insert(QStringLiteral("Album"), metadata.value(QStringLiteral("xesam:album")));
    if (properties.contains(QStringLiteral("Position")))
        info.insert(QStringLiteral("Playback Position"), properties.value(QStringLiteral("Position")).toDouble() / 1e6);
    return info;
}

QString stringValue(const QVariantMap &info, const QString &key)
{
    const QVariant value = info.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

NotificationBanners &NotificationBanners::shared()
{
    static NotificationBanners *instance = new NotificationBanners(true);
    return *instance;
}

NotificationBanners::NotificationBanners(bool watch)
    : m_watch(watch)
{
}

NotificationBanners::~NotificationBanners()
{
    QMutexLocker locker(&m_lock);
    stop();
}

QString NotificationBanners::clean(const QString &text)
{
    QString kept;
    for (const char32_t c : text.toUcs4())
        if (QChar::category(c) != QChar::Other_Format)
            kept += QString::fromUcs4(&c, 1);
    return Text::trimmed(kept);
}

QString NotificationBanners::appKey(const QString &name)
{
    QString key;
    for (const char32_t c : Text::fold(clean(name)).toUcs4())
        if (QChar::isLetterOrNumber(c))
            key += QString::fromUcs4(&c, 1);
    return key;
}

OpenPage NotificationBanners::page(const QString &kind, const QString &key, const QString &name,
                                   const QList<Banner> &banners)
{
    QUrl url;
    url.setScheme(QStringLiteral("notifications"));
    url.setHost(kind);
    url.setPath(QLatin1Char('/') + key);
    QStringList lines{QStringLiteral("Notifications from ") + name + QStringLiteral(" shown on this computer, oldest first:")};
    for (const Banner &banner : banners.mid(qMax<qsizetype>(0, banners.size() - bannersPerPage))) {
        QStringList parts{banner.seenAt.toString(QStringLiteral("HH:mm:ss")), banner.app, banner.title, banner.subtitle,
                          Text::prefix(banner.body, bodyCharacters)};
        parts.removeAll(QString());
        lines.append(parts.join(QStringLiteral(" \u2014 ")));
    }
    OpenPage page{*Url::parse(url.toString(QUrl::FullyEncoded)), name, QStringLiteral("com.apple.notificationcenterui")};
    page.captured = lines.join(QLatin1Char('\n'));
    return page;
}

std::optional<NotificationBanners::Said> NotificationBanners::said(const QString &line)
{
    // The time, the application, then the title, subtitle and body that are not empty (see page()).
    const QStringList parts = line.split(QStringLiteral(" \u2014 "));
    if (parts.size() < 3 || !QTime::fromString(parts.first(), QStringLiteral("HH:mm:ss")).isValid())
        return std::nullopt;
    QString text = parts.at(2);
    if (parts.size() > 3)
        text += QStringLiteral(": ") + parts.mid(3).join(QStringLiteral(" \u2014 "));
    return Said{parts.at(1), text};
}

bool NotificationBanners::matchesHost(const Banner &banner) const
{
    if (!m_browsers.contains(banner.app))
        return false;
    const QString text = spoken(banner);
    return std::any_of(m_hosts.cbegin(), m_hosts.cend(), [&](const QString &host) { return text.contains(host); });
}

QList<OpenPage> NotificationBanners::pages(const QStringList &apps, const QStringList &hosts,
                                           const QSet<QString> &browsers, bool allApps)
{
    QMutexLocker locker(&m_lock);
    const QDateTime at = now();
    m_allApps = allApps;
    QStringList keys;
    for (const QString &name : apps)
        if (const QString key = appKey(name); !key.isEmpty() && !keys.contains(key))
            keys.append(key);
    std::sort(keys.begin(), keys.end());
    m_apps = keys;
    QStringList lowered;
    for (const QString &host : hosts)
        if (!lowered.contains(host.toLower()))
            lowered.append(host.toLower());
    std::sort(lowered.begin(), lowered.end());
    m_hosts = lowered;
    m_browsers.unite(browsers);
    m_askedAt = at;

    if (m_apps.isEmpty() && m_hosts.isEmpty() && !m_allApps) {
        stop();
        return {};
    }
    if (!m_polling)
        startPolling();
    if (!m_players)
        listenToPlayers();

    m_kept.removeIf([&](const Banner &b) { return b.seenAt < at.addSecs(-keptSeconds); });

    QList<OpenPage> result;
    if (m_allApps)
        result.append(page(QStringLiteral("all"), QStringLiteral("apps"), QStringLiteral("other apps"), m_kept));
    for (const QString &key : std::as_const(m_apps)) {
        QString name = key;
        for (const QString &given : apps)
            if (appKey(given) == key) {
                name = given;
                break;
            }
        QList<Banner> listed;
        for (const Banner &banner : std::as_const(m_kept))
            if (matchesKey(banner.app, key))
                listed.append(banner);
        result.append(page(QStringLiteral("app"), key, name, listed));
    }
    for (const QString &host : std::as_const(m_hosts)) {
        QList<Banner> listed;
        for (const Banner &banner : std::as_const(m_kept))
            if (m_browsers.contains(banner.app) && spoken(banner).contains(host))
                listed.append(banner);
        if (!listed.isEmpty())
            result.append(page(QStringLiteral("site"), host, host, listed));
    }
    return result;
}

bool NotificationBanners::active()
{
    QMutexLocker locker(&m_lock);
    return m_polling.has_value();
}

QList<NotificationBanners::Banner> NotificationBanners::onScreen()
{
    QMutexLocker locker(&m_arrivedLock);
    return std::exchange(m_arrived, {});
}

void NotificationBanners::take(const QList<Banner> &banners)
{
    QMutexLocker locker(&m_lock);
    const QDateTime at = now();
    if (!m_askedAt.isValid() || m_askedAt.secsTo(at) > idleStopSeconds) {
        stop();
        return;
    }
    m_seen.removeIf([&](const auto &entry) { return entry.value().secsTo(at) >= seenSeconds; });
    for (const Banner &banner : banners) {
        if (m_seen.contains(banner.id))
            continue;
        m_seen.insert(banner.id, at);
        if (ownNames.contains(appKey(banner.app)))
            continue;
        const bool wanted = m_allApps
            || std::any_of(m_apps.cbegin(), m_apps.cend(), [&](const QString &key) { return matchesKey(banner.app, key); })
            || matchesHost(banner);
        if (wanted)
            m_kept.append(banner);
    }
    if (m_kept.size() > mostKept)
        m_kept.remove(0, m_kept.size() - mostKept);
}

void NotificationBanners::played(const QVariantMap &info, const QString &app, const QString &trackKey)
{
    QMutexLocker locker(&m_lock);
    if (stringValue(info, QStringLiteral("Player State")) != QLatin1String("Playing"))
        return;
    const QString name = stringValue(info, QStringLiteral("Name"));
    if (name.isEmpty())
        return;
    const QVariant trackValue = info.value(trackKey);
    const QString track = trackValue.isValid() ? trackValue.toString() : name;
    const std::optional<QString> previous
        = m_playing.contains(app) ? std::optional<QString>(m_playing.value(app)) : std::nullopt;
    m_playing.insert(app, track);
    if (previous) {
        if (*previous == track)
            return;
    } else {
        const QVariant position = info.value(QStringLiteral("Playback Position"));
        const int type = position.typeId();
        const bool number = type == QMetaType::Double || type == QMetaType::LongLong || type == QMetaType::ULongLong
            || type == QMetaType::Int || type == QMetaType::UInt;
        if (number && position.toDouble() > lateStartSeconds)
            return;
    }
    if (!m_allApps
        && std::none_of(m_apps.cbegin(), m_apps.cend(), [&](const QString &key) { return matchesKey(app, key); }))
        return;
    m_kept.append(Banner{app + QLatin1Char(':') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), app,
                         name, stringValue(info, QStringLiteral("Artist")), stringValue(info, QStringLiteral("Album")),
                         now()});
}

void NotificationBanners::startPolling()
{
    if (!m_watch)
        return;
    std::stop_source source;
    m_polling = source;
    std::thread([this, token = source.get_token()] {
        std::mutex sleepLock;
        std::condition_variable_any sleeper;
        while (!token.stop_requested()) {
            const QList<Banner> banners = onScreen();
            if (token.stop_requested())
                break;
            take(banners);
            std::unique_lock guard(sleepLock);
            sleeper.wait_for(guard, token, std::chrono::milliseconds(pollMs), [] { return false; });
        }
    }).detach();
}

void NotificationBanners::listenToPlayers()
{
    if (!m_watch)
        return;
    // Banners and players come through one monitor of the session bus.
    m_players = std::make_unique<NotificationMonitor>(
        [this](const NotificationMonitor::Notification &n) {
            QMutexLocker locker(&m_arrivedLock);
            m_arrived.append(Banner{n.id, clean(n.app), clean(n.summary), QString(), clean(n.body), now()});
        },
        [this](const QString &player, const QVariantMap &properties) {
            played(announcement(properties), player, QStringLiteral("Track ID"));
        });
}

void NotificationBanners::stop()
{
    if (m_polling) {
        m_polling->request_stop();
        m_polling.reset();
    }
    m_players.reset();
    QMutexLocker locker(&m_arrivedLock);
    m_arrived.clear();
}
