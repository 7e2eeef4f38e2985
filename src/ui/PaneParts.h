#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;
class QWidget;

// Pieces the look, sounds and connections panes share.
namespace PaneParts {

// A vertical scroll area filling `pane`; returns the column inside it (padding 16, spacing 20).
QVBoxLayout *scrollColumn(QWidget *pane);
// The pane's title (17 bold) over its subtitle (11.5, secondary, wrapping), spacing 2.
QWidget *header(const QString &title, const QString &subtitle, QWidget *parent);
// A column of one section (spacing 8), added to `column`.
QVBoxLayout *section(QVBoxLayout *column);
// A label that lets mouse presses through to the button under it.
QLabel *passLabel(QLabel *label);

} // namespace PaneParts

// A tappable rounded rectangle holding its own layout: a card background (or a fill, or nothing) and,
// when marked, an accent border 2 wide inside the shape.
class TapCard : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Background { card, fill, accentTint, none };

    TapCard(int radius, Background background, QWidget *parent = nullptr);
    void setMarked(bool marked);
    bool isMarked() const { return m_marked; }
    void setBackground(Background background);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_radius;
    Background m_background;
    bool m_marked = false;
};
