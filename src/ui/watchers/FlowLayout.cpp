#include "ui/watchers/FlowLayout.h"

#include <QWidget>

#include <limits>

FlowLayout::FlowLayout(double spacing, QWidget *parent)
    : QLayout(parent)
    , m_spacing(qRound(spacing))
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

QSize FlowLayout::run(const QRect &rect, bool place) const
{
    const qint64 left = rect.x();
    const qint64 right = rect.width() == std::numeric_limits<int>::max() ? std::numeric_limits<qint64>::max()
                                                                         : qint64(rect.x()) + rect.width();
    qint64 x = left;
    qint64 y = rect.y();
    qint64 lineHeight = 0;
    qint64 widest = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint();
        if (x > left && x + size.width() > right) {
            x = left;
            y += lineHeight + m_spacing;
            lineHeight = 0;
        }
        widest = qMax(widest, x - left + size.width());
        if (place)
            item->setGeometry(QRect(QPoint(int(x), int(y)), size));
        x += size.width() + m_spacing;
        lineHeight = qMax(lineHeight, qint64(size.height()));
    }
    return {int(widest), int(y + lineHeight - rect.y())};
}

QSize FlowLayout::sizeThatFits(std::optional<int> width) const
{
    const QSize used = run(QRect(0, 0, width.value_or(std::numeric_limits<int>::max()), 0), false);
    return {width ? *width : used.width(), used.height()};
}

int FlowLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    return sizeThatFits(qMax(0, width - m.left() - m.right())).height() + m.top() + m.bottom();
}

QSize FlowLayout::sizeHint() const
{
    const QMargins m = contentsMargins();
    return sizeThatFits(std::nullopt).grownBy(m);
}

QSize FlowLayout::minimumSize() const
{
    // As narrow as its widest item; the height follows the width through heightForWidth().
    int widest = 0;
    for (QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            widest = qMax(widest, item->sizeHint().width());
    }
    const QMargins m = contentsMargins();
    return QSize(widest, 0).grownBy(m);
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    run(contentsRect(), true);
}
