#include "ui/Controls.h"

#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>
#include <QWheelEvent>

namespace Controls {

namespace {
const char *toneName(Tone tone)
{
    switch (tone) {
    case Tone::text: return "";
    case Tone::secondary: return "secondary";
    case Tone::accent: return "accent";
    case Tone::good: return "good";
    case Tone::warning: return "warning";
    case Tone::danger: return "danger";
    }
    return "";
}
} // namespace

QLabel *label(const QString &text, double pixelSize, QFont::Weight weight, Tone tone, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setFont(Theme::font(pixelSize, weight));
    setTone(l, tone);
    return l;
}

void setTone(QLabel *label, Tone tone)
{
    label->setProperty("tone", QString::fromLatin1(toneName(tone)));
    label->style()->unpolish(label);
    label->style()->polish(label);
}

static QPushButton *button(const QString &text, const char *kind, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setProperty("kind", QString::fromLatin1(kind));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QPushButton *primaryButton(const QString &text, QWidget *parent)
{
    return button(text, "primary", parent);
}

QPushButton *quietButton(const QString &text, QWidget *parent)
{
    return button(text, "quiet", parent);
}

QPushButton *plainButton(const QString &text, QWidget *parent)
{
    return button(text, "plain", parent);
}

void setWrappedWidth(QLabel *label, int width)
{
    label->setWordWrap(true);
    label->setFixedWidth(width);
    label->setMinimumHeight(qMax(0, label->heightForWidth(width)));
}

void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clearLayout(inner);
        }
        delete item;
    }
}

QFrame *hairline(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setProperty("hairline", true);
    line->setFixedHeight(1);
    return line;
}

} // namespace Controls

Card::Card(bool raised, int radius, QWidget *parent)
    : QFrame(parent)
{
    setProperty("card", (raised ? QStringLiteral("raised") : QString()) + QString::number(radius));
    setAttribute(Qt::WA_StyledBackground);
}

SectionHeading::SectionHeading(const QString &title, const std::optional<QString> &trailing, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_title = Controls::label(title, 12, QFont::DemiBold, Controls::Tone::secondary, this);
    m_title->setObjectName(QStringLiteral("sectionTitle"));
    row->addWidget(m_title, 0, Qt::AlignBaseline);
    row->addStretch(1);
    if (trailing) {
        auto *t = Controls::label(*trailing, 11, QFont::Normal, Controls::Tone::secondary, this);
        t->setObjectName(QStringLiteral("sectionTrailing"));
        row->addWidget(t, 0, Qt::AlignBaseline);
    }
}

QString SectionHeading::title() const
{
    return m_title->text();
}

SymbolView::SymbolView(QString symbol, int glyphSize, Controls::ColorRole color, QWidget *parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_glyphSize(glyphSize)
    , m_color(std::move(color))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
}

void SymbolView::setCircle(int side, Controls::ColorRole background)
{
    m_circle = side;
    m_background = std::move(background);
    setFixedSize(sizeHint());
    update();
}

void SymbolView::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    update();
}

void SymbolView::setColor(Controls::ColorRole color)
{
    m_color = std::move(color);
    update();
}

QSize SymbolView::sizeHint() const
{
    const int side = qMax(m_glyphSize + 2, m_circle);
    return {side, side};
}

void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_circle > 0 && m_background) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_background());
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    const QPixmap glyph = Icons::pixmap(m_symbol, m_glyphSize, m_color(), devicePixelRatioF());
    const QPointF at((width() - m_glyphSize) / 2.0, (height() - m_glyphSize) / 2.0);
    p.drawPixmap(at, glyph);
}

ChoiceChip::ChoiceChip(QString title, std::optional<QString> symbol, std::optional<QColor> swatch, bool selected,
                       QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(std::move(symbol))
    , m_swatch(std::move(swatch))
    , m_selected(selected)
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
}

void ChoiceChip::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    updateGeometry();
    update();
}

QFont ChoiceChip::titleFont() const
{
    return Theme::font(11.5, m_selected ? QFont::DemiBold : QFont::Normal);
}

QSize ChoiceChip::sizeHint() const
{
    const QFontMetrics metrics(titleFont());
    int width = 10 + metrics.horizontalAdvance(text()) + 10;
    if (m_swatch)
        width += 8 + 5;
    if (m_symbol)
        width += 10 + 5;
    return {width, qRound(metrics.height() + 11.0)};
}

void ChoiceChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    p.setPen(Qt::NoPen);
    p.setBrush(m_selected ? Theme::accent() : Theme::fill());
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    const QColor foreground = m_selected ? QColor(Qt::white) : Theme::text();
    qreal x = 10;
    if (m_swatch) {
        p.setBrush(*m_swatch);
        p.drawEllipse(QRectF(x, (r.height() - 8) / 2, 8, 8));
        x += 8 + 5;
    }
    if (m_symbol) {
        p.drawPixmap(QPointF(x, (r.height() - 10) / 2), Icons::pixmap(*m_symbol, 10, foreground, devicePixelRatioF()));
        x += 10 + 5;
    }
    p.setPen(foreground);
    p.setFont(titleFont());
    p.drawText(QRectF(x, 0, r.width() - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

IconButton::IconButton(QString symbol, QString help, std::optional<QColor> tint, bool active, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(std::move(symbol))
    , m_tint(std::move(tint))
    , m_active(active)
{
    setToolTip(help);
    setAccessibleName(help);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFixedSize(sizeHint());
}

void IconButton::setActive(bool active)
{
    m_active = active;
    update();
}

void IconButton::setSymbol(const QString &symbol, const QString &help)
{
    m_symbol = symbol;
    setToolTip(help);
    setAccessibleName(help);
    update();
}

void IconButton::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    update();
}

void IconButton::setTint(std::optional<QColor> tint)
{
    m_tint = std::move(tint);
    update();
}

void IconButton::setMetrics(int glyphSize, int side)
{
    m_glyphSize = glyphSize;
    m_side = side;
    setFixedSize(sizeHint());
    update();
}

QSize IconButton::sizeHint() const
{
    return {m_side, m_side};
}

void IconButton::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void IconButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void IconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (m_active) {
        p.setBrush(Theme::accent());
        p.drawEllipse(QRectF(rect()));
    } else if (m_hovering || isDown()) {
        p.setBrush(Theme::fill());
        p.drawEllipse(QRectF(rect()));
    }
    const QColor foreground = m_active ? QColor(Qt::white) : (m_tint ? *m_tint : Theme::secondary());
    p.drawPixmap(QPointF((width() - m_glyphSize) / 2.0, (height() - m_glyphSize) / 2.0),
                 Icons::pixmap(m_symbol, m_glyphSize, foreground, devicePixelRatioF()));
}

Spinner::Spinner(int side, QWidget *parent)
    : QWidget(parent)
    , m_side(side)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

QSize Spinner::sizeHint() const
{
    return {m_side, m_side};
}

void Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_timer)
        m_timer = startTimer(50);
}

void Spinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_timer)
        killTimer(m_timer);
    m_timer = 0;
}

void Spinner::timerEvent(QTimerEvent *)
{
    m_angle = (m_angle + 30) % 360;
    update();
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    p.setPen(QPen(Theme::alpha(Theme::secondary(), 0.25), 2));
    p.drawEllipse(r);
    p.setPen(QPen(Theme::secondary(), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(r, -m_angle * 16, 100 * 16);
}

ElidedLabel::ElidedLabel(int maxLines, double pixelSize, QFont::Weight weight, Controls::Tone tone, QWidget *parent)
    : QLabel(parent)
    , m_maxLines(qMax(1, maxLines))
{
    setTextFormat(Qt::PlainText);
    setFont(Theme::font(pixelSize, weight));
    Controls::setTone(this, tone);
    setWordWrap(m_maxLines > 1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setMaximumHeight(linesHeight(m_maxLines));
}

void ElidedLabel::setFullText(const QString &text)
{
    if (text == m_full && !this->text().isEmpty())
        return;
    m_full = text;
    refit();
    updateGeometry();
}

ElidedLabel::Fit ElidedLabel::fit(const QString &text, const QFont &font, int width, int maxLines)
{
    Fit result;
    if (text.isEmpty())
        return result;
    const QFontMetrics metrics(font);
    width = qMax(1, width);
    QString flat = text;
    flat.replace(QLatin1Char('\n'), QChar::LineSeparator);
    if (maxLines <= 1) {
        flat.replace(QChar::LineSeparator, QLatin1Char(' '));
        const QString shown = metrics.elidedText(flat, Qt::ElideRight, width);
        result.lines << shown;
        result.elided = shown != flat;
        return result;
    }
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QPair<int, int>> spans;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        spans.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    const auto lineText = [&](const QPair<int, int> &span) {
        QString piece = flat.mid(span.first, span.second);
        piece.remove(QChar::LineSeparator);
        // The space a line breaks at stays out of it, as a wrapped label draws it.
        while (piece.endsWith(QLatin1Char(' ')))
            piece.chop(1);
        return piece;
    };
    for (int i = 0; i < spans.size() && i < maxLines - 1; ++i)
        result.lines << lineText(spans[i]);
    if (spans.size() <= maxLines) {
        if (spans.size() == maxLines)
            result.lines << lineText(spans.last());
        return result;
    }
    QString rest = flat.mid(spans[maxLines - 1].first);
    rest.replace(QChar::LineSeparator, QLatin1Char(' '));
    // What is left needs more than one line, so its line ends in the ellipsis.
    result.lines << metrics.elidedText(rest.trimmed(), Qt::ElideRight, width);
    result.elided = true;
    return result;
}

void ElidedLabel::refit()
{
    // Until a layout gives the label its width, it holds its whole text.
    const Fit shown = testAttribute(Qt::WA_Resized) ? fit(m_full, font(), contentsRect().width(), m_maxLines) : Fit{{m_full}, false};
    m_elided = shown.elided;
    // Each line is laid out here already; the label only stacks them.
    const QString text = shown.elided ? shown.lines.join(QChar::LineSeparator) : m_full;
    if (this->text() != text)
        setText(text);
    setToolTip(m_elided ? m_full : QString());
    setAccessibleName(m_full);
}

int ElidedLabel::linesHeight(int lines) const
{
    const QMargins m = contentsMargins();
    return qMax(1, lines) * fontMetrics().lineSpacing() + m.top() + m.bottom();
}

int ElidedLabel::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    return linesHeight(int(fit(m_full, font(), width - m.left() - m.right(), m_maxLines).lines.size()));
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    // The whole text on one line, up to the width of the longest paragraph.
    const int width = fontMetrics().horizontalAdvance(QString(m_full).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    return {width + m.left() + m.right() + 1, linesHeight(1)};
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(QStringLiteral("W\u2026")) + m.left() + m.right(), linesHeight(1)};
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    refit();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        setMaximumHeight(linesHeight(m_maxLines));
        refit();
        updateGeometry();
    }
}

namespace {

// An edge of a sideways scroller with more beyond it: the background fading in towards the edge and a
// chevron pointing that way. A click on it scrolls that way by most of the visible width.
class ScrollEdge : public QWidget
{
public:
    ScrollEdge(bool trailing, QScrollBar *bar, QWidget *parent)
        : QWidget(parent)
        , m_trailing(trailing)
        , m_bar(bar)
    {
        setFixedWidth(28);
        setCursor(Qt::PointingHandCursor);
        setObjectName(trailing ? QStringLiteral("moreAfter") : QStringLiteral("moreBefore"));
    }

protected:
    void mouseReleaseEvent(QMouseEvent *) override
    {
        const int step = qMax(1, m_bar->pageStep() * 2 / 3);
        m_bar->setValue(m_bar->value() + (m_trailing ? step : -step));
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor canvas = Theme::canvas();
        QLinearGradient fade(m_trailing ? rect().topLeft() : rect().topRight(), m_trailing ? rect().topRight() : rect().topLeft());
        fade.setColorAt(0, Theme::alpha(canvas, 0));
        fade.setColorAt(0.55, canvas);
        fade.setColorAt(1, canvas);
        p.fillRect(rect(), fade);
        const qreal x = m_trailing ? width() - 9.5 : 9.5;
        const qreal y = height() / 2.0;
        const qreal d = m_trailing ? -3.5 : 3.5;
        p.setPen(QPen(Theme::secondary(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QList<QPointF>{{x + d, y - 5}, {x, y}, {x + d, y + 5}});
    }

private:
    bool m_trailing;
    QScrollBar *m_bar;
};

} // namespace

SidewaysScroller::SidewaysScroller(QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_before = new ScrollEdge(false, horizontalScrollBar(), this);
    m_after = new ScrollEdge(true, horizontalScrollBar(), this);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &SidewaysScroller::updateEdges);
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &SidewaysScroller::updateEdges);
    viewport()->installEventFilter(this);
    updateEdges();
}

bool SidewaysScroller::moreBefore() const
{
    return horizontalScrollBar()->value() > horizontalScrollBar()->minimum();
}

bool SidewaysScroller::moreAfter() const
{
    return horizontalScrollBar()->value() < horizontalScrollBar()->maximum();
}

void SidewaysScroller::wheelEvent(QWheelEvent *event)
{
    // A plain mouse wheel turns vertically; here it runs the row sideways.
    const QPoint angle = event->angleDelta();
    const QPoint pixels = event->pixelDelta();
    const int delta = !pixels.isNull() ? (qAbs(pixels.x()) >= qAbs(pixels.y()) ? pixels.x() : pixels.y())
                                       : (qAbs(angle.x()) >= qAbs(angle.y()) ? angle.x() : angle.y()) / 2;
    if (delta == 0 || horizontalScrollBar()->maximum() == 0) {
        event->ignore();
        return;
    }
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta);
    event->accept();
}

void SidewaysScroller::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    updateEdges();
}

bool SidewaysScroller::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == viewport() && event->type() == QEvent::Resize)
        updateEdges();
    return QScrollArea::eventFilter(watched, event);
}

void SidewaysScroller::updateEdges()
{
    const QRect area = viewport()->geometry();
    m_before->setGeometry(area.left(), area.top(), m_before->width(), area.height());
    m_after->setGeometry(area.right() + 1 - m_after->width(), area.top(), m_after->width(), area.height());
    m_before->setVisible(moreBefore());
    m_after->setVisible(moreAfter());
    m_before->raise();
    m_after->raise();
}
