#include "app/HarkwellApp.h"

#include "app/MainWindow.h"
#include "app/SessionController.h"
#include "app/SingleInstance.h"
#include "app/StatusContent.h"
#include "app/TrayItem.h"

#include <QApplication>

HarkwellApp::HarkwellApp(QObject *parent)
    : QObject(parent)
{
    QApplication::setApplicationDisplayName(QStringLiteral("Tollbeck"));
    QGuiApplication::setDesktopFileName(QStringLiteral("app.harkwell.macos"));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(TrayItem::waveformIcon());
}

HarkwellApp::~HarkwellApp()
{
    m_tray.reset();
    delete m_window.data();
    m_model.reset();
}

bool HarkwellApp::claimSingleInstance()
{
    if (!m_instance)
        m_instance = new SingleInstance([this] { showMainWindow(); }, this);
    return m_instance->claim();
}

void HarkwellApp::launch(AppModel::Dependencies dependencies, MakeContent makeContent)
{
    m_makeContent = makeContent ? std::move(makeContent) : MakeContent([](AppModel &model, QWidget *parent) -> QWidget * {
        return new StatusContent(model, parent);
    });
    m_model = std::make_unique<AppModel>(std::move(dependencies));
    // An approved sign-in brings the program to the front.
    connect(&m_model->session(), &SessionController::activationRequested, this, [this] { showMainWindow(); });

    m_tray = std::make_unique<TrayItem>([this](QWidget *parent) { return m_makeContent(*m_model, parent); },
                                        [this] { showMainWindow(); });
    // The window is built once the alert stream's request has gone out (or the session has settled
    // without one), so that building and painting it does not hold the stream back.
    connect(&m_model->session(), &SessionController::startSettled, this, [this] {
        if (!m_window)
            showMainWindow();
    }, Qt::SingleShotConnection);
    m_tray->show([this] { m_model->start(); });
}

void HarkwellApp::showMainWindow()
{
    if (!m_model)
        return;
    if (!m_window)
        m_window = new MainWindow(m_makeContent(*m_model, nullptr));
    m_window->bringForward();
}
