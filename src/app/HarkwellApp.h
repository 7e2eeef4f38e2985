#pragma once

#include "app/AppModel.h"
#include "app/MainWindow.h"

#include <QApplication>
#include <QPointer>

#include <functional>
#include <memory>


class SingleInstance;
class TrayItem;

// The program: one app model for the whole run, the tray item with its panel and the main window,
// both showing the same content on that model. Closing the last window does not end the program.
class HarkwellApp : public QApplication
{
    Q_OBJECT
public:
    // Makes the window content for the model (the window and the tray panel each get their own).
    using MakeContent = std::function<QWidget *(AppModel &model, QWidget *parent)>;

    HarkwellApp(int &argc, char **argv);
    ~HarkwellApp() override;

    // Becomes the one running program (false: another one runs and was asked to come forward), then
    // builds the model, the tray item and the main window, and shows the window.
    bool launch(AppModel::Dependencies dependencies, MakeContent makeContent = {});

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
