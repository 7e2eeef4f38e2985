#pragma once

#include <QWidget>

#include <functional>

class QWindow;

// A kept page's window as the manager drives it: it shows the page's browser window, parks it when it
// lets it go, and says when it closes. The views make it (see KeptPages::setWindowMaker).
class KeptPageFrame : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Shows the page's browser window in the page area, its top `chrome` pixels (the browser's own tab
    // strip and address bar) above the area's edge, out of sight.
    virtual void showBrowser(QWindow *browser, int chrome) = 0;
    virtual QWindow *browserWindow() const = 0;
    // Puts the browser window out of sight once the frame lets it go; set by the manager.
    std::function<void()> parkBrowser;

signals:
    void closing();
};
