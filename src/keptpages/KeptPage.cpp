#include "keptpages/KeptPage.h"

#include "keptpages/KeptPageScripts.h"
#include "keptpages/KeptPageSites.h"
#include "keptpages/KeptPages.h"
#include "keptpages/KeptTab.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Tasks.h"
#include "platform/WebEngine.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

constexpr auto area = "keptpages";
constexpr double reloadOutOfSight = 30;
constexpr double loadHoldsTick = 20;
constexpr double settleWindow = 15;
constexpr qsizetype maxText = 199'999;
constexpr double distantPast = -1e9;

QString trailingSlashless(QString path)
{
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

KeptPage::KeptPage(QUuid id, QUrl url, std::optional<TabState> restoring, WebEngine &engine, Clock &clock,
                   QObject *parent)
    : QObject(parent),
      id(id),
      url(std::move(url)),
      m_engine(engine),
      m_clock(clock),
      m_restoring(std::move(restoring)),
      m_loadedAt(clock.uptime()),
      m_settling(Settling{clock.uptime(), std::nullopt})
{
    connect(&engine, &WebEngine::stopped, this, &KeptPage::browserGone);
    connect(&engine, &WebEngine::started, this, [this] {
        if (!m_tab && !m_closed)
            detach(open(), area, "reopen");
    });
    detach(open(), area, "open");
}

KeptPage::~KeptPage()
{
    close();
}

bool KeptPage::available() const
{
    return m_tab && m_tab->isAttached();
}

QCoro::Task<void> KeptPage::open()
{
    if (m_opening || m_closed)
        co_return;
    m_opening = true;
    QPointer<KeptPage> self(this);
    QStringList scripts{KeptPageScripts::clickRecorder(), KeptPageScripts::shownPage()};
    const auto origin = KeptPageSites::origin(url);
    if (origin && m_restoring && !m_restoring->session.isEmpty()) {
        QList<std::pair<QString, QString>> entries;
        for (const QStringList &pair : std::as_const(m_restoring->session))
            if (pair.size() == 2)
                entries.append({pair[0], pair[1]});
        scripts.append(KeptPageScripts::sessionRestore(*origin, entries));
    }
    try {
        const WebEngine::Page page = co_await m_engine.openPage(QStringLiteral("about:blank"), true);
        if (!self) {
            co_return;
        }
        // Saved session cookies go back before the first load (no expiry: they stay session cookies).
        if (m_restoring && !m_restoring->cookies.isEmpty()) {
            QJsonArray cookies;
            for (const TabState::Cookie &c : std::as_const(m_restoring->cookies)) {
                QJsonObject cookie{{"name", c.name}, {"value", c.value}, {"domain", c.domain}, {"path", c.path},
                                   {"secure", c.secure}, {"httpOnly", c.httpOnly}};
                if (c.sameSite)
                    cookie.insert("sameSite", c.sameSite->left(1).toUpper() + c.sameSite->mid(1).toLower());
                cookies.append(cookie);
            }
            const QString setCookies = QStringLiteral("Storage.setCookies");
            const QJsonObject params{{"cookies", cookies}};
            DevToolsConnection *connection = co_await m_engine.connection();
            co_await connection->call(setCookies, params);
            if (!self)
                co_return;
        }
        auto *tab = new KeptTab(this);
        connect(tab, &KeptTab::urlChanged, this, [this](const QUrl &shown) {
            current = shown.isEmpty() ? std::nullopt : std::optional<QUrl>(shown);
            emit changed();
        });
        connect(tab, &KeptTab::titleChanged, this, [this](const QString &t) {
            title = t;
            emit changed();
        });
        connect(tab, &KeptTab::canGoBackChanged, this, [this](bool back) {
            canGoBack = back;
            emit changed();
        });
        connect(tab, &KeptTab::loadFinished, this, [this] { m_settling = Settling{m_clock.uptime(), std::nullopt}; });
        connect(tab, &KeptTab::crashed, this, [this] { m_loadedAt = distantPast; });
        connect(tab, &KeptTab::pressed, this, &KeptPage::pressed);
        m_targetId = page.targetId;
        m_browserWindow = page.windowId;
        m_loadedAt = m_clock.uptime();
        m_settling = Settling{m_loadedAt, std::nullopt};
        co_await tab->attach(page.session, page.targetId, scripts, url);
        if (!self)
            co_return;
        m_tab = tab;
        m_opening = false;
        emit changed();
    } catch (const DevToolsError &error) {
        HKW_WARN(area) << "A kept page could not be opened:" << error.what();
        if (self)
            self->m_opening = false;
    }
}

void KeptPage::browserGone()
{
    if (m_tab)
        m_tab->deleteLater();
    m_tab = nullptr;
    m_reading = false;
    m_notingTab = false;
    m_loadedAt = distantPast;
    emit changed();
}

void KeptPage::setChoosesPage(bool choose)
{
    KeptPages::setChoosesPage(choose, url.host().isEmpty() ? std::nullopt : std::optional<QString>(url.host()));
    if (m_choosesPage != choose) {
        m_choosesPage = choose;
        emit changed();
    }
}

void KeptPage::tick(bool sight)
{
    inSight = sight;
    if (m_reading || standby || !available())
        return;
    const double now = m_clock.uptime();
    if (!sight && !pendingWord && now - m_loadedAt >= reloadOutOfSight) {
        m_loadedAt = now;
        m_settling = Settling{now, std::nullopt};
        detach(load(url, true), area, "reload");
        return;
    }
    if (m_tab->loading() && now - m_loadedAt <= loadHoldsTick)
        return;
    m_reading = true;
    QStringList words = terms;
    if (pendingWord)
        words.prepend(*pendingWord);
    detach(readText(words), area, "read");
    detach(keepSignedIn(), area, "keep signed in");
}

QCoro::Task<void> KeptPage::readText(QStringList words)
{
    QPointer<KeptPage> self(this);
    QPointer<KeptTab> tab = m_tab;
    std::optional<QString> reading;
    try {
        const QJsonValue value = co_await tab->evaluate(KeptPageScripts::pageText(words));
        if (value.isString())
            reading = value.toString();
    } catch (const DevToolsError &) {
        // Dropped like any failed reading.
    }
    if (self)
        self->received(reading);
}

void KeptPage::received(std::optional<QString> reading)
{
    m_reading = false;
    if (!reading || reading->trimmed().isEmpty() || reading->size() > maxText)
        return;
    const double now = m_clock.uptime();
    if (m_settling) {
        if ((!m_settling->last || *m_settling->last != *reading) && now - m_settling->since < settleWindow) {
            m_settling->last = *reading;
            return;
        }
        m_settling.reset();
        if (!inSight)
            checkMove();
    }
    if (text != reading) {
        text = *reading;
        emit changed();
    }
    if (!pendingWord && !standby && !m_notingTab)
        noteTabStorage();
}

void KeptPage::checkMove()
{
    if (!current || samePlace(*current, url)) {
        if (moved) {
            moved = false;
            emit changed();
        }
        return;
    }
    if (moved)
        return;
    if (movedAway)
        movedAway();
    moved = true;
    emit changed();
}

QCoro::Task<void> KeptPage::keepSignedIn()
{
    QPointer<KeptTab> tab = m_tab;
    try {
        const QJsonValue done = co_await tab->evaluate(KeptPageScripts::keepSignedIn());
        for (const QJsonValue &item : done.toArray())
            HKW_LOG(area) << "Kept the sign-in of a page:" << item.toObject().value("kind").toString()
                          << Log::priv(item.toObject().value("label").toString());
    } catch (const DevToolsError &) {
    }
}

void KeptPage::noteTabStorage()
{
    m_notingTab = true;
    detach(snapshotTab(), area, "tab storage");
}

QCoro::Task<void> KeptPage::snapshotTab()
{
    QPointer<KeptPage> self(this);
    QPointer<KeptTab> tab = m_tab;
    QJsonValue answer;
    QJsonArray cookies;
    bool ok = false;
    try {
        answer = co_await tab->evaluate(KeptPageScripts::tabSnapshot());
        const QString getCookies = QStringLiteral("Storage.getCookies");
        DevToolsConnection *connection = co_await m_engine.connection();
        const QJsonObject reply = co_await connection->call(getCookies);
        cookies = reply.value("cookies").toArray();
        ok = true;
    } catch (const DevToolsError &) {
    }
    if (!self)
        co_return;
    m_notingTab = false;
    if (!ok || !answer.isString() || answer.toString().size() > 200'000)
        co_return;
    const QJsonDocument document = QJsonDocument::fromJson(answer.toString().toUtf8());
    const QJsonArray array = document.array();
    if (!document.isArray() || array.isEmpty())
        co_return;
    const std::optional<QString> origin = array.first().isString() ? std::optional<QString>(array.first().toString())
                                                                   : std::nullopt;
    if (origin != KeptPageSites::origin(url) || !array.last().isArray())
        co_return;
    TabState state;
    for (const QJsonValue &entry : array.last().toArray()) {
        QStringList pair;
        for (const QJsonValue &part : entry.toArray()) {
            if (!part.isString())
                co_return;
            pair << part.toString();
        }
        if (!entry.isArray())
            co_return;
        state.session.append(pair);
    }
    const QString host = url.host().toLower();
    if (host.isEmpty())
        co_return;
    for (const QJsonValue &value : std::as_const(cookies)) {
        const QJsonObject c = value.toObject();
        // Only session cookies: the browser keeps the others itself.
        if (!c.value("session").toBool())
            continue;
        QString domain = c.value("domain").toString();
        if (!KeptPageSites::sameSite(domain.startsWith('.') ? domain.mid(1) : domain, host))
            continue;
        TabState::Cookie cookie{c.value("name").toString(), c.value("value").toString(), domain,
                                c.value("path").toString(), c.value("secure").toBool(), c.value("httpOnly").toBool(),
                                std::nullopt};
        if (c.contains("sameSite"))
            cookie.sameSite = c.value("sameSite").toString().toLower();
        state.cookies.append(cookie);
    }
    tabStorageJSON = QString::fromUtf8(json::dump(toJson(state)));
}

QCoro::Task<void> KeptPage::load(QUrl address, bool bypassCache)
{
    QPointer<KeptTab> tab = m_tab;
    if (!tab)
        co_return;
    try {
        if (bypassCache && tab->url() == address)
            co_await tab->reload(true);
        else
            co_await tab->navigate(address);
    } catch (const DevToolsError &) {
    }
}

void KeptPage::beginHandOver()
{
    step = Step::signIn;
    emit changed();
}

void KeptPage::keepCurrent()
{
    if (current)
        url = *current;
    moved = false;
    emit changed();
}

std::optional<QUrl> KeptPage::typedAddress(const QString &typed)
{
    QString text = typed.trimmed();
    if (!text.contains(QStringLiteral("://")))
        text.prepend(QStringLiteral("https://"));
    const QUrl address(text, QUrl::StrictMode);
    if (!address.isValid() || (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https")))
        return std::nullopt;
    return address;
}

void KeptPage::go(const QString &typed)
{
    if (const auto address = typedAddress(typed))
        detach(load(*address, false), area, "go");
}

void KeptPage::reload()
{
    if (m_tab)
        detach(m_tab->reload(false), area, "reload");
}

void KeptPage::goBack()
{
    if (m_tab)
        detach(m_tab->goBack(), area, "back");
}

void KeptPage::close()
{
    if (m_closed)
        return;
    m_closed = true;
    disconnect(&m_engine, nullptr, this, nullptr);
    if (m_tab)
        m_tab->disconnect(this);
    if (!m_targetId.isEmpty() && m_engine.isRunning())
        detach(m_engine.closePage(m_targetId), area, "close");
}

bool KeptPage::samePlace(const QUrl &a, const QUrl &b)
{
    return a.host() == b.host() && trailingSlashless(a.path()) == trailingSlashless(b.path());
}
