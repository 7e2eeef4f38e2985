#include "ui/CoveredWindows.h"

#include "platform/X11.h"

#include <QGuiApplication>
#include <QWindow>

CoveredWindows::CoveredWindows()
{
    if (x11Connection())
        qGuiApp->installNativeEventFilter(this);
}

CoveredWindows &CoveredWindows::shared()
{
    static CoveredWindows *watcher = new CoveredWindows;
    return *watcher;
}

void CoveredWindows::follow(QWindow *window)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || !window)
        return;
    const auto id = quint32(window->winId());
    if (m_followed.contains(id))
        return;
    m_followed.insert(id);
    // Add visibility changes to whatever the window already listens to.
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr);
    if (!attributes)
        return;
    const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
    free(attributes);
    xcb_change_window_attributes(connection, id, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
}

bool CoveredWindows::covered(const QWindow *window) const
{
    return window && window->handle() && m_covered.contains(quint32(window->winId()));
}

bool CoveredWindows::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_VISIBILITY_NOTIFY)
        return false;
    const auto *visibility = reinterpret_cast<const xcb_visibility_notify_event_t *>(event);
    if (!m_followed.contains(visibility->window))
        return false;
    const bool covered = visibility->state == XCB_VISIBILITY_FULLY_OBSCURED;
    if (covered != m_covered.contains(visibility->window)) {
        if (covered)
            m_covered.insert(visibility->window);
        else
            m_covered.remove(visibility->window);
        Q_EMIT changed();
    }
    return false;
}
