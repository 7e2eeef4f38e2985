#include "alerts/StripeView.h"

#include "platform/DesktopSettings.h"

#include <QPainter>

StripeView::StripeView(const Alert &alert, double start, StripeBacking backing,
                       std::optional<std::pair<double, double>> notch, QWidget *parent)
    : QWidget(parent)
    , m_alert(alert)
    , m_start(start)
    , m_renderer(alert, backing, notch)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setAccessibleName(QString());
}

void StripeView::tick(double now)
{
    if (!DesktopSettings::shared().reduceMotion())
        m_elapsed = now - m_start;
    update();
}

double StripeView::animationTime() const
{
    return StripeRenderer::animationTime(m_elapsed, m_renderer.presentation().speed,
                                         DesktopSettings::shared().reduceMotion());
}

void StripeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_renderer.draw(painter, size(), animationTime(), DesktopSettings::shared().reduceMotion());
}
