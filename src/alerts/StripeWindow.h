#pragma once

#include <QWidget>
#include <functional>

class StripeView;

// One band window: frameless, above everything, never focused, bypassing the window manager
// (override-redirect on X11, so it covers the top panel on every workspace). Mouse input passes through
// it unless it has a click action.
class StripeWindow : public QWidget
{
    Q_OBJECT
public:
    explicit StripeWindow(const QRect &frame);
    ~StripeWindow() override;

    // Replaces the band view; with an action the window takes clicks and runs it, without one input
    // passes through to whatever lies below.
    void setContent(StripeView *view, std::function<void()> onClick);
    StripeView *view() const { return m_view; }
    // Polishes the window and allocates its drawing buffer before it is first shown, so that the first
    // band does not pay for them.
    void prepare();
    bool takesClicks() const { return bool(m_onClick); }
    // The compositing answer the window was made for (it decides its translucency).
    bool madeForCompositing() const { return m_forCompositing; }

    // Whether a compositing manager runs on the display (X11: the owner of _NET_WM_CM_Sn). Without one
    // the capsule is cut out with a window shape and glass is drawn on the solid backing. The answer is
    // kept; recheckCompositing() asks the display again without waiting, and the next call takes the
    // new answer.
    static bool compositing();
    static void recheckCompositing();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateShape();

    StripeView *m_view = nullptr;
    std::function<void()> m_onClick;
    bool m_forCompositing = true;
};
