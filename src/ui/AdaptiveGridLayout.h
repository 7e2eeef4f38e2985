#pragma once

#include <QLayout>
#include <QList>

// A grid of as many equal columns as fit, each at least `minimumColumn` wide, with `spacing` between
// columns and between rows; items fill it row by row. Every row is as tall as the tallest item at the
// column's width, so wrapped texts keep their height and the tiles are all of one size. At a width
// narrower than one column it keeps one.
class AdaptiveGridLayout : public QLayout
{
public:
    AdaptiveGridLayout(int minimumColumn, int spacing, QWidget *parent = nullptr);
    ~AdaptiveGridLayout() override;

    // The columns at a width.
    int columnsFor(int width) const;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Places the visible items in `rect` (or only measures them) and gives the height used.
    int run(const QRect &rect, bool place) const;

    QList<QLayoutItem *> m_items;
    int m_minimumColumn;
    int m_spacing;
};
