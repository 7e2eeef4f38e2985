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
#include <QJsonObject>

#include <algorithm>

namespace {

constexpr auto area = "keptpages";
constexpr double reloadOutOfSight = 30;
constexpr double loadHoldsTick = 20;
constexpr double settleWindow = 15;
constexpr qsizetype maxText = 199'999;
constexpr double distantPast = -1e9;
constexpr int maxSteps = 12;
constexpr int maxGroundLines = 300;
constexpr int maxPresses = 3;

QString quoted(const QString &text)
{
    return QStringLiteral("\u201C") + text + QStringLiteral("\u201D");
}

// Where a press or a notice was: host and path, the path without one trailing "/" past the first.
QString placeOf(const QUrl &url)
{
    if (url.host().isEmpty())
        return {};
    QString path = url.path();
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return url.host() + path;
}

// The [key, value] pairs of a storage area that are two texts of bounded size, the first 200.
std::optional<QList<QStringList>> storagePairs(const QJsonValue &area)
{
    if (!area.isArray())
        return std::nullopt;
    QList<QStringList> pairs;
    for (const QJsonValue &entry : area.toArray()) {
        const QJsonArray pair = entry.toArray();
        if (!entry.isArray() || pair.size() != 2 || !pair[0].isString() || !pair[1].isString())
            continue;
        const QString name = pair[0].toString();
        const QString value = pair[1].toString();
        if (name.size() > 256 || value.size() > 16'384)
            continue;
        pairs.append(QStringList{name, value});
        if (pairs.size() == 200)
            break;
    }
    return pairs;
}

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
      steadySince(clock.uptime()),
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
        connect(tab, &KeptTab::loadFinished, this, [this] {
            m_settling = Settling{m_clock.uptime(), std::nullopt};
            if (pendingWord)
                detach(captureAfterLoad(), area, "storage after a load");
        });
        connect(tab, &KeptTab::stepRecorded, this, &KeptPage::recordStep);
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
        if (self) {
            self->m_opening = false;
            emit self->changed();
        }
    }
}

void KeptPage::reopen()
{
    if (m_opening || m_closed)
        return;
    if (m_tab) {
        m_tab->disconnect(this);
        m_tab->deleteLater();
        m_tab = nullptr;
    }
    if (!m_targetId.isEmpty() && m_engine.isRunning())
        detach(m_engine.closePage(m_targetId), area, "close before reopening");
    m_targetId.clear();
    m_browserWindow = 0;
    m_reading = false;
    m_notingTab = false;
    detach(open(), area, "reopen");
    emit changed();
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
    if (pendingWord)
        checkSignedIn();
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
    QPointer<KeptPage> self(this);
    QPointer<KeptTab> tab = m_tab;
    try {
        const QJsonValue done = co_await tab->evaluate(KeptPageScripts::keepSignedIn());
        for (const QJsonValue &item : done.toArray())
            HKW_LOG(area) << "Kept the sign-in of a page:" << item.toObject().value("kind").toString()
                          << Log::priv(item.toObject().value("label").toString());
        if (self)
            self->keepSignedInReport(done);
    } catch (const DevToolsError &) {
    }
}

void KeptPage::keepSignedInReport(const QJsonValue &done)
{
    const QJsonArray list = done.toArray();
    if (!pendingWord || !done.isArray() || list.isEmpty() || !list.last().isObject())
        return;
    const QJsonObject last = list.last().toObject();
    if (!last.value("label").isString())
        return;
    const QString label = last.value("label").toString();
    if (last.value("kind").toString() == QLatin1String("box"))
        setStatus(tr("Ticked %1 so the sign-in lasts longer.").arg(quoted(label)));
    else
        setStatus(tr("Answered %1 so the sign-in stays.").arg(quoted(label)));
}

void KeptPage::setStatus(const QString &status)
{
    if (handOverStatus != status) {
        handOverStatus = status;
        emit changed();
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
            co_await tab->navigate(address, bypassCache);
    } catch (const DevToolsError &) {
    }
}

void KeptPage::beginHandOver()
{
    answeredHere.clear();
    groundedPlaces.clear();
    agentSteps = 0;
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
    const QString text = KeptPageSites::withScheme(typed.trimmed());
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

// ---- the session handed to the server ----

QCoro::Task<void> KeptPage::captureStorage()
{
    QPointer<KeptPage> self(this);
    QPointer<KeptTab> tab = m_tab;
    if (!tab)
        co_return;
    QJsonValue answer;
    try {
        answer = co_await tab->evaluate(KeptPageScripts::storageCapture());
    } catch (const DevToolsError &) {
        // Left as recorded.
    }
    if (!self || !answer.isString())
        co_return;
    const QJsonObject object = QJsonDocument::fromJson(answer.toString().toUtf8()).object();
    const QJsonValue origin = object.value("origin");
    const auto local = storagePairs(object.value("local"));
    const auto session = storagePairs(object.value("session"));
    if (!origin.isString() || origin.toString() == QLatin1String("null") || !local || !session)
        co_return;
    self->storage.insert(origin.toString(), PageSessionStorage{origin.toString(), *local, *session});
}

QCoro::Task<void> KeptPage::captureAfterLoad()
{
    QPointer<KeptPage> self(this);
    const std::stop_token never;
    co_await m_clock.sleep(2.0, never);
    if (self)
        co_await self->captureStorage();
}

QCoro::Task<QList<PageSessionCookie>> KeptPage::sessionCookies()
{
    QList<PageSessionCookie> taken;
    const QString host = url.host().toLower();
    if (host.isEmpty())
        co_return taken;
    QJsonArray cookies;
    try {
        const QString getCookies = QStringLiteral("Storage.getCookies");
        DevToolsConnection *connection = co_await m_engine.connection();
        const QJsonObject reply = co_await connection->call(getCookies);
        cookies = reply.value("cookies").toArray();
    } catch (const DevToolsError &) {
        // No cookies to send.
    }
    for (const QJsonValue &value : std::as_const(cookies)) {
        const QJsonObject c = value.toObject();
        const QString domain = c.value("domain").toString();
        QString bare = domain.toLower();
        if (bare.startsWith(QLatin1Char('.')))
            bare.remove(0, 1);
        if (!KeptPageSites::sameSite(bare, host))
            continue;
        PageSessionCookie cookie;
        cookie.name = c.value("name").toString();
        cookie.value = c.value("value").toString();
        cookie.domain = domain;
        cookie.path = c.value("path").toString();
        if (!c.value("session").toBool() && c.value("expires").toDouble() > 0)
            cookie.expires = c.value("expires").toDouble();
        cookie.httpOnly = c.value("httpOnly").toBool();
        cookie.secure = c.value("secure").toBool();
        const QString sameSite = c.value("sameSite").toString();
        if (sameSite == QLatin1String("Lax") || sameSite == QLatin1String("Strict"))
            cookie.sameSite = sameSite;
        taken.append(cookie);
    }
    co_return taken;
}

QCoro::Task<QList<PageSessionStorage>> KeptPage::sessionStorage()
{
    QPointer<KeptPage> self(this);
    co_await captureStorage();
    QList<PageSessionStorage> taken;
    if (!self)
        co_return taken;
    const QString host = self->url.host().toLower();
    if (host.isEmpty())
        co_return taken;
    // The map is ordered by origin text already.
    for (const PageSessionStorage &entry : std::as_const(self->storage)) {
        const QUrl origin(entry.origin, QUrl::StrictMode);
        if (!origin.isValid() || origin.host().isEmpty() || !KeptPageSites::sameSite(origin.host(), host))
            continue;
        taken.append(entry);
        if (taken.size() == 8)
            break;
    }
    co_return taken;
}

QCoro::Task<std::optional<QString>> KeptPage::userAgent()
{
    QPointer<KeptTab> tab = m_tab;
    std::optional<QString> agent;
    if (!tab)
        co_return agent;
    try {
        const QJsonValue value = co_await tab->evaluate(QStringLiteral("navigator.userAgent"));
        if (value.isString())
            agent = value.toString();
    } catch (const DevToolsError &) {
    }
    co_return agent;
}

// ---- the guidance ----

void KeptPage::checkSignedIn()
{
    if (!m_tab || m_tab->loading() || !current || !pendingWord || !KeptPageSites::sameSite(current->host(), url.host()))
        return;
    const QString shown = current->toString(QUrl::FullyEncoded);
    if (shown != lastSeen) {
        lastSeen = shown;
        steadySince = m_clock.uptime();
    }
    detach(lookForSignIn(*pendingWord, *current), area, "sign-in check");
}

QCoro::Task<void> KeptPage::lookForSignIn(QString word, QUrl at)
{
    QPointer<KeptPage> self(this);
    QPointer<KeptTab> tab = m_tab;
    QJsonValue answer;
    if (!tab)
        co_return;
    try {
        answer = co_await tab->evaluate(KeptPageScripts::signInState(word));
    } catch (const DevToolsError &) {
        // Looked at again at the next tick.
    }
    const QJsonArray state = answer.toArray();
    if (!self || !self->pendingWord || state.size() != 2 || !state[0].isBool() || !state[1].isBool())
        co_return;
    if (state[0].toBool()) {
        self->sawPassword = true;
        self->step = Step::signIn;
        emit self->changed();
        co_return;
    }
    const double steady = self->m_clock.uptime() - self->steadySince;
    if (state[1].toBool()) {
        self->step = Step::found;
        emit self->changed();
        if (steady >= 2 && !self->m_choosesPage) {
            self->keepCurrent();
            if (self->readyToHandOver)
                self->readyToHandOver();
        }
        co_return;
    }
    const bool elsewhere = !samePlace(at, self->url);
    self->step = self->sawPassword || elsewhere ? Step::findPage : Step::signIn;
    emit self->changed();
    if (steady >= 1 && self->answerKnownNotice(at))
        co_return;
    if (steady >= 6 && (self->sawPassword || elsewhere))
        self->groundIfNeeded(at, *self->pendingWord);
}

void KeptPage::recordStep(const QString &payload)
{
    const QJsonObject message = QJsonDocument::fromJson(payload.toUtf8()).object();
    const QJsonValue place = message.value("place");
    const QJsonValue label = message.value("label");
    if (!place.isString() || !label.isString() || place.toString().isEmpty() || label.toString().isEmpty()
        || label.toString().size() > 80)
        return;
    const PageSessionStep recorded{place.toString().left(512), label.toString()};
    if (!steps.isEmpty() && steps.last() == recorded)
        return;
    steps.append(recorded);
    if (steps.size() > maxSteps)
        steps.remove(0, steps.size() - maxSteps);
}

bool KeptPage::answerKnownNotice(const QUrl &at)
{
    const QString place = placeOf(at);
    QStringList labels;
    for (const PageSessionStep &recorded : std::as_const(steps))
        // A press that sends, pays or signs out is never made for the user, not even again.
        if (recorded.place == place && !KeptPageScripts::refusesPress(recorded.label))
            labels.append(recorded.label);
    if (labels.isEmpty() || answeredHere.contains(place))
        return false;
    answeredHere.insert(place);
    detach(replayNotice(labels), area, "known notice");
    return true;
}

QCoro::Task<void> KeptPage::replayNotice(QStringList labels)
{
    QPointer<KeptPage> self(this);
    QPointer<KeptTab> tab = m_tab;
    QJsonValue pressed;
    if (!tab)
        co_return;
    try {
        pressed = co_await tab->evaluate(KeptPageScripts::knownNotice(labels));
    } catch (const DevToolsError &) {
        // Nothing pressed.
    }
    if (self && pressed.isString() && !pressed.toString().isEmpty())
        self->setStatus(tr("Answered %1 for you, as last time.").arg(quoted(pressed.toString())));
}

void KeptPage::groundIfNeeded(const QUrl &on, const QString &word)
{
    const QString key = on.host().isEmpty() ? on.toString(QUrl::FullyEncoded) : on.host() + on.path();
    if (grounding || groundedPlaces.contains(key) || !pendingRequest || !groundOnPage || !text)
        return;
    QStringList lines;
    for (const QString &piece : text->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        qsizetype from = 0, to = piece.size();
        while (from < to && (piece[from] == QLatin1Char(' ') || piece[from] == QLatin1Char('\t')))
            ++from;
        while (to > from && (piece[to - 1] == QLatin1Char(' ') || piece[to - 1] == QLatin1Char('\t')))
            --to;
        if (to - from > 1)
            lines.append(piece.mid(from, to - from).left(300));
        if (lines.size() == maxGroundLines)
            break;
    }
    if (lines.size() < 2)
        return;
    grounding = true;
    detach(groundTask(on, key, word, lines), area, "grounding");
}

QCoro::Task<void> KeptPage::groundTask(QUrl on, QString key, QString word, QStringList lines)
{
    // The page stays while the task runs: it is the page's own child work and ends with it.
    QPointer<KeptPage> self(this);
    QPointer<KeptTab> tab = m_tab;
    QJsonValue answer;
    try {
        if (tab)
            answer = co_await tab->evaluate(KeptPageScripts::controls());
    } catch (const DevToolsError &) {
    }
    if (!self)
        co_return;
    const QJsonObject read = QJsonDocument::fromJson(answer.toString().toUtf8()).object();
    if (!answer.isString() || !read.value("typing").isBool() || !read.value("controls").isArray()
        || read.value("typing").toBool()) {
        self->grounding = false;
        co_return;
    }
    QStringList controls;
    for (const QJsonValue &control : read.value("controls").toArray())
        if (control.isString())
            controls.append(control.toString());
    self->groundedPlaces.insert(key);
    self->setStatus(tr("Reading the page to find %1…").arg(quoted(word)));
    const std::optional<PageGroundingOutcome> outcome =
        co_await self->groundOnPage(*self->pendingRequest, on.host(), lines, controls);
    if (!self)
        co_return;
    if (!self->pendingWord) {
        self->grounding = false;
        co_return;
    }
    const QString notFound = tr("I do not see what you asked for here yet. Go to the page where it appears.");
    if (outcome && outcome->go && self->agentSteps < maxPresses) {
        const QString go = *outcome->go;
        ++self->agentSteps;
        if (KeptPageScripts::refusesPress(go)) {
            self->setStatus(tr("I did not press %1: it looks like it sends, pays, transfers, deletes, confirms or signs out. If that is right, press it yourself.").arg(quoted(go)));
            self->grounding = false;
            co_return;
        }
        QJsonValue pressed;
        try {
            if (QPointer<KeptTab> pressing = self->m_tab)
                pressed = co_await pressing->evaluate(KeptPageScripts::press(go));
        } catch (const DevToolsError &) {
        }
        if (!self)
            co_return;
        if (pressed.isBool() && pressed.toBool())
            self->setStatus(tr("Opened %1 for you.").arg(quoted(go)));
        else if (pressed.toString() == QLatin1String("refused"))
            self->setStatus(tr("I did not press %1: it sends a form. If that is right, press it yourself.").arg(quoted(go)));
        else
            self->setStatus(notFound);
        self->grounding = false;
        co_return;
    }
    if (outcome && outcome->grounding) {
        const PageGrounding &found = *outcome->grounding;
        self->pendingWord = found.anchor;
        self->pendingMatch = found.localMatch;
        self->pendingOperation = found.operation;
        self->step = Step::found;
        self->grounding = false;
        if (self->m_choosesPage) {
            self->setStatus(tr("%1 shows here. If this is the page, choose “This is the page”.").arg(quoted(found.anchor)));
        } else {
            self->setStatus(tr("Got it: watching %1.").arg(quoted(found.anchor)));
            self->keepCurrent();
            if (self->readyToHandOver)
                self->readyToHandOver();
        }
        co_return;
    }
    self->setStatus(notFound);
    self->grounding = false;
}
