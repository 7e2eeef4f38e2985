// Where a page is on screen: the regions that show it uncovered, and its image and video elements.

#include "readers/NativePageObserver.h"

#include "platform/Log.h"
#include "platform/WindowList.h"
#include "readers/AppIdentity.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QQueue>
#include <QUrl>

#include <algorithm>

namespace {

constexpr int identityTimeoutMs = 100;
constexpr qreal smallestCover = 80;
constexpr qreal smallestRegion = 32;
constexpr int mostRegions = 16;
constexpr qreal smallestMedia = 40;
constexpr int searchMs = 300;
constexpr int searchLimit = 100;
constexpr int searchLimitOffscreen = 300;
constexpr int readingMs = 400;
constexpr int windowWalkMs = 300;
constexpr int windowWalkElements = 4000;
constexpr int childrenTaken = 500;
constexpr int elementTimeoutMs = 50;

void unavailable(const char *why)
{
    HKW_DEBUG("visual-detection") << "Visual capture unavailable:" << why;
}

qreal area(const QRectF &r)
{
    return r.width() * r.height();
}

bool large(const QRectF &r, qreal least)
{
    return r.width() >= least && r.height() >= least;
}

std::optional<QRectF> frameOf(const AxElement &element, int timeoutMs)
{
    const AxResult<QRect> extents = Accessibility::shared().extents(element, timeoutMs);
    if (!extents.value || extents.value->width() < 0 || extents.value->height() < 0)
        return std::nullopt;
    return QRectF(*extents.value);
}

// The part of `frame` inside `region`, when it is large enough to be worth a look.
std::optional<QRectF> clipped(const std::optional<QRectF> &frame, const QRectF &region)
{
    if (!frame)
        return std::nullopt;
    const QRectF inside = frame->intersected(region);
    if (inside.isEmpty() || !large(inside, smallestMedia))
        return std::nullopt;
    return inside;
}

void sortByFrame(QList<Media> &list)
{
    std::stable_sort(list.begin(), list.end(), [](const Media &a, const Media &b) {
        return area(a.frame.value_or(QRectF())) > area(b.frame.value_or(QRectF()));
    });
}

bool hasFrame(const QList<Media> &list, const QRectF &frame)
{
    return std::any_of(list.cbegin(), list.cend(), [&](const Media &m) { return m.frame == frame; });
}

// An image element's address, as the browser gives it among the element's attributes.
std::optional<Url> imageAddress(const AxElement &element, int timeoutMs)
{
    const AxResult<QMap<QString, QString>> attributes = Accessibility::shared().attributes(element, timeoutMs);
    if (!attributes.value)
        return std::nullopt;
    for (const char *key : {"src", "url", "URI"})
        if (const QString value = attributes.value->value(QLatin1String(key)); !value.isEmpty())
            return NativePageObserver::address(value);
    return std::nullopt;
}

QList<Media> windowImages(const AxElement &window, const QRectF &region)
{
    Accessibility &ax = Accessibility::shared();
    QElapsedTimer timer;
    timer.start();
    QList<Media> images;
    QQueue<AxElement> queue{{window}};
    int taken = 0;
    while (!queue.isEmpty() && taken < windowWalkElements && timer.elapsed() < windowWalkMs) {
        const AxElement element = queue.dequeue();
        ++taken;
        const AxResult<quint32> role = ax.role(element, elementTimeoutMs);
        if (role.value == AxRole::image) {
            const std::optional<QRectF> frame = clipped(frameOf(element, elementTimeoutMs), region);
            if (frame && !hasFrame(images, *frame))
                images.append(Media{*frame, VisualKind::photo, std::nullopt});
            continue;
        }
        const AxResult<QList<AxElement>> children = ax.children(element, elementTimeoutMs);
        for (const AxElement &child : children.value.value_or(QList<AxElement>()).mid(0, childrenTaken))
            queue.enqueue(child);
    }
    sortByFrame(images);
    return images;
}

// The image and video elements below `root`, in document order, breadth first; with `visibleIn`, only
// those showing enough of themselves inside it (so that a long page scrolled down yields what is on
// screen, not its first elements). Nothing when the root does not answer.
std::optional<QList<std::pair<AxElement, quint32>>> graphics(const AxElement &root, int limit, const std::optional<QRectF> &visibleIn)
{
    Accessibility &ax = Accessibility::shared();
    QElapsedTimer timer;
    timer.start();
    const auto left = [&] { return int(searchMs - timer.elapsed()); };
    QList<std::pair<AxElement, quint32>> found;
    QList<AxElement> level{root};
    bool first = true;
    while (!level.isEmpty() && found.size() < limit && left() > 0) {
        const QList<AxResult<quint32>> roles = ax.roles(level, qMax(1, left()));
        QList<AxElement> containers;
        QList<std::pair<AxElement, quint32>> graphicsHere;
        for (qsizetype i = 0; i < level.size(); ++i) {
            const std::optional<quint32> role = roles.at(i).value;
            if (role == AxRole::image || role == AxRole::video)
                graphicsHere.append({level.at(i), *role});
            else
                containers.append(level.at(i));
        }
        if (visibleIn && !graphicsHere.isEmpty()) {
            QList<AxElement> elements;
            for (const auto &graphic : std::as_const(graphicsHere))
                elements.append(graphic.first);
            const QList<AxResult<QRect>> frames = ax.extents(elements, qMax(1, left()));
            for (qsizetype i = frames.size() - 1; i >= 0; --i) {
                const std::optional<QRect> frame = frames.at(i).value;
                if (!frame || !clipped(QRectF(*frame), *visibleIn))
                    graphicsHere.removeAt(i);
            }
        }
        found.append(graphicsHere.mid(0, limit - found.size()));
        const QList<AxResult<QList<AxElement>>> children = ax.children(containers, qMax(1, left()));
        if (first && (children.isEmpty() || children.constFirst().failed()))
            return std::nullopt;
        first = false;
        QList<AxElement> next;
        for (const auto &list : children)
            next.append(list.value.value_or(QList<AxElement>()).mid(0, childrenTaken));
        level = next;
    }
    return found;
}

} // namespace

QList<QRectF> NativePageObserver::uncoveredRegions(const QRectF &rect, const QList<QRectF> &excluding)
{
    QList<QRectF> current{rect};
    for (const QRectF &cover : excluding) {
        QList<QRectF> next;
        for (const QRectF &p : std::as_const(current)) {
            const QRectF i = p.intersected(cover);
            if (i.isEmpty()) {
                next.append(p);
                continue;
            }
            const QRectF bands[] = {
                QRectF(p.left(), p.top(), p.width(), i.top() - p.top()),
                QRectF(p.left(), i.bottom(), p.width(), p.bottom() - i.bottom()),
                QRectF(p.left(), i.top(), i.left() - p.left(), i.height()),
                QRectF(i.right(), i.top(), p.right() - i.right(), i.height()),
            };
            for (const QRectF &band : bands)
                if (large(band, smallestRegion))
                    next.append(band);
        }
        std::stable_sort(next.begin(), next.end(), [](const QRectF &a, const QRectF &b) { return area(a) > area(b); });
        next.resize(qMin(next.size(), qsizetype(mostRegions)));
        current = next;
    }
    current.removeIf([](const QRectF &r) { return !large(r, smallestRegion); });
    return current;
}

std::optional<QList<QRectF>> NativePageObserver::regionsAmong(const QRectF &pageFrame,
                                                              const QList<ScreenWindow> &frontToBack, qint64 frontPid)
{
    QList<QRectF> covering;
    for (const ScreenWindow &window : frontToBack) {
        if (window.bounds.width() < smallestCover || window.bounds.height() < smallestCover)
            continue;
        if (window.pid != frontPid) {
            covering.append(window.bounds);
            continue;
        }
        const QRectF shown = pageFrame.intersected(window.bounds);
        if (shown.isEmpty())
            return QList<QRectF>();
        return uncoveredRegions(shown, covering);
    }
    return std::nullopt;
}

QList<QRectF> NativePageObserver::visibleRegions(const OpenPage &page)
{
    const std::optional<qint64> front = frontmostPid();
    if (screenLocked() || page.isPealmark() || page.isNotifications() || !front || !page.element
        || AppIdentity::ofProcess(*front).isEmpty() || AppIdentity::ofProcess(*front) != page.bundleIdentifier) {
        unavailable("foreground page required");
        return {};
    }
    Accessibility &ax = Accessibility::shared();
    if (!page.isAppWindow()) {
        const std::optional<Url> shown = address(ax.documentAddress(*page.element, identityTimeoutMs).value);
        if (!shown || !(*shown == page.url)) {
            unavailable("page bounds or identity missing");
            return {};
        }
    }
    const std::optional<AxElement> window = page.isAppWindow() ? page.element : page.window;
    const std::optional<QRectF> frame = frameOf(*page.element, identityTimeoutMs);
    const QList<WindowList::Window> windows = WindowList::visibleWindows();
    if (!window || !frame || windows.isEmpty()) {
        unavailable("page bounds or identity missing");
        return {};
    }
    // The page's window must be the one the user is working in: active as the browser sees it, or
    // where the display's active window is.
    const std::optional<WindowList::Window> active = WindowList::activeWindow();
    const bool focused = ax.hasState(*window, AxState::active, identityTimeoutMs).value.value_or(false)
        || (active && active->pid == *front && frameOf(*window, identityTimeoutMs) == QRectF(active->bounds));
    if (!focused) {
        unavailable("page is not in focused window");
        return {};
    }
    QList<ScreenWindow> frontToBack;
    for (auto it = windows.crbegin(); it != windows.crend(); ++it)
        frontToBack.append({it->pid, QRectF(it->bounds)});
    const std::optional<QList<QRectF>> regions = regionsAmong(*frame, frontToBack, *front);
    if (!regions)
        return {};
    if (regions->isEmpty())
        unavailable("viewport covered or empty");
    return *regions;
}

std::optional<QList<Media>> NativePageObserver::media(const OpenPage &page, const QRectF &region, bool includeOffscreen)
{
    if (!page.element)
        return std::nullopt;
    if (page.isAppWindow())
        return windowImages(*page.element, region);
    // Unless the whole page is looked at, only what shows in the region is searched for.
    const std::optional<QList<std::pair<AxElement, quint32>>> found = graphics(
        *page.element, includeOffscreen ? searchLimitOffscreen : searchLimit, includeOffscreen ? std::nullopt : std::optional<QRectF>(region));
    if (!found)
        return std::nullopt;

    QElapsedTimer timer;
    timer.start();
    const auto left = [&] { return timer.elapsed() < readingMs; };
    QList<Media> onScreen;
    QList<Media> offScreen;
    for (const auto &[element, role] : *found) {
        if (!left())
            break;
        const std::optional<Url> url = imageAddress(element, elementTimeoutMs);
        const bool image = role == AxRole::image;
        VisualKind kind = VisualKind::video;
        if (image) {
            const QString extension = url ? QFileInfo(QUrl(url->text()).path()).suffix().toLower() : QString();
            kind = extension == QLatin1String("gif") ? VisualKind::gif : VisualKind::photo;
        }
        if (const std::optional<QRectF> frame = clipped(left() ? frameOf(element, elementTimeoutMs) : std::nullopt, region)) {
            if (!hasFrame(onScreen, *frame))
                onScreen.append(Media{*frame, kind, url});
            continue;
        }
        const QString scheme = url ? url->scheme().toLower() : QString();
        if (includeOffscreen && image && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
            offScreen.append(Media{std::nullopt, kind, url});
    }
    sortByFrame(onScreen);
    return onScreen + offScreen;
}
