#include "keptpages/KeptPages.h"

#include "keptpages/BrowserWindows.h"
#include "keptpages/KeptPage.h"
#include "keptpages/KeptPageFrame.h"
#include "keptpages/KeptPageSites.h"
#include "keptpages/KeptTab.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/ScreenSession.h"
#include "platform/UserDefaults.h"
#include "platform/WebEngine.h"
#include "platform/WindowList.h"
#include "readers/Url.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScreen>
#include <QTimer>
#include <QCoroTimer>
#include <QWindow>
#include <QVariantMap>

#include <set>

using namespace std::chrono_literals;

namespace {

constexpr auto area = "keptpages";
const QString listKey = QStringLiteral("keptPages");
const QString choosesKey = QStringLiteral("hkw.keptPages.choosesPage");

QCoro::Task<std::optional<PageGroundingOutcome>> noGrounding()
{
    co_return std::nullopt;
}

QString canonical(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QStringList chooseList()
{
    return UserDefaults::standard().value(choosesKey).toStringList();
}

} // namespace

KeptPages::KeptPages(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_browserWindows(std::make_unique<BrowserWindows>())
{
}

KeptPages::~KeptPages()
{
    // The browser's windows leave our windows before these go (their container would end them).
    for (auto it = windows.cbegin(); it != windows.cend(); ++it)
        if (it.value())
            m_browserWindows->park(m_browserOf.value(it.key()));
    m_loop.cancel();
}

KeptPages &KeptPages::shared()
{
    static auto *tabStorage = new KeptTabStorage;
    static auto *manager = new KeptPages({&WebEngine::shared(), &Clock::system(), &UserDefaults::standard(), tabStorage,
                                          [] { return ScreenSession::shared().isLocked(); }, {}});
    return *manager;
}

void KeptPages::start()
{
    if (m_started)
        return;
    m_started = true;
    detach(restore(), area, "restore");
}

QCoro::Task<void> KeptPages::restore()
{
    QPointer<KeptPages> self(this);
    KeptTabStorage *tabStorage = m_services.tabStorage;
    const QVariantList saved = m_services.defaults->value(listKey).toList();
    // The protected store is asked only when there are pages to restore (or, later, to save).
    if (!saved.isEmpty())
        co_await loadTabKey();
    if (!self)
        co_return;
    // Each entry stands on its own: one that does not read is skipped and the rest load.
    for (const QVariant &item : saved) {
        const QVariantMap entry = item.toMap();
        const QUuid id = QUuid::fromString(entry.value(QStringLiteral("id")).toString());
        const QUrl url(entry.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
        if (item.typeId() != QMetaType::QVariantMap || id.isNull() || !url.isValid() || url.isRelative()) {
            HKW_WARN(area) << "Skipped a saved kept page that does not read";
            continue;
        }
        const auto restoring = tabStorage ? tabStorage->read(id) : std::nullopt;
        KeptPage *page = makePage(id, url, restoring);
        const QJsonDocument terms = QJsonDocument::fromJson(entry.value(QStringLiteral("terms")).toString().toUtf8());
        for (const QJsonValue &term : terms.array())
            if (term.isString())
                page->terms.append(term.toString());
        pages.append(page);
        watchMoves(page);
    }
    emit pagesChanged();
    m_loop.start([this](std::stop_token token) { return loop(std::move(token)); }, area, "loop");
}

KeptPage *KeptPages::makePage(QUuid id, QUrl url, std::optional<KeptTabState> restoring)
{
    auto *page = new KeptPage(id, std::move(url), std::move(restoring), *m_services.engine, *m_services.clock, this);
    connect(page, &KeptPage::changed, this, [this, page] { adoptBrowser(page); });
    connect(page, &QObject::destroyed, this, [this, id] { m_browserWindows->forget(m_browserOf.take(id)); });
    QPointer<KeptPages> self(this);
    page->groundOnPage = [self](QString request, QString host, QStringList lines,
                                QStringList controls) -> QCoro::Task<std::optional<PageGroundingOutcome>> {
        if (!self || !self->groundOnPage)
            return noGrounding();
        return self->groundOnPage(std::move(request), std::move(host), std::move(lines), std::move(controls));
    };
    return page;
}

void KeptPages::adoptBrowser(KeptPage *page)
{
    const quint32 id = page->browserWindow();
    quint32 &known = m_browserOf[page->id];
    if (id == known)
        return;
    // A new browser window: the page opened, or opened again after the browser came back.
    m_browserWindows->forget(known);
    known = id;
    if (windows.value(page->id))
        detach(showBrowser(page), area, "show the page");
    else
        m_browserWindows->park(id);
}

QCoro::Task<void> KeptPages::loop(std::stop_token token)
{
    QPointer<KeptPages> self(this);
    Clock *clock = m_services.clock;
    while (self && !token.stop_requested()) {
        self->step();
        co_await clock->sleep(2.0, token);
    }
}

void KeptPages::step()
{
    const bool locked = m_services.screenLocked && m_services.screenLocked();
    QList<KeptPage *> list = pages;
    for (KeptPage *page : std::as_const(pending))
        if (!list.contains(page))
            list.append(page);
    for (KeptPage *page : std::as_const(list))
        page->tick(!locked && inSight(*page));
    saveTabStorage();
}

QList<OpenPage> KeptPages::openPages() const
{
    QList<OpenPage> open;
    for (const KeptPage *page : pages) {
        if (!page->text || !page->current)
            continue;
        const auto address = Url::parse(page->current->toString(QUrl::FullyEncoded));
        if (!address)
            continue;
        OpenPage item;
        item.url = *address;
        item.app = QStringLiteral("Tollbeck");
        item.bundleIdentifier = keptPagesIdentifier;
        item.instanceID = QStringLiteral("kept:") + canonical(page->id);
        item.captured = page->text;
        open.append(item);
    }
    return open;
}

KeptPage *KeptPages::pageFor(const QUrl &url)
{
    for (KeptPage *page : std::as_const(pages))
        if (page->url.host() == url.host())
            return page;
    return makePage(QUuid::createUuid(), url, std::nullopt);
}

KeptPage *KeptPages::openForRequest(const QUrl &url, const QString &word, const std::optional<QString> &request,
                                    const QList<ConversationTurn> &conversation)
{
    KeptPage *page = pageFor(url);
    page->setChoosesPage(choosesPage(url.host().isEmpty() ? std::nullopt : std::optional<QString>(url.host())));
    page->beginHandOver();
    page->pendingWord = word;
    page->pendingRequest = request ? *request : word;
    if (!conversation.isEmpty())
        page->conversation = conversation;
    if (!pending.contains(page))
        pending.append(page);
    QPointer<KeptPages> self(this);
    QPointer<KeptPage> weak(page);
    page->readyToHandOver = [self, weak] {
        if (!self || !weak || !weak->pendingWord)
            return;
        const QString taken = *weak->pendingWord;
        weak->pendingWord.reset();
        self->pending.removeAll(weak.data());
        weak->handOverStatus = tr("Signed in. Taking this page over on the server…");
        emit weak->changed();
        self->m_handingOver.insert(weak.data());
        detach(self->handOver(weak.data(), taken), area, "hand over");
    };
    emit page->changed();
    show(page);
    return page;
}

QCoro::Task<void> KeptPages::handOver(KeptPage *page, QString word)
{
    QPointer<KeptPages> self(this);
    QPointer<KeptPage> weak(page);
    std::optional<QString> error;
    if (keepOnServer)
        error = co_await keepOnServer(page, word);
    if (!self)
        co_return;
    self->m_handingOver.remove(page);
    if (!weak)
        co_return;
    if (error) {
        weak->handOverStatus = error;
        weak->pendingWord = word;
    } else {
        weak->handOverStatus.reset();
        weak->standby = true;
        if (!verifying.contains(weak.data()))
            verifying.append(weak.data());
        if (handedOver)
            handedOver(*weak, word);
    }
    emit weak->changed();
    // Handed over: the window closes and the page lives on in `verifying`.
    if (!error) {
        closeWindow(weak.data());
        co_return;
    }
    // Its window closed (or it was stopped) while the server answered: a page in no list ends now.
    if (!windows.contains(weak->id) && !pages.contains(weak.data()) && !pending.contains(weak.data())) {
        weak->close();
        weak->deleteLater();
    }
}

KeptPage *KeptPages::show(const QUrl &url)
{
    KeptPage *page = pageFor(url);
    show(page);
    return page;
}

KeptPageFrame *KeptPages::show(KeptPage *page)
{
    if (KeptPageFrame *open = windows.value(page->id)) {
        open->showNormal();
        open->raise();
        open->activateWindow();
        return open;
    }
    if (!m_makeWindow)
        return nullptr;
    KeptPageFrame *window = m_makeWindow(page, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->parkBrowser = [this, id = page->id] { m_browserWindows->park(m_browserOf.value(id)); };
    connect(window, &KeptPageFrame::closing, this, [this, page = QPointer<KeptPage>(page)] {
        if (page)
            windowClosed(page);
    });
    windows.insert(page->id, window);
    detach(showBrowser(page), area, "show the page");
    if (const QScreen *screen = window->screen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

// Puts the page's browser window into its kept-page window (a page still opening shows once it has
// one: see adoptBrowser). The browser's own tab strip and address bar sit above the page area's edge.
QCoro::Task<void> KeptPages::showBrowser(KeptPage *page)
{
    const quint32 id = page->browserWindow();
    QPointer<KeptPageFrame> window = windows.value(page->id);
    QPointer<KeptTab> tab = page->tab();
    if (!window || !id || !tab)
        co_return;
    QWindow *browser = m_browserWindows->window(id);
    window->showBrowser(browser, std::max(m_browserChrome, 0));
    if (m_browserChrome >= 0)
        co_return;
    // Their height, the same in every window of the browser: the window's height less the page's. Two
    // equal readings in a row, so that a resize still under way does not count.
    QPointer<KeptPages> self(this);
    int last = -1;
    for (int tries = 0; tries < 50 && self && window && tab; ++tries) {
        co_await QCoro::sleepFor(100ms);
        if (!self || !window || !tab || window->browserWindow() != browser)
            co_return;
        const int outer = qRound(browser->height() * window->devicePixelRatioF());
        double inner = 0;
        try {
            const QString viewport = QStringLiteral("innerHeight * devicePixelRatio");
            inner = (co_await tab->evaluate(viewport)).toDouble();
        } catch (const DevToolsError &) {
            inner = 0; // between documents: read again
        }
        if (!self || !window)
            co_return;
        const int chrome = outer - qRound(inner);
        if (inner > 0 && chrome >= 0 && chrome < outer / 2 && chrome == last) {
            self->m_browserChrome = chrome;
            window->showBrowser(browser, chrome);
            co_return;
        }
        last = chrome;
    }
}

bool KeptPages::inSight(const KeptPage &page) const
{
    if (m_services.windowVisible)
        return m_services.windowVisible(page);
    const KeptPageFrame *window = windows.value(page.id);
    const QWindow *handle = window ? window->windowHandle() : nullptr;
    return window && window->isVisible() && !window->isMinimized() && handle && handle->isExposed();
}

void KeptPages::closeWindow(const KeptPage *page)
{
    if (KeptPageFrame *window = windows.value(page->id))
        window->close();
}

void KeptPages::windowClosed(KeptPage *page)
{
    windows.remove(page->id);
    m_browserWindows->park(m_browserOf.value(page->id));
    pending.removeAll(page);
    // Closing the window ends the guidance: the word waited for and its steps go with it.
    page->pendingWord.reset();
    page->pendingRequest.reset();
    page->readyToHandOver = nullptr;
    page->beginHandOver();
    // A page whose hand-over awaits the server lives on until the answer is applied to it.
    if (pages.contains(page) || verifying.contains(page) || m_handingOver.contains(page))
        return;
    page->close();
    page->deleteLater();
}

void KeptPages::watchMoves(KeptPage *page)
{
    QPointer<KeptPages> self(this);
    QPointer<KeptPage> weak(page);
    page->movedAway = [self, weak] {
        if (self && weak && self->onMoved)
            self->onMoved(*weak);
    };
}

void KeptPages::keep(KeptPage *page)
{
    page->keepCurrent();
    if (!pages.contains(page)) {
        pages.append(page);
        watchMoves(page);
        emit pagesChanged();
    }
    save();
}

void KeptPages::stop(KeptPage *page)
{
    const bool wasKept = pages.removeAll(page) > 0;
    verifying.removeAll(page);
    save();
    m_tabStorageSaved.remove(page->id);
    if (m_services.tabStorage)
        m_services.tabStorage->remove(page->id);
    if (wasKept)
        emit pagesChanged();
    // Without a window the page ends now; a window keeps it until the window closes.
    if (!windows.contains(page->id) && !pending.contains(page) && !m_handingOver.contains(page)) {
        page->close();
        page->deleteLater();
    }
}

void KeptPages::handOverChecked(KeptPage *page, bool serverHolds, const QStringList &terms)
{
    verifying.removeAll(page);
    page->standby = false;
    if (serverHolds) {
        stop(page);
        return;
    }
    page->terms = terms;
    keep(page);
}

void KeptPages::signInAgain(KeptPage *page)
{
    if (page->terms.isEmpty() || page->pendingWord)
        return;
    const QString word = page->terms.first();
    page->setChoosesPage(choosesPage(page->url.host().isEmpty() ? std::nullopt : std::optional<QString>(page->url.host())));
    page->beginHandOver();
    page->pendingWord = word;
    page->pendingRequest = word;
    QPointer<KeptPages> self(this);
    QPointer<KeptPage> weak(page);
    page->readyToHandOver = [self, weak] {
        if (!self || !weak)
            return;
        weak->pendingWord.reset();
        weak->handOverStatus.reset();
        self->keep(weak.data());
        self->closeWindow(weak.data());
    };
    emit page->changed();
    show(page);
}

void KeptPages::save()
{
    QVariantList list;
    for (const KeptPage *page : std::as_const(pages)) {
        QVariantMap entry;
        entry.insert(QStringLiteral("id"), canonical(page->id));
        entry.insert(QStringLiteral("url"), page->url.toString(QUrl::FullyEncoded));
        entry.insert(QStringLiteral("terms"),
                     QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(page->terms)).toJson(QJsonDocument::Compact)));
        list.append(entry);
    }
    m_services.defaults->setValue(listKey, list);
}

QCoro::Task<void> KeptPages::loadTabKey()
{
    KeptTabStorage *tabStorage = m_services.tabStorage;
    if (!tabStorage || tabStorage->hasKey() || m_loadingKey)
        co_return;
    QPointer<KeptPages> self(this);
    m_loadingKey = true;
    const bool keyed = co_await tabStorage->loadKey();
    if (!self)
        co_return;
    m_loadingKey = false;
    if (!keyed)
        HKW_WARN(area) << "The protected store has no key for tab storage now";
}

void KeptPages::saveTabStorage()
{
    if (!m_services.tabStorage)
        return;
    if (!m_services.tabStorage->hasKey()) {
        if (std::any_of(pages.cbegin(), pages.cend(), [](const KeptPage *p) { return p->tabStorageJSON.has_value(); }))
            detach(loadTabKey(), area, "tab storage key");
        return;
    }
    for (const KeptPage *page : std::as_const(pages)) {
        if (!page->tabStorageJSON || m_tabStorageSaved.value(page->id) == *page->tabStorageJSON)
            continue;
        if (m_services.tabStorage->write(page->id, *page->tabStorageJSON))
            m_tabStorageSaved.insert(page->id, *page->tabStorageJSON);
    }
}

bool KeptPages::choosesPage(const std::optional<QString> &host)
{
    const auto site = KeptPageSites::site(host);
    return site && chooseList().contains(*site);
}

void KeptPages::setChoosesPage(bool choose, const std::optional<QString> &host)
{
    const auto site = KeptPageSites::site(host);
    if (!site)
        return;
    QStringList list = chooseList();
    list.removeAll(*site);
    if (choose)
        list.append(*site);
    list.sort();
    UserDefaults::standard().setValue(choosesKey, list);
}

void KeptPages::choosePages(bool choose, const QString &host)
{
    setChoosesPage(choose, host);
    const auto site = KeptPageSites::site(host);
    QList<KeptPage *> visit = pages + pending;
    for (KeptPage *page : visit) {
        const auto pageSite = KeptPageSites::site(page->url.host());
        if (site && pageSite == site)
            page->setChoosesPage(choose);
    }
}
