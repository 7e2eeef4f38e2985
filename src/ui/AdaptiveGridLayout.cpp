#include "ui/AdaptiveGridLayout.h"

#include <QWidget>

AdaptiveGridLayout::AdaptiveGridLayout(int minimumColumn, int spacing, QWidget *parent)
    : QLayout(parent)
    , m_minimumColumn(minimumColumn)
    , m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

AdaptiveGridLayout::~AdaptiveGridLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void AdaptiveGridLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *AdaptiveGridLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

int AdaptiveGridLayout::columnsFor(int width) const
{
    return qMax(1, (width + m_spacing) / (m_minimumColumn + m_spacing));
}

int AdaptiveGridLayout::run(const QRect &rect, bool place) const
{
    QList<QLayoutItem *> visible;
    for (QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            visible << item;
    }
    const int columns = columnsFor(rect.width());
    const int columnWidth = qMax(1, (rect.width() - (columns - 1) * m_spacing) / columns);
    int rowHeight = 0;
    for (QLayoutItem *item : visible) {
        const int height = item->hasHeightForWidth() ? item->heightForWidth(columnWidth) : item->sizeHint().height();
        rowHeight = qMax(rowHeight, qMax(height, item->minimumSize().height()));
    }
    int y = rect.y();
    for (int first = 0; first < visible.size(); first += columns) {
        if (place) {
            for (int i = first; i < qMin(first + columns, int(visible.size())); ++i) {
                const int column = i - first;
                visible[i]->setGeometry(QRect(rect.x() + column * (columnWidth + m_spacing), y, columnWidth, rowHeight));
            }
        }
        y += rowHeight + m_spacing;
    }
    return visible.isEmpty() ? 0 : y - m_spacing - rect.y();
}

int AdaptiveGridLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    return run(QRect(0, 0, qMax(0, width - m.left() - m.right()), 0), false) + m.top() + m.bottom();
}

QSize AdaptiveGridLayout::sizeHint() const
{
    // Three columns at their least width, the way the narrowest window shows them.
    const QMargins m = contentsMargins();
    const int width = 3 * m_minimumColumn + 2 * m_spacing;
    return QSize(width, run(QRect(0, 0, width, 0), false)).grownBy(m);
}

QSize AdaptiveGridLayout::minimumSize() const
{
    const QMargins m = contentsMargins();
    return QSize(m_minimumColumn, 0).grownBy(m);
}

void AdaptiveGridLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    run(contentsRect(), true);
}
