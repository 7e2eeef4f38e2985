#include "ui/conversation/ThinkingGlyph.h"

#include "platform/DesktopSettings.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>

#include <cmath>

namespace {
constexpr int padX = 12;
constexpr int padY = 8;
constexpr int spacing = 8;
constexpr double barWidth = 3.5;
constexpr int barSpacing = 4;
constexpr int barsWidth = int(4 * barWidth + 3 * barSpacing + 0.5);
constexpr int barsHeight = 18;
// 1 January 2001, 00:00 UTC, in seconds since the Unix epoch.
constexpr qint64 referenceEpoch = 978307200;

QFont textFont()
{
    return Theme::font(12);
}
} // namespace

ThinkingGlyph::ThinkingGlyph(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("thinking"));
    setAccessibleName(tr("Reading your request"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&DesktopSettings::shared(), &DesktopSettings::changed, this, [this] {
        follow();
        update();
    });
}

double ThinkingGlyph::barHeight(int index, double seconds)
{
    const double level = (std::sin(5.0 * seconds - 0.8 * index) + 1.0) * 0.5;
    return 6.0 + 10.0 * level;
}

double ThinkingGlyph::referenceSeconds()
{
    return double(QDateTime::currentMSecsSinceEpoch() - referenceEpoch * 1000) / 1000.0;
}

bool ThinkingGlyph::showsBars() const
{
    return !DesktopSettings::shared().reduceMotion();
}

QString ThinkingGlyph::text() const
{
    return tr("Understanding and finding the source…");
}

QSize ThinkingGlyph::sizeHint() const
{
    const QFontMetrics metrics(textFont());
    return {padX + barsWidth + spacing + metrics.horizontalAdvance(text()) + padX,
            padY + qMax(barsHeight, metrics.height()) + padY};
}

void ThinkingGlyph::follow()
{
    if (isVisible() && showsBars()) {
        if (!m_timer.isActive())
            m_timer.start(frameInterval, Qt::PreciseTimer, this);
    } else {
        m_timer.stop();
    }
}

void ThinkingGlyph::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    follow();
}

void ThinkingGlyph::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    follow();
}

void ThinkingGlyph::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_timer.timerId())
        update(QRect(padX, 0, barsWidth, height()));
}

void ThinkingGlyph::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::fill());
    p.drawRoundedRect(QRectF(rect()), 14, 14);

    const qreal middle = height() / 2.0;
    if (showsBars()) {
        const double t = referenceSeconds();
        const QRectF all(padX, middle - barsHeight / 2.0, barsWidth, barsHeight);
        p.setBrush(Theme::brand(all));
        for (int i = 0; i < 4; ++i) {
            const double h = barHeight(i, t);
            const QRectF bar(padX + i * (barWidth + barSpacing), middle - h / 2, barWidth, h);
            p.drawRoundedRect(bar, barWidth / 2, barWidth / 2);
        }
    } else {
        const int side = 14;
        p.drawPixmap(QPointF(padX + (barsWidth - side) / 2.0, middle - side / 2.0),
                     Icons::pixmap(QString::fromLatin1(Icons::sym("ellipsis")), side, Theme::secondary(), devicePixelRatioF()));
    }
    p.setPen(Theme::secondary());
    p.setFont(textFont());
    p.drawText(QRectF(padX + barsWidth + spacing, 0, width() - padX - barsWidth - spacing, height()),
               Qt::AlignVCenter | Qt::AlignLeft, text());
}
