#pragma once

#include "alerts/StripeRenderer.h"

#include <QWidget>

// One alert's band inside a band window. Redrawn by the overlay's shared ticker; each frame's animation
// time is computed from the wall clock and the moment the presentation started.
class StripeView : public QWidget
{
    Q_OBJECT
public:
    StripeView(const Alert &alert, double start, StripeBacking backing, std::optional<std::pair<double, double>> notch,
               QWidget *parent = nullptr);

    const Alert &alert() const { return m_alert; }
    double start() const { return m_start; }
    double elapsed() const { return m_elapsed; }
    const StripeRenderer &renderer() const { return m_renderer; }

    // One tick at wall-clock time `now`: elapsed follows it unless reduce motion holds the band still.
    void tick(double now);
    // The animation time of the next frame.
    double animationTime() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Alert m_alert;
    double m_start;
    double m_elapsed = 0;
    StripeRenderer m_renderer;
};
