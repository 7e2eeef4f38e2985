// The delivery decision for alerts that come from the server: duplicates and this computer's own
// observations are dropped, the watcher's delivery settings and this computer's sound choice applied,
// paused, phone-only and headphone-conditional watchers and money already told filtered, and what is
// left goes on the band.

#include "app/AlertIntake.h"

#include "account/SeenEventStore.h"
#include "alerts/AlertPresentation.h"
#include "alerts/DeliveryDecision.h"
#include "alerts/OutputRoute.h"
#include "alerts/OverlayController.h"
#include "alerts/Preferences.h"
#include "alerts/SoundLibrary.h"
#include "alerts/SoundPlayer.h"
#include "app/AppModel.h"
#include "sitevisits/SiteVisitsService.h"
#include "app/SessionController.h"
#include "app/WatcherListController.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "platform/UserDefaults.h"

#include <QPointer>
#include <QUrl>

namespace {

// Trims punctuation and white space (newlines included) from both ends.
QString trimPunctuation(const QString &text)
{
    const QList<uint> codes = text.toUcs4();
    qsizetype start = 0;
    qsizetype end = codes.size();
    const auto strip = [](uint c) { return QChar::isPunct(c) || QChar::isSpace(c); };
    while (start < end && strip(codes.at(start)))
        ++start;
    while (end > start && strip(codes.at(end - 1)))
        --end;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(codes.constData()) + start, end - start);
}

const Monitor *ruleOf(const QList<Monitor> &monitors, const std::optional<QString> &ruleId)
{
    if (!ruleId)
        return nullptr;
    for (const Monitor &monitor : monitors) {
        if (monitor.rule.id == *ruleId)
            return &monitor;
    }
    return nullptr;
}

} // namespace

AlertIntake::AlertIntake(AppModel &app)
    : m_app(app)
    , m_seen(std::make_unique<SeenEventStore>(200, UserDefaults::standard()))
    , m_sessionTasks(app.sessionScope())
{
    QPointer<AlertIntake> self(this);
    m_app.overlay().onTelemetry = [self](const Alert &alert, const QString &stage) {
        if (self)
            self->reportTelemetry(alert, stage);
    };
    wireLocalAlerts();
}

AlertIntake::~AlertIntake() = default;

void AlertIntake::receive(const Alert &incoming)
{
    Alert alert = incoming;
    Q_EMIT alertReceived(incoming);

    alert.receivedUptime = m_app.clock().uptime();
    m_app.session().setLastEventId(alert.id);

    if (!m_seen->markIfNew(alert.id)) {
        HKW_LOG("app") << "dropped duplicate alert";
        return;
    }
    if (alert.ruleId && m_app.siteVisits().mirrorsServerRule(*alert.ruleId)) {
        HKW_LOG("app") << "skipped own device observation";
        return;
    }

    reportTelemetry(alert, QStringLiteral("received"));

    const Monitor *monitor = ruleOf(m_app.session().monitors(), alert.ruleId);
    // A copy: the background refresh may replace the list before the decision is over.
    const std::optional<Monitor::Rule> rule = monitor ? std::optional(monitor->rule) : std::nullopt;

    const QMap<QString, SurfacePreference> &preferences = m_app.watcherList().surfacePreferences();
    const auto preference = alert.ruleId ? preferences.constFind(*alert.ruleId) : preferences.constEnd();
    const DeliveryDecision decision =
        DeliveryDecision::decide(DeliveryDecision::Origin::server, rule,
                                 preference != preferences.constEnd() ? &*preference : nullptr,
                                 OutputRoute::headphones());
    if (const std::optional<DeliveryDecision::Skip> skip = decision.skip()) {
        switch (*skip) {
        case DeliveryDecision::Skip::pausedWatcher:
            HKW_LOG("app") << "skipped alert of a paused watcher";
            return;
        case DeliveryDecision::Skip::phoneOnly:
            HKW_LOG("app") << "skipped alert of a phone-only watcher";
            break;
        case DeliveryDecision::Skip::headphoneCondition:
            HKW_LOG("app") << "skipped alert of a watcher that alerts only with headphones on or off";
            break;
        }
        m_app.session().startBackgroundRefresh();
        return;
    }
    const DeliveryDecision::Announcement &announcement = *decision.announcement();

    if (!alert.audioAssetId)
        alert.audioAssetId = SoundLibrary::pick(announcement.watcherSounds);
    if (announcement.soundMuted)
        alert.soundMuted = *announcement.soundMuted;
    if (announcement.soundKey) {
        alert.soundKey = *announcement.soundKey;
        alert.audioAssetId.reset();
    }
    if (const std::optional<QString> picked = SoundLibrary::pick(announcement.localSounds))
        alert.audioAssetId = picked;
    alert.fullText = announcement.fullText;
    alert.alarm = announcement.alarm;
    alert.showsOnScreen = announcement.showsOnScreen;
    const std::optional<QString> place = rule ? moneyPlace(*rule) : std::nullopt;

    const QString source = alert.ruleId.value_or(alert.id);
    if (m_moneyEcho.isEcho(place, source, alert.title + QLatin1Char(' ') + alert.body, m_app.clock().now())) {
        HKW_LOG("app") << "skipped the same money told twice";
        return;
    }

    HKW_LOG("app") << QStringLiteral("alert in: %1").arg(rawValue(alert.soundKey));
    m_app.overlay().setBacking(m_app.preferences().backing());

    alert.glyph.reset();
    if (rule) {
        const AlertGlyph g = glyph(*rule);
        if (!g.symbol.isEmpty()) {
            const QStringList parts = Alert::parts(capsuleName(alert));
            if (parts.isEmpty() || !g.names.contains(trimPunctuation(Text::fold(parts.first()))))
                alert.glyph = g.symbol;
        }
    }
    alert.volume = announcement.volume;

    if (m_app.watcherList().soundAudition().isPlaying())
        m_app.watcherList().soundAudition().stop();

    m_app.overlay().show(alert);
    m_app.session().startBackgroundRefresh();
}

AlertIntake::AlertGlyph AlertIntake::glyph(const Monitor::Rule &rule)
{
    const Monitor::Rule::Source &source = rule.source;
    const std::optional<QString> reader = source.http ? source.http->reader : std::nullopt;
    QString address;
    if (source.targetUrl)
        address = *source.targetUrl;
    else if (source.http)
        address = source.http->url;
    address = address.toLower();
    QString metric;
    if (rule.trigger.metric)
        metric = *rule.trigger.metric;
    else if (source.http && source.http->valuePath)
        metric = *source.http->valuePath;

    if (reader == QStringLiteral("x_profile") || reader == QStringLiteral("x_embed") || address.contains(QStringLiteral("//x.com"))
        || address.contains(QStringLiteral("twitter.com")))
        return {QString::fromUcs4(U"\U0001D54F"), {QStringLiteral("x"), QStringLiteral("twitter")}};
    if (address.contains(QStringLiteral("youtube.")))
        return {QStringLiteral("\u25B6"), {QStringLiteral("youtube")}};
    if (address.contains(QStringLiteral("github.")))
        return {QStringLiteral("\u2605"), {QStringLiteral("github")}};
    if (metric.contains(QStringLiteral("temperature")))
        return {QString::fromUcs4(U"\U0001F321"), {}};
    if (metric.contains(QStringLiteral("price")) || metric.contains(QStringLiteral("valor")))
        return {QStringLiteral("$"), {}};
    if (source.provider == QStringLiteral("stripe"))
        return {QStringLiteral("$"), {QStringLiteral("stripe")}};
    return {};
}

std::optional<QString> AlertIntake::moneyPlace(const Monitor::Rule &rule)
{
    const Monitor::Rule::Source &source = rule.source;
    if (source.http && source.http->reader == QStringLiteral("kept_page")) {
        const QUrl url(source.http->url, QUrl::StrictMode);
        if (!url.isValid())
            return std::nullopt;
        return MoneyEcho::place(url.host());
    }
    if (source.device && source.device->definition.is_object()) {
        const Json &definition = source.device->definition;
        if (const auto host = definition.find("host"); host != definition.end() && host->is_string())
            return MoneyEcho::place(QString::fromStdString(host->get<std::string>()));
        if (const auto app = definition.find("app"); app != definition.end() && app->is_string()) {
            QString kept;
            for (const char32_t c : Text::fold(QString::fromStdString(app->get<std::string>())).toUcs4()) {
                if (QChar::isLetterOrNumber(c))
                    kept.append(QString::fromUcs4(&c, 1));
            }
            if (!kept.isEmpty())
                return kept;
        }
    }
    return std::nullopt;
}
