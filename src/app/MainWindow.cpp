#include "app/MainWindow.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QHideEvent>
#include <QScreen>
#include <QVBoxLayout>

MainWindow::MainWindow(QWidget *content, QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Tollbeck"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(this);
    layout->addWidget(content);
    // Resizable between the smallest size the content allows and the widest column; no height limit.
    setMinimumSize(smallest);
    setMaximumSize(widest, QWIDGETSIZE_MAX);
    resize(ideal);
}

void MainWindow::bringForward()
{
    if (!m_placed) {
        m_placed = true;
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // A short screen gets a shorter window, never below the smallest.
            if (height() > area.height())
                resize(width(), qMax(smallest.height(), area.height()));
            move(area.right() - frameGeometry().width() - 16, area.top() + 16);
        }
    }
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void MainWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A closed window keeps none of its pixels (the size of the window, in memory shared with the display
    // server) while it stays in the tray; the next show paints it whole again.
    if (!isMinimized() && backingStore())
        backingStore()->resize(QSize(1, 1));
}
