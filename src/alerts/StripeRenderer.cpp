#include "alerts/StripeRenderer.h"

#include "alerts/AlertPresentation.h"
#include "alerts/Color.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace {

constexpr double twoPi = 2 * std::numbers::pi;

QFont bandFont(QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(12);
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QColor withOpacity(QColor color, double a)
{
    color.setAlphaF(float(std::clamp(color.alphaF() * a, 0.0, 1.0)));
    return color;
}

// Every colour at opacity a as a horizontal gradient from x0 to x1, filling (x0, 0, x1 - x0, H).
void washRange(QPainter &p, const QList<QColor> &colors, double a, double x0, double x1, double h)
{
    QLinearGradient gradient(x0, 0, x1, 0);
    if (colors.size() == 1) {
        gradient.setColorAt(0, withOpacity(colors.first(), a));
        gradient.setColorAt(1, withOpacity(colors.first(), a));
    } else {
        for (qsizetype i = 0; i < colors.size(); ++i)
            gradient.setColorAt(double(i) / double(colors.size() - 1), withOpacity(colors.at(i), a));
    }
    p.fillRect(QRectF(x0, 0, x1 - x0, h), gradient);
}

void beam(QPainter &p, double x, double w, const QColor &c, double a, double h)
{
    if (!(w > 0))
        return;
    QLinearGradient gradient(x, 0, x + w, 0);
    gradient.setColorAt(0, Qt::transparent);
    gradient.setColorAt(0.5, withOpacity(c, a));
    gradient.setColorAt(1, Qt::transparent);
    p.fillRect(QRectF(x, 0, w, h), gradient);
}

double sineSwing(double frequency, double t)
{
    return (std::sin(twoPi * frequency * t) + 1) * 0.5;
}

} // namespace

StripeRenderer::StripeRenderer(const Alert &alert, StripeBacking backing, std::optional<std::pair<double, double>> notch)
    : m_backing(backing)
    , m_notch(notch)
    , m_presentation(presentationOf(alert))
    , m_name(capsuleName(alert))
    , m_message(capsuleMessage(alert))
    , m_nameFont(bandFont(QFont::Bold))
    , m_messageFont(bandFont(QFont::Medium))
    , m_islandFont(bandFont(QFont::DemiBold))
{
    if (m_presentation.colors.isEmpty())
        m_presentation.colors.append(QColor(Qt::white));
    QStringList parts;
    for (const QString &part : {alert.glyph.value_or(QString()), m_name, m_message}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    m_islandText = parts.join(QStringLiteral(" · "));
    m_islandText.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

double StripeRenderer::animationTime(double elapsed, double speed, bool reduceMotion)
{
    return reduceMotion ? 0.62 : elapsed * speed;
}

void StripeRenderer::draw(QPainter &painter, const QSizeF &size, double t, bool reduceMotion) const
{
    const double w = size.width();
    const double h = size.height();
    const QColor c0 = m_presentation.colors.first();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    switch (m_backing) {
    case StripeBacking::capsule:
        drawIsland(painter, size, t, reduceMotion);
        return;
    case StripeBacking::solid:
        painter.fillRect(QRectF(0, 0, w, h), opaqueBacking(c0));
        break;
    case StripeBacking::glass: {
        painter.fillRect(QRectF(0, 0, w, h), withOpacity(c0, 0.1));
        const double lw = std::min(labelWidth(size) + 96, w);
        if (lw > 0) {
            QLinearGradient plate(0, 0, lw, 0);
            plate.setColorAt(0, opaqueBacking(c0));
            plate.setColorAt(0.62, opaqueBacking(c0));
            plate.setColorAt(1, Qt::transparent);
            painter.fillRect(QRectF(0, 0, lw, h), plate);
        }
        break;
    }
    }
    painter.save();
    paint(painter, size, t);
    painter.restore();
    drawLabel(painter, size);
}

void StripeRenderer::paint(QPainter &p, const QSizeF &size, double t) const
{
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    const double W = size.width();
    const double H = size.height();
    const double I = m_presentation.intensity;
    const QList<QColor> &colors = m_presentation.colors;
    const qsizetype n = colors.size();
    const QColor c0 = colors.first();
    auto wash = [&](double a) {
        if (W > 0 && a > 0.001)
            washRange(p, colors, a, 0, W, H);
    };

    switch (m_presentation.style) {
    case Style::pulse:
        wash((sineSwing(0.8, t) * 0.7 + 0.3) * I);
        break;
    case Style::heartbeat: {
        const double phase = std::fmod(t, 1.4);
        const double b1 = std::exp(-std::pow((phase - 0.1) / 0.16, 2));
        const double b2 = std::exp(-std::pow((phase - 0.42) / 0.16, 2));
        wash(std::min(1.0, b1 + 0.1 + 0.75 * b2) * I);
        break;
    }
    case Style::scanner: {
        wash(0.12 * I);
        const double u = std::fmod(0.6 * t, 2.0);
        const double pos = u < 1 ? u : 2 - u;
        if (I > 0.001)
            beam(p, pos * W - 0.11 * W, 0.22 * W, c0, I, H);
        break;
    }
    case Style::sweep: {
        const double q = std::min(1.2, 0.9 * t);
        const double f = std::max(0.0, 1 - 4 * std::max(0.0, q - 1));
        if (f * I > 0.001)
            beam(p, 1.2 * q * W - 0.1 * W - 0.175 * W, 0.35 * W, c0, f * I, H);
        wash(f * 0.1 * I);
        break;
    }
    case Style::fill: {
        const double fw = std::min(1.0, 1.6 * t) * W;
        const double a = (sineSwing(0.5, t) * 0.25 + 0.55) * I;
        if (fw > 0 && a > 0.001)
            washRange(p, colors, a, 0, fw, H);
        if (I > 0.001)
            beam(p, fw - 0.04 * W, 0.08 * W, c0, I, H);
        break;
    }
    case Style::blink:
        wash(std::fmod(t, 1.0) < 0.5 ? I : 0.05 * I);
        break;
    case Style::aurora: {
        const double a = 0.65 * I;
        if (a > 0.001) {
            for (qsizetype k = 0; k < n; ++k) {
                const double ph = std::fmod(double(k) / double(n) + 0.35 * t, 1.0);
                beam(p, 1.4 * ph * W - 0.2 * W - 0.275 * W, 0.55 * W, colors.at(k), a, H);
            }
        }
        break;
    }
    case Style::edges: {
        const double e = (sineSwing(0.55, t) * 0.35 + 0.1) * W;
        if (e > 0 && I > 0.001) {
            QLinearGradient left(0, 0, e, 0);
            left.setColorAt(0, withOpacity(c0, I));
            left.setColorAt(1, Qt::transparent);
            p.fillRect(QRectF(0, 0, e, H), left);
            QLinearGradient right(W - e, 0, W, 0);
            right.setColorAt(0, Qt::transparent);
            right.setColorAt(1, withOpacity(c0, I));
            p.fillRect(QRectF(W - e, 0, e, H), right);
        }
        break;
    }
    case Style::siren: {
        const double phase = std::fmod(t, 0.7);
        const QColor a = c0;
        const QColor b = n >= 2 ? colors.at(1) : c0;
        p.fillRect(QRectF(0, 0, 0.5 * W, H), withOpacity(phase < 0.35 ? a : b, I));
        p.fillRect(QRectF(0.5 * W, 0, 0.5 * W, H), withOpacity(phase < 0.35 ? b : a, I));
        break;
    }
    case Style::ripple:
        for (int k = 0; k < 3; ++k) {
            const double ph = std::fmod(double(k) / 3.0 + 0.5 * t, 1.0);
            const QColor &colour = colors.at(k % n);
            const double a = (1 - ph) * I;
            if (a > 0.001) {
                beam(p, 0.5 * W - ph * 0.5 * W - 0.06 * W, 0.12 * W, colour, a, H);
                beam(p, 0.5 * W + ph * 0.5 * W - 0.06 * W, 0.12 * W, colour, a, H);
            }
        }
        break;
    }
}

double StripeRenderer::labelWidth(const QSizeF &size) const
{
    const QRectF bounds(QPointF(0, 0), size);
    const double nw = QFontMetricsF(m_nameFont).boundingRect(bounds, Qt::AlignLeft | Qt::AlignTop, m_name).width();
    const double mw = QFontMetricsF(m_messageFont).boundingRect(bounds, Qt::AlignLeft | Qt::AlignTop, m_message).width();
    return nw + 12 + mw;
}

void StripeRenderer::drawLabel(QPainter &p, const QSizeF &size) const
{
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const double W = size.width();
    const double H = size.height();
    const QFontMetricsF nameMetrics(m_nameFont);
    const QRectF nameBounds = nameMetrics.boundingRect(QRectF(0, 0, W, H), Qt::AlignLeft | Qt::AlignTop, m_name);
    const double nw = nameBounds.width();
    const double nh = nameMetrics.height();
    const double y = (H - nh) * 0.5;
    p.setFont(m_nameFont);
    p.setPen(Qt::white);
    p.drawText(QRectF(20, y, std::max(0.0, W - 20), nh), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
               nameMetrics.elidedText(m_name, Qt::ElideRight, std::max(0.0, W - 20)));
    const double mx = nw + 20 + 12;
    if (W - 20 > mx && !m_message.isEmpty()) {
        const double mw = W - mx - 20;
        const QFontMetricsF messageMetrics(m_messageFont);
        p.setFont(m_messageFont);
        p.setPen(withOpacity(Qt::white, 0.82));
        QString oneLine = m_message;
        oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
        p.drawText(QRectF(mx, y, mw, nh), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   messageMetrics.elidedText(oneLine, Qt::ElideRight, mw));
    }
}

void StripeRenderer::islandGeometry(const QSizeF &size, double &x, double &width, double &anchor, double &textWidth) const
{
    const double W = size.width();
    const double mw = QFontMetricsF(m_islandFont).horizontalAdvance(m_islandText);
    textWidth = std::min(0.45 * W, mw);
    if (m_notch) {
        const auto [lo, hi] = *m_notch;
        x = lo - 14;
        width = textWidth + 15 + (hi - lo) + 28;
        anchor = hi;
    } else {
        width = textWidth + 15 + 28;
        x = (W - width) * 0.5;
        anchor = x;
    }
}

QPainterPath StripeRenderer::islandPath(const QSizeF &size) const
{
    const double H = size.height();
    double x, iw, a, tw;
    islandGeometry(size, x, iw, a, tw);
    const double r = std::min(0.42 * H, iw * 0.5);
    QPainterPath island;
    island.moveTo(x, 0);
    island.lineTo(x + iw, 0);
    island.lineTo(x + iw, H - r);
    island.cubicTo(x + iw, H - r * 0.25, x + iw - r * 0.25, H, x + iw - r, H);
    island.lineTo(x + r, H);
    island.cubicTo(x + r * 0.25, H, x, H - r * 0.25, x, H - r);
    island.closeSubpath();
    return island;
}

QPainterPath StripeRenderer::coveredShape(const QSizeF &size) const
{
    if (m_backing == StripeBacking::capsule)
        return islandPath(size);
    QPainterPath whole;
    whole.addRect(QRectF(QPointF(0, 0), size));
    return whole;
}

void StripeRenderer::drawIsland(QPainter &p, const QSizeF &size, double t, bool reduceMotion) const
{
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double H = size.height();
    double x, iw, a, tw;
    islandGeometry(size, x, iw, a, tw);

    p.fillPath(islandPath(size), Qt::black);

    const double v = reduceMotion ? 1.0 : sineSwing(0.8, t) * 0.55 + 0.45;
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(m_presentation.colors.first(), v));
    p.drawEllipse(QRectF(a + 14, (H - 7) * 0.5, 7, 7));

    if (!m_islandText.isEmpty() && tw > 0) {
        const QFontMetricsF metrics(m_islandFont);
        const double th = metrics.height();
        p.setFont(m_islandFont);
        p.setPen(Qt::white);
        p.drawText(QRectF(a + 14 + 7 + 8, (H - th) * 0.5, tw, th), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   metrics.elidedText(m_islandText, Qt::ElideRight, tw + 0.5));
    }
}
