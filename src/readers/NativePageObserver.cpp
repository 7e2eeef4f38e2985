#include "readers/NativePageObserver.h"

#include "platform/Text.h"
#include "platform/WindowList.h"
#include "readers/AppIdentity.h"
#include "readers/BrowserScripting.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFuture>
#include <QMutexLocker>
#include <QQueue>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>

namespace {

using PageRole = NativePageObserver::PageRole;

constexpr int maxChildren = 500;
constexpr qsizetype textLimit = 200'000;

std::atomic<quint64> messageCount{0};

QMutex hooksLock;
std::function<std::optional<QList<OpenPage>>(const VisibleApp &)> scriptedPagesHook;
std::function<bool()> screenLockedHook;

std::optional<QList<OpenPage>> scriptedPages(const VisibleApp &app)
{
    QMutexLocker locker(&hooksLock);
    auto hook = scriptedPagesHook;
    locker.unlock();
    return hook ? hook(app) : std::nullopt;
}

bool screenLocked()
{
    QMutexLocker locker(&hooksLock);
    auto hook = screenLockedHook;
    locker.unlock();
    return hook && hook();
}

// The bounds of one reading: a deadline, a budget of messages, and whether everything answered. Every
// message waits at most the time left, between 1 ms and 200 ms.
class Walk
{
public:
    Walk(int deadlineMs, int budget)
        : m_deadlineMs(deadlineMs)
        , m_budget(budget)
    {
        m_timer.start();
    }

    bool timeLeft() const { return m_timer.elapsed() < m_deadlineMs; }
    bool canRead() const { return m_budget > 0 && timeLeft(); }
    int budget() const { return m_budget; }

    // One message, when budget and time allow; an error other than an absence marks the reading
    // incomplete.
    template<typename T, typename Ask>
    std::optional<T> read(Ask &&ask)
    {
        if (!canRead())
            return std::nullopt;
        --m_budget;
        ++messageCount;
        const int timeout = int(std::clamp<qint64>(m_deadlineMs - m_timer.elapsed(), 1, 200));
        AxResult<T> result = ask(timeout);
        if (result.failed())
            complete = false;
        return std::move(result.value);
    }

    std::optional<quint32> role(const AxElement &e)
    {
        return read<quint32>([&](int t) { return Accessibility::shared().role(e, t); });
    }
    std::optional<QList<AxElement>> children(const AxElement &e)
    {
        return read<QList<AxElement>>([&](int t) { return Accessibility::shared().children(e, t); });
    }
    std::optional<QString> name(const AxElement &e)
    {
        return read<QString>([&](int t) { return Accessibility::shared().name(e, t); });
    }
    std::optional<QString> description(const AxElement &e)
    {
        return read<QString>([&](int t) { return Accessibility::shared().description(e, t); });
    }
    std::optional<QString> text(const AxElement &e)
    {
        return read<QString>([&](int t) { return Accessibility::shared().text(e, t); });
    }
    std::optional<QString> documentAddress(const AxElement &e)
    {
        return read<QString>([&](int t) { return Accessibility::shared().documentAddress(e, t); });
    }
    std::optional<QMap<QString, QString>> attributes(const AxElement &e)
    {
        return read<QMap<QString, QString>>([&](int t) { return Accessibility::shared().attributes(e, t); });
    }

    // The first 500 children; more marks the reading incomplete.
    QList<AxElement> boundedChildren(const AxElement &e)
    {
        return bounded(children(e).value_or(QList<AxElement>()));
    }
    QList<AxElement> bounded(QList<AxElement> list)
    {
        if (list.size() > maxChildren) {
            complete = false;
            list.resize(maxChildren);
        }
        return list;
    }

    // One message per element, all sent at once; as many as budget and time allow, in order (the
    // list is shorter when they did not allow all).
    template<typename T, typename Ask>
    QList<std::optional<T>> readAll(const QList<AxElement> &elements, Ask &&ask)
    {
        QList<std::optional<T>> values;
        if (!canRead() || elements.isEmpty())
            return values;
        const qsizetype count = std::min<qsizetype>(elements.size(), m_budget);
        m_budget -= int(count);
        messageCount += quint64(count);
        const int timeout = int(std::clamp<qint64>(m_deadlineMs - m_timer.elapsed(), 1, 200));
        for (AxResult<T> &result : ask(elements.mid(0, count), timeout)) {
            if (result.failed())
                complete = false;
            values.append(std::move(result.value));
        }
        return values;
    }
    QList<std::optional<quint32>> roles(const QList<AxElement> &elements)
    {
        return readAll<quint32>(elements, [](const QList<AxElement> &e, int t) { return Accessibility::shared().roles(e, t); });
    }
    QList<std::optional<QList<AxElement>>> children(const QList<AxElement> &elements)
    {
        return readAll<QList<AxElement>>(elements, [](const QList<AxElement> &e, int t) {
            return Accessibility::shared().children(e, t);
        });
    }
    QList<std::optional<QMap<QString, QString>>> attributes(const QList<AxElement> &elements)
    {
        return readAll<QMap<QString, QString>>(elements, [](const QList<AxElement> &e, int t) {
            return Accessibility::shared().attributes(e, t);
        });
    }
    QList<std::optional<QString>> documentAddresses(const QList<AxElement> &elements)
    {
        return readAll<QString>(elements, [](const QList<AxElement> &e, int t) {
            return Accessibility::shared().documentAddresses(e, t);
        });
    }
    QList<std::optional<QString>> texts(const QList<AxElement> &elements)
    {
        return readAll<QString>(elements, [](const QList<AxElement> &e, int t) { return Accessibility::shared().texts(e, t); });
    }
    QList<std::optional<QRect>> extents(const QList<AxElement> &elements)
    {
        return readAll<QRect>(elements, [](const QList<AxElement> &e, int t) { return Accessibility::shared().extents(e, t); });
    }
    std::optional<bool> hasState(const AxElement &e, quint32 state)
    {
        return read<bool>([&](int t) { return Accessibility::shared().hasState(e, state, t); });
    }
    std::optional<int> characterCount(const AxElement &e)
    {
        return read<int>([&](int t) { return Accessibility::shared().characterCount(e, t); });
    }
    std::optional<QRect> extent(const AxElement &e)
    {
        return read<QRect>([&](int t) { return Accessibility::shared().extents(e, t); });
    }
    std::optional<int> offsetAtPoint(const AxElement &e, QPoint at)
    {
        return read<int>([&](int t) { return Accessibility::shared().offsetAtPoint(e, at, t); });
    }
    std::optional<QString> textRange(const AxElement &e, int start, int end)
    {
        return read<QString>([&](int t) { return Accessibility::shared().textRange(e, start, end, t); });
    }

    bool complete = true;

private:
    QElapsedTimer m_timer;
    qint64 m_deadlineMs;
    int m_budget;
};

std::optional<PageRole> pageRole(std::optional<quint32> role)
{
    if (!role)
        return std::nullopt;
    switch (*role) {
    case AxRole::documentWeb:
        return PageRole::webArea;
    case AxRole::image:
        return PageRole::image;
    case AxRole::video:
        return PageRole::video;
    default:
        return PageRole::other;
    }
}

QString instanceOf(qint64 pid, const AxElement &element)
{
    return QStringLiteral("%1:%2").arg(pid).arg(element.hash());
}

OpenPage makePage(const VisibleApp &app, const Url &url, const AxElement &element, const AxElement &window)
{
    OpenPage page{url, app.name, app.bundleIdentifier};
    page.instanceID = instanceOf(app.pid, element);
    page.element = element;
    page.window = window;
    return page;
}

// Embedded objects are read as elements of their own; their placeholders are not text.
QString withoutEmbeddedObjects(QString text)
{
    return text.remove(QChar(0xFFFC));
}

void readApplication(const VisibleApp &app, const NativePageObserver::Receive &receive)
{
    Walk walk(800, 8000);
    const std::optional<QList<AxElement>> windows = walk.children(app.element);
    if (!windows || windows->isEmpty() || screenLocked()) {
        if (std::optional<QList<OpenPage>> scripted = scriptedPages(app)) {
            receive(app.pid, std::move(scripted), true);
            return;
        }
        if (!windows) {
            receive(app.pid, std::nullopt, false);
            return;
        }
    }

    QList<OpenPage> fromCache;
    struct Noted
    {
        AxElement window;
        std::optional<QString> title;
        bool walked = false;
    };
    QList<Noted> noted;
    QQueue<std::pair<AxElement, AxElement>> queue;
    for (const AxElement &window : *windows) {
        Noted note{window, walk.name(window)};
        if (std::optional<QList<WindowPages::Found>> cached = WindowPages::shared().found(window, note.title)) {
            QList<OpenPage> pages;
            for (const WindowPages::Found &found : *cached) {
                const std::optional<Url> url = NativePageObserver::address(walk.documentAddress(found.element));
                const std::optional<Url> address = NativePageObserver::pageAddress(found.role, url, std::nullopt);
                if (!address) {
                    pages.clear();
                    break;
                }
                pages.append(makePage(app, *address, found.element, window));
            }
            if (pages.size() == cached->size()) {
                fromCache.append(pages);
                noted.append(note);
                continue;
            }
        }
        note.walked = true;
        noted.append(note);
        queue.enqueue({window, window});
    }

    // Breadth first, one level at a time: the level's roles, then the addresses of its web areas and
    // the children of everything else, each asked of all elements at once.
    QList<std::pair<OpenPage, PageRole>> walked;
    while (!queue.isEmpty() && walk.canRead()) {
        QList<std::pair<AxElement, AxElement>> level;
        while (!queue.isEmpty())
            level.append(queue.dequeue());
        QList<AxElement> elements;
        for (const auto &entry : std::as_const(level))
            elements.append(entry.first);
        const QList<std::optional<quint32>> roles = walk.roles(elements);
        // What budget and time did not allow stays queued: the walk is then cut short.
        for (qsizetype i = roles.size(); i < level.size(); ++i)
            queue.enqueue(level.at(i));
        level.resize(roles.size());

        QList<qsizetype> areas;
        QList<qsizetype> others;
        for (qsizetype i = 0; i < level.size(); ++i)
            (pageRole(roles.at(i)) == PageRole::webArea ? areas : others).append(i);
        QList<AxElement> areaElements;
        for (qsizetype i : std::as_const(areas))
            areaElements.append(level.at(i).first);
        QList<AxElement> otherElements;
        for (qsizetype i : std::as_const(others))
            otherElements.append(level.at(i).first);

        const QList<std::optional<QString>> shown = walk.documentAddresses(areaElements);
        for (qsizetype k = 0; k < shown.size(); ++k) {
            const auto &[element, window] = level.at(areas.at(k));
            const std::optional<Url> url = NativePageObserver::address(shown.at(k));
            if (const std::optional<Url> address = NativePageObserver::pageAddress(PageRole::webArea, url, std::nullopt))
                walked.append({makePage(app, *address, element, window), PageRole::webArea});
            else if (!url && !(shown.at(k) && shown.at(k)->isEmpty())) // a blank document is simply not a page
                walk.complete = false;
        }
        // Images and videos carry no address of their own here, so they are looked into like any
        // other element.
        const QList<std::optional<QList<AxElement>>> children = walk.children(otherElements);
        for (qsizetype k = 0; k < children.size(); ++k)
            for (const AxElement &child : walk.bounded(children.at(k).value_or(QList<AxElement>())))
                queue.enqueue({child, level.at(others.at(k)).second});
        if (shown.size() < areaElements.size() || children.size() < otherElements.size())
            walk.complete = false; // cut short by budget or time
    }

    const bool clean = queue.isEmpty() && walk.complete && walk.canRead();
    if (clean) {
        for (const Noted &note : std::as_const(noted)) {
            if (!note.walked)
                continue;
            QList<WindowPages::Found> found;
            for (const auto &[page, role] : std::as_const(walked))
                if (page.window == note.window)
                    found.append({*page.element, role});
            WindowPages::shared().remember(found, note.window, note.title);
        }
    }
    QList<OpenPage> result = fromCache;
    for (const auto &entry : std::as_const(walked))
        result.append(entry.first);
    const bool complete = clean && (windows->isEmpty() || !result.isEmpty());
    receive(app.pid, std::move(result), complete);
}

} // namespace

namespace {

// Under Wayland an application of its own owns no window of the X display: whether it shows a window is
// what its accessibility tree says of its windows.
bool showsWindow(const AxElement &root)
{
    Accessibility &ax = Accessibility::shared();
    const AxResult<QList<AxElement>> windows = ax.children(root, 200);
    if (!windows.value)
        return false;
    for (const AxElement &window : windows.value->mid(0, 8))
        if (ax.hasState(window, AxState::showing, 100).value.value_or(false))
            return true;
    return false;
}

} // namespace

bool NativePageObserver::trusted()
{
    return Accessibility::shared().available();
}

QList<VisibleApp> NativePageObserver::visibleApps()
{
    return visibleApps(WindowList::visibleWindows());
}

QList<VisibleApp> NativePageObserver::visibleApps(const QList<WindowList::Window> &shown)
{
    QSet<qint64> withWindows;
    for (const WindowList::Window &window : shown)
        if (window.pid)
            withWindows.insert(window.pid);
    const qint64 self = QCoreApplication::applicationPid();
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    QList<VisibleApp> apps;
    for (const Accessibility::Application &registered : Accessibility::shared().applications(200)) {
        if (!registered.pid || registered.pid == self)
            continue;
        if (!withWindows.contains(registered.pid) && !(wayland && showsWindow(registered.root)))
            continue;
        VisibleApp app{registered.pid, registered.name, AppIdentity::ofProcess(registered.pid), registered.root};
        if (app.bundleIdentifier == programIdentifier)
            continue;
        apps.append(app);
    }
    return apps;
}

std::optional<qint64> NativePageObserver::frontmostPid()
{
    return WindowList::activeProcess();
}

std::optional<Url> NativePageObserver::pageAddress(std::optional<PageRole> role, const std::optional<Url> &url,
                                                   const std::optional<Url> &documentURL)
{
    if (!url || !role)
        return std::nullopt;
    const QString scheme = url->scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    switch (*role) {
    case PageRole::webArea:
        return url;
    case PageRole::image:
    case PageRole::video:
        if (documentURL && *documentURL == *url)
            return url;
        return std::nullopt;
    case PageRole::other:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Url> NativePageObserver::address(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    return Url::parse(*value);
}

quint64 NativePageObserver::messagesSent()
{
    return messageCount.load();
}

QThreadPool *NativePageObserver::pool()
{
    static QThreadPool *readers = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(8);
        p->setObjectName(QStringLiteral("page-readers"));
        return p;
    }();
    return readers;
}

void NativePageObserver::forEachPageRead(const QList<VisibleApp> &apps, const Receive &receive)
{
    constexpr int workers = 4;
    const auto readShare = [&apps, &receive](int first) {
        for (qsizetype i = first; i < apps.size(); i += workers)
            readApplication(apps.at(i), receive);
    };
    QList<QFuture<void>> others;
    for (int k = 1; k < std::min<qsizetype>(apps.size(), workers); ++k)
        others.append(QtConcurrent::run(pool(), readShare, k));
    // The calling thread reads the first share itself, so a reading always makes progress.
    readShare(0);
    for (QFuture<void> &future : others)
        future.waitForFinished();
}

namespace {
QList<OpenPage> collect(const QList<VisibleApp> &apps)
{
    QMutex lock;
    QList<OpenPage> values;
    NativePageObserver::forEachPageRead(apps, [&](qint64, std::optional<QList<OpenPage>> pages, bool) {
        if (!pages || pages->isEmpty())
            return;
        QMutexLocker locker(&lock);
        values.append(*pages);
    });
    return values;
}
} // namespace

QList<OpenPage> NativePageObserver::openPages()
{
    if (!trusted())
        return {};
    return collect(visibleApps());
}

QList<OpenPage> NativePageObserver::foregroundPages()
{
    if (!trusted())
        return {};
    const std::optional<qint64> front = frontmostPid();
    if (!front || *front == QCoreApplication::applicationPid())
        return {};
    QList<VisibleApp> apps = visibleApps();
    apps.removeIf([&](const VisibleApp &app) { return app.pid != *front; });
    return collect(apps);
}

namespace {

// The name a process goes by when it does not name itself: its command name.
QString processName(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

} // namespace

QList<OpenPage> NativePageObserver::appWindows(const QStringList &names, bool allApps)
{
    if (!allApps && names.isEmpty())
        return {};
    if (!trusted())
        return {};
    QStringList wanted;
    for (const QString &name : names)
        wanted.append(name.toLower());
    const auto isWanted = [&](const QString &name, const QString &identifier) {
        if (allApps)
            return true;
        const QString lowerName = name.toLower();
        const QString lowerIdentifier = identifier.toLower();
        return std::any_of(wanted.cbegin(), wanted.cend(),
                           [&](const QString &w) { return lowerName.contains(w) || lowerIdentifier.contains(w); });
    };
    const auto addressOf = [](const QString &identifier) {
        return Url::parse(QStringLiteral("app://") + (identifier.isEmpty() ? QStringLiteral("unknown") : identifier));
    };
    constexpr qsizetype windowsPerApp = 8;

    const QList<WindowList::Window> shown = WindowList::visibleWindows();
    QList<OpenPage> pages;
    QSet<qint64> readable; // applications whose windows their accessibility tree holds
    QHash<qint64, QString> namedOnBus;
    for (const VisibleApp &app : visibleApps(shown)) {
        QString name = app.name;
        name.removeIf([](QChar c) { return c.category() == QChar::Other_Format; });
        namedOnBus.insert(app.pid, name);
        if (!isWanted(name, app.bundleIdentifier))
            continue;
        const std::optional<Url> url = addressOf(app.bundleIdentifier);
        if (!url)
            continue;
        const AxResult<QList<AxElement>> windows = Accessibility::shared().children(app.element, 200);
        if (!windows.value || windows.value->isEmpty())
            continue;
        readable.insert(app.pid);
        for (const AxElement &window : windows.value->mid(0, windowsPerApp)) {
            OpenPage page{*url, name, app.bundleIdentifier};
            page.instanceID = instanceOf(app.pid, window);
            page.element = window;
            pages.append(page);
        }
    }

    // Many programs of the X display expose no accessibility tree: what the window list says of their
    // windows, their titles, is what can be read of them. A window without a title is listed unreadable,
    // so that its watcher says nothing of it can be read.
    const qint64 self = QCoreApplication::applicationPid();
    QHash<qint64, qsizetype> listed;
    QHash<qint64, QString> identities;
    for (const WindowList::Window &window : shown) {
        if (!window.pid || window.pid == self || readable.contains(window.pid) || listed.value(window.pid) >= windowsPerApp)
            continue;
        if (!identities.contains(window.pid))
            identities.insert(window.pid, AppIdentity::ofProcess(window.pid));
        const QString identifier = identities.value(window.pid);
        if (identifier == programIdentifier || identifier.isEmpty())
            continue;
        const QString name = namedOnBus.contains(window.pid) && !namedOnBus.value(window.pid).isEmpty() ? namedOnBus.value(window.pid)
                                                                                                         : processName(window.pid);
        const std::optional<Url> url = addressOf(identifier);
        if (!url || !isWanted(name, identifier))
            continue;
        listed[window.pid] += 1;
        OpenPage page{*url, name, identifier};
        page.instanceID = QStringLiteral("%1:x%2").arg(window.pid).arg(window.id);
        if (const QString title = WindowList::title(window.id); !title.trimmed().isEmpty())
            page.captured = title;
        pages.append(page);
    }
    return pages;
}

void NativePageObserver::setScriptedPages(std::function<std::optional<QList<OpenPage>>(const VisibleApp &)> source)
{
    QMutexLocker locker(&hooksLock);
    scriptedPagesHook = std::move(source);
}

bool NativePageObserver::screenLocked()
{
    return ::screenLocked();
}

void NativePageObserver::setScreenLocked(std::function<bool()> locked)
{
    QMutexLocker locker(&hooksLock);
    screenLockedHook = std::move(locked);
}

// ---- Page text

namespace {

bool isTextRole(quint32 role)
{
    return role == AxRole::staticText || role == AxRole::label;
}

// Entries, whichever role the toolkit gives them (Qt's line edits are "text").
bool isField(quint32 role)
{
    return role == AxRole::entry || role == AxRole::text;
}

constexpr qsizetype shownTextFrom = 20'000; // longer text areas are read only where they show
constexpr int searchTimeoutMs = 300;
constexpr int searchResultTimeoutMs = 50;
constexpr int landmarkResults = 100;
constexpr int staticTextResults = 6000;
constexpr int fieldResults = 20;
constexpr int textsInField = 200;
constexpr int searchValuesMs = 2000;

bool isMainLandmark(const std::optional<QMap<QString, QString>> &attributes)
{
    return attributes && attributes->value(QStringLiteral("xml-roles")).split(QLatin1Char(' ')).contains(QStringLiteral("main"));
}

bool intersects(const std::optional<QRect> &frame, const QRectF &viewport)
{
    return frame && QRectF(*frame).intersects(viewport);
}

// The text a long text area shows: from the character at its top-left corner to the end of the line at
// its bottom left. Nothing for a text area of at most 20,000 characters (it is read whole); an empty text
// when the shown range cannot be read.
std::optional<QString> shownText(Walk &walk, const AxElement &area)
{
    const std::optional<int> count = walk.characterCount(area);
    if (!count || *count <= shownTextFrom)
        return std::nullopt;
    const std::optional<QRect> frame = walk.extent(area);
    if (!frame || frame->isEmpty())
        return QString();
    // Toolkits answer only for a point over a character: a few points inside the margins are tried.
    const auto offsetNear = [&](const QList<QPoint> &points) {
        for (const QPoint &point : points) {
            const std::optional<int> offset = walk.offsetAtPoint(area, point);
            if (!offset)
                return -1;
            if (*offset >= 0)
                return *offset;
        }
        return -1;
    };
    const QPoint topLeft = frame->topLeft();
    const QPoint bottomLeft = frame->bottomLeft();
    const int first = offsetNear({topLeft + QPoint(8, 8), topLeft + QPoint(12, 12), topLeft + QPoint(16, 18)});
    const int last = offsetNear({bottomLeft + QPoint(8, -8), bottomLeft + QPoint(12, -14), bottomLeft + QPoint(16, -22)});
    if (first < 0 || last < first)
        return QString();
    constexpr int lineAllowance = 400; // the rest of the last line shown
    const std::optional<QString> range = walk.textRange(area, first, std::min(last + lineAllowance, *count));
    if (!range)
        return QString();
    const qsizetype lineEnd = range->indexOf(QLatin1Char('\n'), last - first);
    return lineEnd < 0 ? *range : range->left(lineEnd);
}

// The text of a web area found through the application's accessibility searches: the static texts under
// the main landmark (or the whole area), without those inside the page's text fields, and with a
// viewport only those on screen. Nothing when the application does not answer searches.
std::optional<Reading> searchedText(const AxElement &area, const std::optional<QRectF> &viewport)
{
    Accessibility &ax = Accessibility::shared();
    messageCount += 1;
    const AxResult<QList<AxElement>> landmarks = ax.matches(area, {{AxRole::landmark}, {}}, landmarkResults, searchTimeoutMs);
    if (!landmarks.value)
        return std::nullopt;
    AxElement root = area;
    for (const AxElement &landmark : *landmarks.value) {
        ++messageCount;
        if (isMainLandmark(ax.attributes(landmark, searchResultTimeoutMs).value)) {
            root = landmark;
            break;
        }
    }

    AxMatch statics{{AxRole::staticText}, {}};
    if (viewport)
        statics.states = {AxState::showing};
    ++messageCount;
    const AxResult<QList<AxElement>> found = ax.matches(root, statics, staticTextResults, searchTimeoutMs);
    if (!found.value)
        return std::nullopt;
    if (found.value->size() >= staticTextResults)
        return Reading::contentUnavailable();

    // The text shown inside the page's fields is what the user types, not the page's.
    QSet<QString> typed;
    ++messageCount;
    const QList<AxElement> fields =
        ax.matches(root, {{AxRole::entry, AxRole::text, AxRole::passwordText}, {}}, fieldResults, searchTimeoutMs).value.value_or(QList<AxElement>());
    for (const AxElement &field : fields) {
        ++messageCount;
        for (const AxElement &inside : ax.matches(field, {{AxRole::staticText}, {}}, textsInField, searchTimeoutMs).value.value_or(QList<AxElement>()))
            typed.insert(inside.path);
    }

    QElapsedTimer values;
    values.start();
    QStringList lines;
    qsizetype sum = 0;
    QList<AxElement> pending;
    for (const AxElement &element : std::as_const(*found.value))
        if (!typed.contains(element.path))
            pending.append(element);
    // The values are asked for a batch at a time, each answer bounded by its own time-out.
    constexpr qsizetype batch = 200;
    for (qsizetype from = 0; from < pending.size(); from += batch) {
        if (values.elapsed() >= searchValuesMs || sum >= textLimit)
            return Reading::contentUnavailable();
        const QList<AxElement> part = pending.mid(from, batch);
        messageCount += quint64(part.size()) * (viewport ? 2 : 1);
        const QList<AxResult<QString>> texts = ax.texts(part, searchResultTimeoutMs);
        QList<AxResult<QRect>> frames;
        if (viewport)
            frames = ax.extents(part, searchResultTimeoutMs);
        for (qsizetype i = 0; i < part.size(); ++i) {
            // A text that did not answer is not an empty one: the reading would lose words.
            if (texts.at(i).failed() || (viewport && frames.at(i).failed()))
                return Reading::contentUnavailable();
            const QString value = withoutEmbeddedObjects(texts.at(i).value.value_or(QString()));
            if (value.isEmpty())
                continue;
            if (viewport && !intersects(frames.at(i).value, *viewport))
                continue;
            lines.append(value);
            sum += Text::length(value);
        }
    }
    if (lines.isEmpty())
        return Reading::contentUnavailable();
    return Reading::ofText(lines.join(QLatin1Char('\n')));
}

} // namespace

NativePageObserver::Reading NativePageObserver::read(const Url &url, const std::optional<QString> &bundleIdentifier)
{
    if (!trusted())
        return Reading::permissionRequired();
    QList<OpenPage> pages = openPages();
    pages.removeIf([&](const OpenPage &page) {
        return !(page.url == url) || (bundleIdentifier && page.bundleIdentifier != *bundleIdentifier);
    });
    if (pages.size() != 1)
        return Reading::pageUnavailable();
    return read(pages.constFirst(), false);
}

NativePageObserver::Reading NativePageObserver::read(const OpenPage &page, bool visibleOnly)
{
    if (page.isPealmark())
        return Reading::pageUnavailable();
    if (!trusted())
        return Reading::permissionRequired();
    // Only what shows: the largest visible region limits the reading of a web area.
    std::optional<QRectF> viewport;
    if (visibleOnly) {
        const QList<QRectF> regions = visibleRegions(page);
        if (regions.isEmpty())
            return Reading::pageUnavailable();
        viewport = regions.constFirst();
    }
    if (page.captured)
        return Reading::ofText(*page.captured);
    if (page.scriptTab)
        return BrowserScripting::read(page);
    if (!page.element)
        return Reading::pageUnavailable();
    if (page.isAppWindow())
        return readWindow(*page.element);

    const AxElement area = *page.element;
    Walk walk(1000, 6000);
    const auto isRequestedPage = [&] {
        const std::optional<Url> shown = address(walk.documentAddress(area));
        return shown && *shown == page.url;
    };
    if (!isRequestedPage())
        return Reading::pageUnavailable();
    if (const std::optional<Reading> searched = searchedText(area, viewport)) {
        // The page must still be the one asked for, within the reading's own time.
        if (!isRequestedPage())
            return Reading::pageUnavailable();
        return *searched;
    }

    // The main landmark, breadth first, a level at a time; without one the whole page.
    std::optional<AxElement> root;
    QList<AxElement> level{area};
    while (!level.isEmpty() && walk.canRead() && !root) {
        const QList<std::optional<QMap<QString, QString>>> attributes = walk.attributes(level);
        QList<AxElement> taken = level.mid(0, attributes.size());
        QList<AxElement> next = level.mid(attributes.size()); // not reached: budget or time ran out
        for (qsizetype i = 0; i < attributes.size(); ++i) {
            if (attributes.at(i) && attributes.at(i)->value(QStringLiteral("xml-roles")).split(QLatin1Char(' ')).contains(QStringLiteral("main"))) {
                root = taken.at(i);
                taken.resize(i); // a breadth-first walk reads no further
                break;
            }
        }
        if (root)
            break;
        const QList<std::optional<QList<AxElement>>> children = walk.children(taken);
        if (children.size() < taken.size())
            next.append(taken.mid(children.size()));
        for (const auto &list : children)
            next.append(walk.bounded(list.value_or(QList<AxElement>())));
        level = next;
    }
    if (!walk.complete)
        return Reading::contentUnavailable();
    if (!root) {
        if (!level.isEmpty() || !walk.canRead())
            return Reading::contentUnavailable();
        root = area;
    }

    // The text, breadth first, a level at a time; fields, buttons and passwords are never read.
    QStringList lines;
    qsizetype sum = 0;
    QQueue<AxElement> queue;
    level = {*root};
    while (!level.isEmpty() && walk.canRead() && sum < textLimit) {
        const QList<std::optional<quint32>> roles = walk.roles(level);
        QList<AxElement> next = level.mid(roles.size());
        QList<AxElement> statics;
        QList<AxElement> containers;
        for (qsizetype i = 0; i < roles.size(); ++i) {
            const std::optional<quint32> role = roles.at(i);
            if (role && (isField(*role) || *role == AxRole::passwordText || *role == AxRole::pushButton))
                continue;
            (role == AxRole::staticText ? statics : containers).append(level.at(i));
        }
        const QList<std::optional<QString>> values = walk.texts(statics);
        // With a viewport, a text counts only where its frame is known and shows in it.
        QList<std::optional<QRect>> frames;
        if (viewport)
            frames = walk.extents(statics.mid(0, values.size()));
        QList<AxElement> lookInto = containers;
        for (qsizetype i = 0; i < statics.size(); ++i) {
            if (i < values.size() && values.at(i)) {
                if (viewport && !(i < frames.size() && intersects(frames.at(i), *viewport)))
                    continue;
                lines.append(withoutEmbeddedObjects(*values.at(i)));
                sum += Text::length(lines.constLast());
            } else {
                lookInto.append(statics.at(i));
            }
        }
        const QList<std::optional<QList<AxElement>>> children = walk.children(lookInto);
        next.append(lookInto.mid(children.size()));
        for (const auto &list : children)
            next.append(walk.bounded(list.value_or(QList<AxElement>())));
        level = next;
    }
    for (const AxElement &left : std::as_const(level))
        queue.enqueue(left);
    if (!walk.complete || !queue.isEmpty() || sum >= textLimit || lines.isEmpty())
        return Reading::contentUnavailable();
    if (!isRequestedPage())
        return walk.complete ? Reading::pageUnavailable() : Reading::contentUnavailable();
    return Reading::ofText(lines.join(QLatin1Char('\n')));
}

NativePageObserver::Reading NativePageObserver::readWindow(const AxElement &window)
{
    const WindowText read = windowText(window, false);
    if (read.complete && !read.text.isEmpty())
        return Reading::ofText(read.text);
    return Reading::contentUnavailable();
}

NativePageObserver::WindowText NativePageObserver::windowText(const AxElement &element, bool everything)
{
    Walk walk(1000, 8000);
    QStringList lines;
    qsizetype sum = 0;
    const auto addLine = [&](const QString &line) {
        lines.append(line);
        sum += Text::length(line);
    };
    if (const std::optional<QString> title = walk.name(element); title && !title->isEmpty())
        addLine(*title);

    QQueue<AxElement> queue;
    queue.enqueue(element);
    while (!queue.isEmpty() && walk.canRead() && sum < textLimit) {
        const AxElement current = queue.dequeue();
        const quint32 role = walk.role(current).value_or(0);
        if (role == AxRole::passwordText || role == AxRole::menuBar || role == AxRole::application)
            continue;
        // Of the editable texts, text areas (several lines) are read and one-line fields are not.
        const bool textArea = isField(role) && walk.hasState(current, AxState::multiLine).value_or(false);
        if (!everything && ((isField(role) && !textArea) || role == AxRole::pushButton))
            continue;
        QString value;
        if (isTextRole(role) || isField(role)) {
            const std::optional<QString> shown = textArea ? shownText(walk, current) : std::nullopt;
            value = withoutEmbeddedObjects(shown ? *shown : walk.text(current).value_or(QString()));
            // A label without the text interface carries its text as its name.
            if (value.isEmpty() && isTextRole(role))
                value = walk.name(current).value_or(QString());
            if (value.isEmpty() && isTextRole(role) && !everything)
                value = walk.description(current).value_or(QString());
        }
        if (!everything) {
            if (!value.isEmpty()) {
                addLine(value);
                continue;
            }
        } else {
            const QString title = walk.name(current).value_or(QString());
            const QString description = walk.description(current).value_or(QString());
            for (const QString &part : {value, title, description})
                if (!part.isEmpty() && (lines.isEmpty() || lines.constLast() != part))
                    addLine(part);
        }
        queue.append(walk.boundedChildren(current));
    }
    return {lines.join(QLatin1Char('\n')), walk.complete && queue.isEmpty() && sum < textLimit};
}

// ---- Caches

WindowPages::WindowPages()
    : now([] { return QDateTime::currentMSecsSinceEpoch() / 1000.0; })
{
}

WindowPages &WindowPages::shared()
{
    static WindowPages *instance = new WindowPages;
    return *instance;
}

std::optional<QList<WindowPages::Found>> WindowPages::found(const AxElement &window,
                                                            const std::optional<QString> &title)
{
    QMutexLocker locker(&m_lock);
    for (const Entry &entry : std::as_const(m_entries)) {
        if (!(entry.window == window))
            continue;
        if (entry.title == title && now() - entry.at < 3.0)
            return entry.found;
        return std::nullopt;
    }
    return std::nullopt;
}

void WindowPages::remember(const QList<Found> &found, const AxElement &window, const std::optional<QString> &title)
{
    QMutexLocker locker(&m_lock);
    const double at = now();
    m_entries.removeIf([&](const Entry &entry) { return entry.window == window || at - entry.at > 60.0; });
    m_entries.append({window, title, found, at});
}

QList<OpenPage> PageReadings::pages() const
{
    QList<OpenPage> all;
    for (auto it = byApp.cbegin(); it != byApp.cend(); ++it)
        all.append(it.value());
    return all;
}

void PageReadings::retain(const QSet<qint64> &pids)
{
    byApp.removeIf([&](const auto &entry) { return !pids.contains(entry.key()); });
}

bool PageReadings::update(qint64 pid, const std::optional<QList<OpenPage>> &pages, bool complete)
{
    if (!pages)
        return false;
    const auto stored = byApp.constFind(pid);
    if (complete) {
        if (stored != byApp.constEnd() && *stored == *pages)
            return false;
        byApp.insert(pid, *pages);
        return true;
    }
    if (stored == byApp.constEnd())
        return false;
    const QList<OpenPage> before = *stored;
    QList<OpenPage> merged = before;
    for (const OpenPage &page : *pages) {
        const auto same = std::find_if(merged.begin(), merged.end(), [&](const OpenPage &old) {
            return page.instanceID ? old.instanceID == page.instanceID : old.url == page.url;
        });
        if (same != merged.end())
            *same = page;
        else
            merged.append(page);
    }
    byApp.insert(pid, merged);
    return merged != before;
}
