#include "ui/PaneParts.h"

#include "ui/Controls.h"
#include "ui/Theme.h"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace PaneParts {

QVBoxLayout *scrollColumn(QWidget *pane)
{
    auto *outer = new QVBoxLayout(pane);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(pane);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(20);
    scroll->setWidget(content);
    return column;
}

QWidget *header(const QString &title, const QString &subtitle, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *titleLabel = Controls::label(title, 17, QFont::Bold, Controls::Tone::text, box);
    titleLabel->setObjectName(QStringLiteral("paneTitle"));
    column->addWidget(titleLabel);
    auto *subtitleLabel = Controls::label(subtitle, 11.5, QFont::Normal, Controls::Tone::secondary, box);
    subtitleLabel->setObjectName(QStringLiteral("paneSubtitle"));
    subtitleLabel->setWordWrap(true);
    column->addWidget(subtitleLabel);
    return box;
}

QVBoxLayout *section(QVBoxLayout *column)
{
    auto *inner = new QVBoxLayout;
    inner->setSpacing(8);
    inner->setContentsMargins(0, 0, 0, 0);
    column->addLayout(inner);
    return inner;
}

QLabel *passLabel(QLabel *label)
{
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace PaneParts

TapCard::TapCard(int radius, Background background, QWidget *parent)
    : QAbstractButton(parent)
    , m_radius(radius)
    , m_background(background)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void TapCard::setMarked(bool marked)
{
    if (m_marked == marked)
        return;
    m_marked = marked;
    update();
}

void TapCard::setBackground(Background background)
{
    if (m_background == background)
        return;
    m_background = background;
    update();
}

QSize TapCard::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint();
}

QSize TapCard::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QAbstractButton::minimumSizeHint();
}

void TapCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(shape, m_radius, m_radius);
    switch (m_background) {
    case Background::card:
        painter.fillPath(path, Theme::card());
        painter.setPen(QPen(Theme::stroke(), 1));
        painter.drawPath(path);
        break;
    case Background::fill: painter.fillPath(path, Theme::fill()); break;
    case Background::accentTint: painter.fillPath(path, Theme::alpha(Theme::accent(), 0.09)); break;
    case Background::none: break;
    }
    if (isDown() || (underMouse() && m_background == Background::none))
        painter.fillPath(path, Theme::alpha(Theme::fill(), 0.5));
    if (m_marked) {
        QPainterPath border;
        border.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), m_radius - 1, m_radius - 1);
        painter.setPen(QPen(Theme::accent(), 2));
        painter.drawPath(border);
    }
    if (hasFocus() && focusPolicy() != Qt::NoFocus) {
        painter.setPen(QPen(Theme::alpha(Theme::accent(), 0.5), 1, Qt::DotLine));
        painter.drawPath(path);
    }
}
