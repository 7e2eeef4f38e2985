#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>

#include <functional>

class QSystemTrayIcon;
class QWidget;

// The program's item in the tray (a status-notifier item): a waveform symbol whose panel shows the
// same content as the main window. Clicking the item opens or closes the panel; its menu opens the
// main window, allows page reading in browsers (or undoes it), or quits.
class TrayItem : public QObject
{
    Q_OBJECT
public:
    using MakeContent = std::function<QWidget *(QWidget *parent)>;

    TrayItem(MakeContent makeContent, std::function<void()> openWindow, QObject *parent = nullptr);
    ~TrayItem() override;

    // Shows the item; `started` runs once, when it first is shown.
    void show(std::function<void()> started);

    // The waveform symbol.
    static QIcon waveformIcon();

    bool isVisible() const;
    QWidget *panel() const { return m_panel; }
    void togglePanel();

private:
    void placePanel();

    MakeContent m_makeContent;
    std::function<void()> m_openWindow;
    QSystemTrayIcon *m_icon;
    QPointer<QWidget> m_panel;
};
