#include "platform/WindowList.h"

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

template<typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template<typename T>
Reply<T> own(T *reply)
{
    return Reply<T>(reply, &std::free);
}

struct Display
{
    QMutex mutex;
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t clientList = 0;
    xcb_atom_t clientListStacking = 0;
    xcb_atom_t activeWindow = 0;
    xcb_atom_t wmPid = 0;
    xcb_atom_t wmCheck = 0;
    xcb_atom_t wmName = 0;
    xcb_atom_t utf8String = 0;

    xcb_atom_t atom(const char *name)
    {
        auto reply = own(xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name),
                                               nullptr));
        return reply ? reply->atom : 0;
    }

    // Connected to the display named by DISPLAY, reconnecting after an error.
    bool ready()
    {
        if (connection && !xcb_connection_has_error(connection))
            return true;
        if (connection)
            xcb_disconnect(connection);
        int screenNumber = 0;
        connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(connection))
            return false;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (!screens.rem)
            return false;
        root = screens.data->root;
        clientList = atom("_NET_CLIENT_LIST");
        clientListStacking = atom("_NET_CLIENT_LIST_STACKING");
        activeWindow = atom("_NET_ACTIVE_WINDOW");
        wmPid = atom("_NET_WM_PID");
        wmCheck = atom("_NET_SUPPORTING_WM_CHECK");
        wmName = atom("_NET_WM_NAME");
        utf8String = atom("UTF8_STRING");
        return true;
    }

    // Whether a window manager runs: its check window names itself. A window manager that quit leaves its
    // lists and active window on the root, naming windows as they were then.
    bool managed()
    {
        const QList<xcb_window_t> check = windowProperty(root, wmCheck);
        if (check.isEmpty())
            return false;
        // The check window may be gone: ask with an error reply of our own, so none is queued as an event.
        xcb_generic_error_t *error = nullptr;
        auto reply = own(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, check.constFirst(), wmCheck, XCB_ATOM_WINDOW, 0, 1), &error));
        std::free(error);
        return reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4
            && *static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get())) == check.constFirst();
    }

    // A list the window manager keeps on the root; empty when none runs.
    QList<xcb_window_t> managerProperty(xcb_atom_t property)
    {
        QList<xcb_window_t> windows = windowProperty(root, property);
        return windows.isEmpty() || managed() ? windows : QList<xcb_window_t>();
    }

    QList<xcb_window_t> windowProperty(xcb_window_t window, xcb_atom_t property)
    {
        QList<xcb_window_t> windows;
        auto reply = own(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_WINDOW, 0, 4096), nullptr));
        if (!reply || reply->format != 32)
            return windows;
        const auto *values = static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        for (int i = 0; i < count; ++i)
            windows.append(values[i]);
        return windows;
    }

    // A text property of a window; nothing when it is missing or not 8-bit text.
    std::optional<QByteArray> textProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
    {
        auto reply = own(xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 1024),
                                                nullptr));
        if (!reply || reply->format != 8 || reply->type != type)
            return std::nullopt;
        return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())), xcb_get_property_value_length(reply.get()));
    }

    qint64 pidOf(xcb_window_t window)
    {
        auto reply = own(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, wmPid, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
            return 0;
        return *static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    }

    QList<xcb_window_t> rootChildren()
    {
        QList<xcb_window_t> windows;
        auto tree = own(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
        if (!tree)
            return windows;
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
            windows.append(children[i]);
        return windows;
    }

    // The child of the root that holds `window`.
    xcb_window_t topLevel(xcb_window_t window)
    {
        for (int depth = 0; depth < 64 && window && window != root; ++depth) {
            auto tree = own(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
            if (!tree)
                return 0;
            if (tree->parent == root)
                return window;
            window = tree->parent;
        }
        return 0;
    }
};

Display &display()
{
    static Display *instance = new Display;
    return *instance;
}

} // namespace

namespace {

WindowList::Window describe(Display &d, xcb_window_t id)
{
    WindowList::Window window;
    window.id = id;
    window.pid = d.pidOf(id);
    auto geometry = own(xcb_get_geometry_reply(d.connection, xcb_get_geometry(d.connection, id), nullptr));
    if (geometry) {
        // A managed window's position is relative to its frame: take it on the root.
        auto onRoot = own(xcb_translate_coordinates_reply(
            d.connection, xcb_translate_coordinates(d.connection, id, d.root, 0, 0), nullptr));
        const QPoint origin = onRoot ? QPoint(onRoot->dst_x, onRoot->dst_y) : QPoint(geometry->x, geometry->y);
        window.bounds = QRect(origin, QSize(geometry->width, geometry->height));
    }
    return window;
}

} // namespace

QList<WindowList::Window> WindowList::visibleWindows()
{
    Display &d = display();
    QMutexLocker locker(&d.mutex);
    QList<Window> result;
    if (!d.ready())
        return result;
    QList<xcb_window_t> windows = d.managerProperty(d.clientListStacking);
    if (windows.isEmpty())
        windows = d.managerProperty(d.clientList);
    if (windows.isEmpty())
        windows = d.rootChildren();
    for (xcb_window_t id : windows) {
        auto attributes = own(xcb_get_window_attributes_reply(d.connection, xcb_get_window_attributes(d.connection, id),
                                                              nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        result.append(describe(d, id));
    }
    return result;
}

std::optional<WindowList::Window> WindowList::activeWindow()
{
    Display &d = display();
    QMutexLocker locker(&d.mutex);
    if (!d.ready())
        return std::nullopt;
    xcb_window_t window = 0;
    const QList<xcb_window_t> active = d.managerProperty(d.activeWindow);
    if (!active.isEmpty())
        window = active.constFirst();
    if (!window) {
        auto focus = own(xcb_get_input_focus_reply(d.connection, xcb_get_input_focus(d.connection), nullptr));
        if (focus && focus->focus > XCB_INPUT_FOCUS_POINTER_ROOT)
            window = d.topLevel(focus->focus);
    }
    if (!window)
        return std::nullopt;
    return describe(d, window);
}

std::optional<qint64> WindowList::activeProcess()
{
    const std::optional<Window> window = activeWindow();
    if (window && window->pid)
        return window->pid;
    return std::nullopt;
}

QString WindowList::title(quint32 window)
{
    Display &d = display();
    QMutexLocker locker(&d.mutex);
    if (!d.ready())
        return {};
    if (const std::optional<QByteArray> name = d.textProperty(window, d.wmName, d.utf8String))
        return QString::fromUtf8(*name);
    if (const std::optional<QByteArray> name = d.textProperty(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING))
        return QString::fromLatin1(*name);
    return {};
}
