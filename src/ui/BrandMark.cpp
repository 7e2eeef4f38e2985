#include "ui/BrandMark.h"

#include "ui/Icons.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

// The mark is decoration: assistive technologies are told it is not there to be read (no role, no name,
// invisible), so a screen reader passes over it to the header's texts.
class DecorationAccessible : public QAccessibleWidget
{
public:
    explicit DecorationAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::NoRole)
    {
    }
    QString text(QAccessible::Text) const override { return {}; }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        s.focusable = false;
        return s;
    }
};

QAccessibleInterface *decorationAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("BrandMark") && object && object->isWidgetType())
        return new DecorationAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

BrandMark::BrandMark(double size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
{
    static const bool factory = [] {
        QAccessible::installFactory(decorationAccessible);
        return true;
    }();
    Q_UNUSED(factory);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
}

int BrandMark::margin() const
{
    return int(std::ceil(shadowBlur() + shadowOffset()));
}

QSize BrandMark::sizeHint() const
{
    const int side = int(std::ceil(m_size)) + 2 * margin();
    return {side, side};
}

void BrandMark::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF mark(margin(), margin(), m_size, m_size);
    const double radius = cornerRadius();

    // Shadow: black at 25 % spread over the blur radius, moved down by the offset. Painted as rings of
    // falling opacity, which is what a Gaussian blur of a rounded square looks like at this size.
    const int steps = qMax(4, int(shadowBlur()));
    for (int i = steps; i >= 1; --i) {
        const double grow = shadowBlur() * i / steps;
        const double fade = 1.0 - double(i) / (steps + 1);
        QColor c(0, 0, 0);
        c.setAlphaF(float(0.25 * fade * fade / steps * 2.2));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        const QRectF r = mark.translated(0, shadowOffset()).adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2);
        p.drawRoundedRect(r, radius + grow / 2, radius + grow / 2);
    }

    p.setBrush(Qt::black);
    p.drawRoundedRect(mark, radius, radius);

    const double bell = bellSize() * 1.25; // the glyph box holds some air around the bell
    const qreal dpr = devicePixelRatioF();
    p.drawPixmap(QPointF(mark.center().x() - bell / 2, mark.center().y() - bell / 2),
                 Icons::pixmap(QString::fromLatin1(Icons::sym("bell.fill")), qRound(bell), Qt::white, dpr));

    QColor hair(255, 255, 255);
    hair.setAlphaF(0.12f);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(hair, 0.5));
    p.drawRoundedRect(mark.adjusted(0.25, 0.25, -0.25, -0.25), radius - 0.25, radius - 0.25);
}
