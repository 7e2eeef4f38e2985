#pragma once

#include <QWidget>

// The product's mark: a black rounded square with a white bell, a faint hairline and a soft shadow.
// The widget is larger than the mark by the room its shadow needs.
class BrandMark : public QWidget
{
    Q_OBJECT
public:
    explicit BrandMark(double size, QWidget *parent = nullptr);

    double markSize() const { return m_size; }
    double cornerRadius() const { return 0.28 * m_size; }
    double bellSize() const { return 0.4 * m_size; }
    double shadowBlur() const { return 0.12 * m_size; }
    double shadowOffset() const { return 0.05 * m_size; }
    // Room around the mark for the shadow.
    int margin() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_size;
};
