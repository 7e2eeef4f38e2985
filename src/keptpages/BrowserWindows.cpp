#include "keptpages/BrowserWindows.h"

#include <QGuiApplication>

BrowserWindows::BrowserWindows() = default;

BrowserWindows::~BrowserWindows()
{
    // The browser's windows are the browser's: only our handles on them go.
    for (QWindow *window : std::as_const(m_windows))
        delete window;
}

QWindow *BrowserWindows::window(quint32 id)
{
    QPointer<QWindow> &window = m_windows[id];
    if (!window)
        window = QWindow::fromWinId(id);
    return window;
}

void BrowserWindows::park(quint32 id)
{
    if (!id || !qGuiApp)
        return;
    if (!m_park) {
        m_park = std::make_unique<QWindow>();
        m_park->setGeometry(0, 0, 1, 1);
        m_park->create();
    }
    QWindow *browser = window(id);
    browser->setParent(m_park.get());
    browser->setVisible(true);
}

void BrowserWindows::forget(quint32 id)
{
    delete m_windows.take(id);
}
