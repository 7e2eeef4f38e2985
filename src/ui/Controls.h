#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLayout;

// The shared controls of the main window and the tray panel. Colours come only from Theme; painted
// controls read them at every paint, so they follow the appearance at once.
namespace Controls {

using ColorRole = std::function<QColor()>;

enum class Tone { text, secondary, accent, good, warning, danger };

// A label of outside or fixed text, always plain text (never rich text), in the interface font.
QLabel *label(const QString &text, double pixelSize, QFont::Weight weight = QFont::Normal, Tone tone = Tone::text,
              QWidget *parent = nullptr);
// Sets a label's tone (its colour role in the style sheet).
void setTone(QLabel *label, Tone tone);

// Filled accent button (`PrimaryButtonStyle`).
QPushButton *primaryButton(const QString &text, QWidget *parent = nullptr);
// Low-emphasis button on the fill colour (`QuietButtonStyle`).
QPushButton *quietButton(const QString &text, QWidget *parent = nullptr);
// Outlined button of the platform's default look.
QPushButton *plainButton(const QString &text, QWidget *parent = nullptr);

// Gives a word-wrapped label a fixed width and the height its text needs at that width (nested
// layouts do not always ask a label for its height at its width).
void setWrappedWidth(QLabel *label, int width);

// Removes every item of a layout; its widgets leave the tree at once and are deleted later (one of
// them may be running the signal that led here).
void clearLayout(QLayout *layout);

// A 1-pixel line in Theme::stroke.
QFrame *hairline(QWidget *parent = nullptr);

} // namespace Controls

// The shared card background: Theme::card (or cardRaised when raised) in a rounded rectangle with a
// 1-pixel Theme::stroke outline. Radii 8, 12 and 14 are styled.
class Card : public QFrame
{
    Q_OBJECT
public:
    explicit Card(bool raised, int radius, QWidget *parent = nullptr);
};

// A plain text on at most `maxLines` lines, wrapped between words (a word longer than the width is
// broken). A text that needs more lines ends in "…" at the tail of the last one; then its whole text is
// the tooltip and the accessible name. The label asks for the height of the lines it shows at its width
// and may be as narrow as one letter and the ellipsis.
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    ElidedLabel(int maxLines, double pixelSize, QFont::Weight weight = QFont::Normal, Controls::Tone tone = Controls::Tone::text,
                QWidget *parent = nullptr);
    void setFullText(const QString &text);
    QString fullText() const { return m_full; }
    // The whole text does not show at the present width.
    bool isElided() const { return m_elided; }
    int maxLines() const { return m_maxLines; }

    bool hasHeightForWidth() const override { return m_maxLines > 1; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // What a text shows within `width` on at most `maxLines` lines: the lines, and whether it was cut.
    struct Fit
    {
        QStringList lines;
        bool elided = false;
    };
    static Fit fit(const QString &text, const QFont &font, int width, int maxLines);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refit();
    int linesHeight(int lines) const;
    QString m_full;
    int m_maxLines;
    bool m_elided = false;
};

// A row that runs sideways past its width (chips of a filter): a vertical wheel scrolls it too, and an
// edge with more beyond it fades out under a chevron, so that the cut items read as more to scroll to.
class SidewaysScroller : public QScrollArea
{
    Q_OBJECT
public:
    explicit SidewaysScroller(QWidget *parent = nullptr);
    // Whether more lies beyond the leading and the trailing edge now.
    bool moreBefore() const;
    bool moreAfter() const;

protected:
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateEdges();
    QWidget *m_before;
    QWidget *m_after;
};

// A section title with an optional trailing text.
class SectionHeading : public QWidget
{
    Q_OBJECT
public:
    explicit SectionHeading(const QString &title, const std::optional<QString> &trailing = std::nullopt,
                            QWidget *parent = nullptr);
    QString title() const;

private:
    QLabel *m_title;
};

// A symbol drawn in one colour, optionally on a circle.
class SymbolView : public QWidget
{
    Q_OBJECT
public:
    SymbolView(QString symbol, int glyphSize, Controls::ColorRole color, QWidget *parent = nullptr);
    // A circle of `side` behind the symbol, filled with `background`.
    void setCircle(int side, Controls::ColorRole background);
    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    void setColor(Controls::ColorRole color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    int m_glyphSize;
    Controls::ColorRole m_color;
    int m_circle = 0;
    Controls::ColorRole m_background;
};

// A selectable chip of the editors: swatch, symbol, title; accent capsule when selected.
class ChoiceChip : public QAbstractButton
{
    Q_OBJECT
public:
    ChoiceChip(QString title, std::optional<QString> symbol, std::optional<QColor> swatch, bool selected,
               QWidget *parent = nullptr);
    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont titleFont() const;
    std::optional<QString> m_symbol;
    std::optional<QColor> m_swatch;
    bool m_selected;
};

// The round symbol button: white on the accent circle when active, else the tint (or secondary),
// with a fill circle while hovered. Its help text is the tooltip and the accessible name.
class IconButton : public QAbstractButton
{
    Q_OBJECT
public:
    IconButton(QString symbol, QString help, std::optional<QColor> tint = std::nullopt, bool active = false,
               QWidget *parent = nullptr);
    void setActive(bool active);
    bool isActive() const { return m_active; }
    // Another symbol and help text (a button whose meaning follows a state).
    void setSymbol(const QString &symbol, const QString &help);
    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    std::optional<QColor> tint() const { return m_tint; }
    void setTint(std::optional<QColor> tint);
    bool hovering() const { return m_hovering; }
    // The size of the symbol (11 by default) and of the button (26 by default).
    void setMetrics(int glyphSize, int side);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_symbol;
    std::optional<QColor> m_tint;
    bool m_active;
    bool m_hovering = false;
    int m_glyphSize = 11;
    int m_side = 26;
};

// A small spinning progress indicator (an arc in the secondary colour).
class Spinner : public QWidget
{
    Q_OBJECT
public:
    explicit Spinner(int side = 16, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    int m_side;
    int m_angle = 0;
    int m_timer = 0;
};
