#include "app/HarkwellApp.h"

#include "app/MainWindow.h"
#include "app/SingleInstance.h"
#include "app/StatusContent.h"
#include "app/TrayItem.h"

HarkwellApp::HarkwellApp(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Harkwell"));
    setApplicationDisplayName(QStringLiteral("Tollbeck"));
    setDesktopFileName(QStringLiteral("app.harkwell.macos"));
    setQuitOnLastWindowClosed(false);
    setWindowIcon(TrayItem::waveformIcon());
}

HarkwellApp::~HarkwellApp()
{
    m_tray.reset();
    delete m_window.data();
    m_model.reset();
}

bool HarkwellApp::launch(AppModel::Dependencies dependencies, MakeContent makeContent)
{
    m_instance = new SingleInstance([this] { showMainWindow(); }, this);
    if (!m_instance->claim())
        return false;

    m_makeContent = makeContent ? std::move(makeContent) : MakeContent([](AppModel &model, QWidget *parent) -> QWidget * {
        return new StatusContent(model, parent);
    });
    m_model = std::make_unique<AppModel>(std::move(dependencies));

    m_tray = std::make_unique<TrayItem>([this](QWidget *parent) { return m_makeContent(*m_model, parent); },
                                        [this] { showMainWindow(); });
    m_tray->show([this] { m_model->start(); });
    showMainWindow();
    return true;
}

void HarkwellApp::showMainWindow()
{
    if (!m_model)
        return;
    if (!m_window)
        m_window = new MainWindow(m_makeContent(*m_model, nullptr));
    m_window->bringForward();
}
