#pragma once

#include <QLayout>
#include <QList>

// Lays its items out from left to right and wraps them onto further lines when the width runs out, the
// way words wrap in a paragraph. Every line starts at the leading edge; items of a line are aligned at
// their tops and a line is as tall as its tallest item. The first item of a line never wraps, so an item
// wider than the layout stands alone at its full width. `spacing` is both the gap between neighbours
// and the gap between lines.
class FlowLayout : public QLayout
{
public:
    explicit FlowLayout(double spacing, QWidget *parent = nullptr);
    ~FlowLayout() override;

    // The size the items need at a proposed width (none: all on one line).
    QSize sizeThatFits(std::optional<int> width) const;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Places the visible items in `rect` (or only measures them when `place` is false) and gives the
    // height used and the widest line's right edge relative to the rectangle's left.
    QSize run(const QRect &rect, bool place) const;

    QList<QLayoutItem *> m_items;
    int m_spacing;
};
