#include "ui/conversation/TranscriptBubble.h"

#include "ui/Theme.h"

#include <QEvent>
#include <QStyle>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <climits>

TranscriptBubble::TranscriptBubble(const ConversationModel::Line &line, QWidget *parent)
    : QWidget(parent)
    , m_line(line)
    , m_text(new QLabel(this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred); // the height follows the width (heightForWidth)
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setContextMenuPolicy(Qt::NoContextMenu); // the list's own menu copies the conversation
    m_text->setFont(Theme::font(13));
    m_text->setText(line.text);
    m_text->installEventFilter(this);
    applyColors();
}

bool TranscriptBubble::eventFilter(QObject *watched, QEvent *event)
{
    // The style sheet may change the text's font when it is polished: measure again.
    if (watched == m_text && event->type() == QEvent::FontChange) {
        m_sizes.clear();
        updateGeometry();
    }
    return QWidget::eventFilter(watched, event);
}

void TranscriptBubble::setLine(const ConversationModel::Line &line)
{
    if (line == m_line)
        return;
    const bool sideChanged = line.fromPerson != m_line.fromPerson;
    m_line = line;
    m_text->setText(line.text);
    if (sideChanged)
        applyColors();
    m_sizes.clear();
    updateGeometry();
    resizeEvent(nullptr);
    update();
}

void TranscriptBubble::applyColors()
{
    // The person's text is white on the accent colour (a rule of the shared style sheet).
    m_text->setProperty("bubble", m_line.fromPerson ? QStringLiteral("person") : QStringLiteral("app"));
    if (m_text->testAttribute(Qt::WA_WState_Polished)) {
        m_text->style()->unpolish(m_text);
        m_text->style()->polish(m_text);
    }
}

QSize TranscriptBubble::textSize(int rowWidth) const
{
    if (const auto known = m_sizes.constFind(rowWidth); known != m_sizes.cend())
        return *known;
    const int widest = qMax(1, rowWidth - gap - 2 * padX);
    const QFontMetrics metrics(m_text->font());
    const QRect natural = metrics.boundingRect(QRect(0, 0, widest, INT_MAX / 4), Qt::TextWordWrap | Qt::TextWrapAnywhere,
                                               m_line.text);
    const int width = qMin(widest, natural.width() + 2);
    const int height = qMax(metrics.height(), m_text->heightForWidth(width));
    if (m_sizes.size() > 8)
        m_sizes.clear();
    return *m_sizes.insert(rowWidth, QSize(width, height));
}

int TranscriptBubble::heightForWidth(int width) const
{
    return textSize(width).height() + 2 * padY;
}

QSize TranscriptBubble::sizeHint() const
{
    const int width = qMax(this->width(), 200);
    return {width, heightForWidth(width)};
}

QSize TranscriptBubble::minimumSizeHint() const
{
    return {gap + 2 * padX + 10, QFontMetrics(m_text->font()).height() + 2 * padY};
}

QRect TranscriptBubble::bubbleRect() const
{
    const QSize text = textSize(width());
    const int bubbleWidth = text.width() + 2 * padX;
    const int x = m_line.fromPerson ? width() - bubbleWidth : 0;
    return {x, 0, bubbleWidth, text.height() + 2 * padY};
}

void TranscriptBubble::resizeEvent(QResizeEvent *)
{
    const QRect bubble = bubbleRect();
    const QSize text = textSize(width());
    m_text->setGeometry(bubble.x() + padX, padY, text.width(), text.height());
}

void TranscriptBubble::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = bubbleRect();
    // Rounded at 14 everywhere but the corner that points at the speaker's side (4).
    const qreal big = 14, small = 4;
    const qreal bottomRight = m_line.fromPerson ? small : big;
    const qreal bottomLeft = m_line.fromPerson ? big : small;
    QPainterPath path;
    path.moveTo(r.left() + big, r.top());
    path.lineTo(r.right() - big, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + big);
    path.lineTo(r.right(), r.bottom() - bottomRight);
    path.quadTo(r.right(), r.bottom(), r.right() - bottomRight, r.bottom());
    path.lineTo(r.left() + bottomLeft, r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - bottomLeft);
    path.lineTo(r.left(), r.top() + big);
    path.quadTo(r.left(), r.top(), r.left() + big, r.top());
    p.fillPath(path, m_line.fromPerson ? Theme::accent() : Theme::fill());
}
