#pragma once

#include <QHash>
#include <QPointer>
#include <QWindow>

#include <memory>

// The browser windows of kept pages. Those no kept-page window shows are children of a window of ours
// that is never mapped: off the screen, yet alive, so they paint at once when a window shows them again.
class BrowserWindows
{
public:
    BrowserWindows();
    ~BrowserWindows();

    // The browser window with that X id, to put in a window container.
    QWindow *window(quint32 id);
    // Takes the window out of any container and out of sight.
    void park(quint32 id);
    // The window is gone with its page.
    void forget(quint32 id);

private:
    std::unique_ptr<QWindow> m_park;
    QHash<quint32, QPointer<QWindow>> m_windows;
};
