#pragma once

#include <QWidget>

// The main window, titled "Tollbeck": it holds the window content, opens at 520 × 780 at the top-right
// corner of the screen and can be resized from 480 × 600 up to 680 wide, with no height limit. Closing it only hides it; the program goes on in
// the tray, and the same window opens again.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize smallest{480, 600};
    static constexpr QSize ideal{520, 780};
    static constexpr int widest = 680;

    explicit MainWindow(QWidget *content, QWidget *parent = nullptr);

    // Brings the window forward: shown, restored when minimised, raised and made active.
    void bringForward();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    bool m_placed = false;
};
