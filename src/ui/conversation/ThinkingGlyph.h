#pragma once

#include <QBasicTimer>
#include <QWidget>

// The indicator at the end of the transcript while a turn runs: four bars rising and falling in a
// travelling wave, then "Understanding and finding the source…", on a fill-coloured rounded
// rectangle. Under reduced motion a still ellipsis stands for the bars. It is one element for
// assistive technology ("Reading your request"). The phase comes from the wall clock, so two
// indicators move together; it redraws at most 30 times a second, and only while on screen.
class ThinkingGlyph : public QWidget
{
    Q_OBJECT
public:
    explicit ThinkingGlyph(QWidget *parent = nullptr);

    // The height of bar `index` (0 to 3) at `seconds` since 1 January 2001: 6 to 16.
    static double barHeight(int index, double seconds);
    // Seconds since 1 January 2001 (UTC) now.
    static double referenceSeconds();
    static constexpr int frameInterval = 34; // ms: under 30 redraws a second

    bool animating() const { return m_timer.isActive(); }
    bool showsBars() const;
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void follow();

    QBasicTimer m_timer;
};
