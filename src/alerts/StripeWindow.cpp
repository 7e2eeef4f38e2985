#include "alerts/StripeWindow.h"

#include "alerts/StripeView.h"
#include "platform/X11.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWindow>
#include <xcb/xcb.h>

#include <optional>

StripeWindow::StripeWindow(const QRect &frame)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                           | Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint | Qt::WindowTransparentForInput)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_forCompositing = compositing();
    if (m_forCompositing) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Tollbeck band"));
    setGeometry(frame);
}

StripeWindow::~StripeWindow() = default;

void StripeWindow::prepare()
{
    ensurePolished();
    if (!windowHandle())
        create();
    // The pointer's shape is loaded from the cursor theme the first time a window shows.
    windowHandle()->setCursor(cursor());
    if (QBackingStore *store = backingStore()) {
        const QRegion all(QRect(QPoint(), size()));
        store->resize(size());
        store->beginPaint(all);
        store->endPaint();
    }
}

void StripeWindow::setContent(StripeView *view, std::function<void()> onClick)
{
    if (m_view) {
        m_view->hide();
        m_view->deleteLater();
    }
    m_view = view;
    m_onClick = std::move(onClick);
    m_view->setParent(this);
    m_view->setGeometry(rect());
    m_view->show();
    // The flag is set on the native window so that a shown band changes without being hidden.
    if (!windowHandle())
        create();
    windowHandle()->setFlag(Qt::WindowTransparentForInput, !m_onClick);
    updateShape();
}

namespace {

// The compositing answer and the question in flight. Main thread only.
struct CompositingState
{
    xcb_connection_t *connection = nullptr;
    xcb_atom_t selection = XCB_ATOM_NONE;
    std::optional<bool> answer;
    std::optional<xcb_get_selection_owner_cookie_t> asked;
};

CompositingState &compositingState()
{
    static CompositingState state;
    return state;
}

void askOwner(CompositingState &state)
{
    if (!state.connection || state.selection == XCB_ATOM_NONE || state.asked)
        return;
    state.asked = xcb_get_selection_owner(state.connection, state.selection);
    xcb_flush(state.connection);
}

} // namespace

bool StripeWindow::compositing()
{
    CompositingState &state = compositingState();
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return true; // not X11 (offscreen, tests): translucency works as drawn
    if (state.connection != connection) {
        state = CompositingState{connection};
        const QByteArray name = "_NET_WM_CM_S0";
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr);
        if (atom) {
            state.selection = atom->atom;
            free(atom);
        }
        if (state.selection == XCB_ATOM_NONE)
            state.answer = false;
        askOwner(state);
    }
    if (state.asked) {
        xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(connection, *state.asked, nullptr);
        state.asked.reset();
        state.answer = owner && owner->owner != XCB_NONE;
        free(owner);
    }
    return state.answer.value_or(false);
}

void StripeWindow::recheckCompositing()
{
    CompositingState &state = compositingState();
    if (state.connection && state.connection == x11Connection())
        askOwner(state);
}

void StripeWindow::mousePressEvent(QMouseEvent *event)
{
    if (!m_onClick) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // The action may take this window away; run it once the event is done.
    auto action = m_onClick;
    QMetaObject::invokeMethod(this, [action] { action(); }, Qt::QueuedConnection);
}

void StripeWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_view)
        m_view->setGeometry(rect());
    updateShape();
}

void StripeWindow::updateShape()
{
    if (!m_view || compositing() || m_view->renderer().backing() != StripeBacking::capsule) {
        clearMask();
        return;
    }
    const QPolygon outline = m_view->renderer().coveredShape(size()).toFillPolygon().toPolygon();
    setMask(QRegion(outline));
}
