#pragma once

#include <QWidget>

// The main window, titled "Tollbeck": it holds the window content, takes the size of that content and
// first opens at the top-right corner of the screen. Closing it only hides it; the program goes on in
// the tray, and the same window opens again.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *content, QWidget *parent = nullptr);

    // Brings the window forward: shown, restored when minimised, raised and made active.
    void bringForward();

private:
    bool m_placed = false;
};
