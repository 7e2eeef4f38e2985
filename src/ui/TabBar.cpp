#include "ui/TabBar.h"

#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QPainter>

namespace {

// A tab as assistive technologies see it: a page tab that carries the selected state.
class TabAccessible : public QAccessibleWidget
{
public:
    explicit TabAccessible(TabButton *tab)
        : QAccessibleWidget(tab, QAccessible::PageTab, tab->text())
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = static_cast<TabButton *>(widget())->selected();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        if (name == pressAction())
            static_cast<TabButton *>(widget())->click();
    }
};

QAccessibleInterface *tabAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("TabButton") && object && object->isWidgetType())
        return new TabAccessible(static_cast<TabButton *>(object));
    return nullptr;
}

} // namespace

TabButton::TabButton(Pane pane, QWidget *parent)
    : QAbstractButton(parent)
    , m_pane(pane)
{
    setObjectName(QStringLiteral("tab_") + Panes::key(pane));
    setText(Panes::title(pane));
    setAccessibleName(Panes::title(pane));
    setCursor(Qt::PointingHandCursor);
    setCheckable(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    static const bool installed = [] {
        QAccessible::installFactory(tabAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

QFont TabButton::titleFont() const
{
    return Theme::font(12, m_selected ? QFont::DemiBold : QFont::Medium);
}

void TabButton::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    // The selected state, for assistive technologies.
    QAccessible::State state;
    state.selected = true;
    QAccessibleStateChangeEvent event(this, state);
    QAccessible::updateAccessibility(&event);
    updateGeometry();
    update();
}

void TabButton::setBadge(int count)
{
    m_badge = count;
    updateGeometry();
    update();
}

QString TabButton::badgeText() const
{
    if (m_pane != Pane::watchers || m_badge < 1)
        return {};
    return QString::number(m_badge);
}

QSize TabButton::sizeHint() const
{
    const QFontMetrics title(Theme::font(12, QFont::DemiBold));
    int width = 3 + 11 + 4 + title.horizontalAdvance(text()) + 3;
    if (!badgeText().isEmpty())
        width += 4 + QFontMetrics(Theme::font(10, QFont::Bold)).horizontalAdvance(badgeText()) + 10;
    return {width, title.height() + 12};
}

void TabButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_selected ? Theme::accent() : Theme::secondary();
    const QFont font = titleFont();
    const QFontMetrics metrics(font);
    const QString badge = badgeText();
    const QFont badgeFont = Theme::font(10, QFont::Bold);
    const int badgeWidth = badge.isEmpty() ? 0 : QFontMetrics(badgeFont).horizontalAdvance(badge) + 10;
    const int content = 11 + 4 + metrics.horizontalAdvance(text()) + (badge.isEmpty() ? 0 : 4 + badgeWidth);
    qreal x = (width() - content) / 2.0;
    const qreal mid = height() / 2.0;

    p.drawPixmap(QPointF(x, mid - 5.5), Icons::pixmap(Panes::symbol(m_pane), 11, color, devicePixelRatioF()));
    x += 11 + 4;
    p.setPen(color);
    p.setFont(font);
    const int titleWidth = metrics.horizontalAdvance(text());
    p.drawText(QRectF(x, 0, titleWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += titleWidth + 4;
    if (!badge.isEmpty()) {
        const QFontMetrics badgeMetrics(badgeFont);
        const QRectF pill(x, mid - (badgeMetrics.height() + 2) / 2.0, badgeWidth, badgeMetrics.height() + 2);
        p.setPen(Qt::NoPen);
        p.setBrush(m_selected ? Theme::alpha(Theme::accent(), 0.15) : Theme::fill());
        p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        p.setPen(color);
        p.setFont(badgeFont);
        p.drawText(pill, Qt::AlignCenter, badge);
    }
}

TabBar::TabBar(QWidget *parent)
    : QWidget(parent)
    , m_slide(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("tabBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(4);
    for (Pane pane : Panes::all()) {
        auto *tab = new TabButton(pane, this);
        connect(tab, &QAbstractButton::clicked, this, [this, pane] { select(pane, true); });
        row->addWidget(tab, 1);
        m_tabs << tab;
    }
    // A spring of response 0.3 s with little overshoot, approximated by an ease-out curve.
    m_slide->setDuration(300);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_card = value.toRectF();
        update();
    });
    connect(&Theme::shared(), &Theme::changed, this, [this] { update(); });
    tab(m_selection)->setSelected(true);
}

TabButton *TabBar::tab(Pane pane) const
{
    for (TabButton *t : m_tabs) {
        if (t->pane() == pane)
            return t;
    }
    return nullptr;
}

void TabBar::setWatcherCount(int count)
{
    tab(Pane::watchers)->setBadge(count);
}

void TabBar::setSelection(Pane pane)
{
    select(pane, false);
}

QRectF TabBar::cardRect(Pane pane) const
{
    return QRectF(tab(pane)->geometry());
}

void TabBar::select(Pane pane, bool animated)
{
    if (pane == m_selection)
        return;
    const QRectF from = m_card.isNull() ? cardRect(m_selection) : m_card;
    for (TabButton *t : m_tabs)
        t->setSelected(t->pane() == pane);
    m_selection = pane;
    m_slide->stop();
    if (animated && isVisible()) {
        m_slide->setStartValue(from);
        m_slide->setEndValue(cardRect(pane));
        m_slide->start();
    } else {
        m_card = cardRect(pane);
        update();
    }
    Q_EMIT selectionChanged(pane);
}

void TabBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_slide->stop();
    m_card = QRectF();
    update();
}

void TabBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::fill());
    p.drawRoundedRect(QRectF(rect()), 10, 10);

    const QRectF card = m_card.isNull() ? cardRect(m_selection) : m_card;
    // Shadow: black at 8 %, radius 2, one pixel down.
    for (int i = 2; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 10 * (3 - i)));
        p.drawRoundedRect(card.translated(0, 1).adjusted(-i * 0.5, -i * 0.5 + 0.5, i * 0.5, i * 0.5), 8 + i * 0.5, 8 + i * 0.5);
    }
    p.setBrush(Theme::card());
    p.drawRoundedRect(card, 8, 8);
}
