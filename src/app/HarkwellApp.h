#pragma once

#include "app/AppModel.h"
#include "app/MainWindow.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>


class SingleInstance;
class TrayItem;

// The program: one app model for the whole run, the tray item with its panel and the main window,
// both showing the same content on that model. It sets up the running QApplication so that closing
// the last window does not end the program.
class HarkwellApp : public QObject
{
    Q_OBJECT
public:
    // Makes the window content for the model (the window and the tray panel each get their own).
    using MakeContent = std::function<QWidget *(AppModel &model, QWidget *parent)>;

    explicit HarkwellApp(QObject *parent = nullptr);
    ~HarkwellApp() override;

    // Becomes the one running program of the desktop session. False: another one runs and was asked
    // to bring its window forward (a second launch reopens the first).
    bool claimSingleInstance();

    // Builds the model, the tray item and the main window, and shows the window.
    void launch(AppModel::Dependencies dependencies, MakeContent makeContent = {});

    // Brings the main window forward, restoring it when minimised, opening it again when closed.
    void showMainWindow();

    AppModel &model() { return *m_model; }
    MainWindow *mainWindow() const { return m_window; }
    TrayItem *tray() const { return m_tray.get(); }

private:
    std::unique_ptr<AppModel> m_model;
    MakeContent m_makeContent;
    QPointer<MainWindow> m_window;
    std::unique_ptr<TrayItem> m_tray;
    SingleInstance *m_instance = nullptr;
};
