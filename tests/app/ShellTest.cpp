// The program's shell on the real display: the main window and the tray panel over one model, the
// keys, bringing the window forward, and one running program per session.

#include "app/ConversationController.h"
#include "app/HarkwellApp.h"
#include "app/MainWindow.h"
#include "app/SessionController.h"
#include "app/SessionSource.h"
#include "app/SingleInstance.h"
#include "app/StatusContent.h"
#include "app/TrayItem.h"
#include "app/WatcherListController.h"

#include "ApiTestSupport.h"
#include "api/ApiError.h"

#include <QLabel>
#include "Coro.h"

#include <QApplication>
#include <QBackingStore>
#include <QScreen>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QKeyEvent>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct NoSession final : SessionSource
{
    QCoro::Task<Restore> restore() override { co_return Restore::signedOut; }
    QCoro::Task<QString> accessToken() override
    {
        throw ApiError::notSignedIn();
        co_return QString();
    }
    std::optional<QString> email() const override { return std::nullopt; }
};

// A widget that keeps the keys it was given.
class KeyRecorder : public QWidget
{
public:
    using QWidget::QWidget;
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override { keys.append(event->key()); }
};

class ShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppModel::Dependencies deps;
        AppConfig config;
        config.apiBaseURL = QUrl(QStringLiteral("http://127.0.0.1:9"));
        deps.config = config;
        deps.makeSession = [](const AppConfig &) -> std::unique_ptr<SessionSource> { return std::make_unique<NoSession>(); };
        deps.installStorageHelper = [] {};
        app = std::make_unique<HarkwellApp>();
        app->launch(std::move(deps));
        // The window follows the session's first settling (here: signed out).
        spinUntil([&] { return window() != nullptr; });
    }

    MainWindow *window() const { return app->mainWindow(); }

    bool windowInFront()
    {
        return spinUntil([&] { return window()->isVisible() && !window()->isMinimized() && QApplication::activeWindow() == window(); });
    }

    MemoryDefaultsScope defaults;
    std::unique_ptr<HarkwellApp> app;
};

} // namespace

TEST_F(ShellTest, LaunchingShowsTheWindowInFrontAndStartsTheModelOnce)
{
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(window()->windowTitle(), QStringLiteral("Tollbeck"));
    EXPECT_TRUE(windowInFront());
    EXPECT_TRUE(app->tray()->isVisible());
    EXPECT_TRUE(app->model().session().started());
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());

    // The window sits at the top-right corner of the screen.
    const QRect area = window()->screen()->availableGeometry();
    EXPECT_GT(window()->frameGeometry().center().x(), area.center().x());
    EXPECT_LT(window()->frameGeometry().center().y(), area.center().y());

    // The tray panel shows the same content on the same model; its showing starts nothing again.
    app->tray()->togglePanel();
    ASSERT_TRUE(spinUntil([&] { return app->tray()->panel() && app->tray()->panel()->isVisible(); }));
    auto *panelState = app->tray()->panel()->findChild<QLabel *>(QStringLiteral("connectionState"));
    auto *windowState = window()->findChild<QLabel *>(QStringLiteral("connectionState"));
    ASSERT_TRUE(panelState && windowState);
    ASSERT_TRUE(spinUntil([&] { return app->model().session().connection() == SessionController::Connection::signedOut(); }));
    EXPECT_EQ(panelState->text(), windowState->text());
    EXPECT_EQ(panelState->text(), StatusContent::connectionText(app->model()));
    app->tray()->togglePanel();
    EXPECT_FALSE(app->tray()->panel()->isVisible());
}

TEST_F(ShellTest, ShowingTheWindowRestoresItAndAClosedWindowOpensAgainAsTheSameWindow)
{
    ASSERT_TRUE(windowInFront());
    MainWindow *first = window();
    window()->showMinimized();
    ASSERT_TRUE(spinUntil([&] { return window()->isMinimized(); }));
    app->showMainWindow();
    EXPECT_TRUE(windowInFront());

    window()->close();
    ASSERT_TRUE(spinUntil([&] { return !window()->isVisible(); }));
    spin(50);
    app->showMainWindow();
    EXPECT_TRUE(windowInFront());
    EXPECT_EQ(window(), first);
    int windows = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        windows += qobject_cast<MainWindow *>(widget) != nullptr;
    EXPECT_EQ(windows, 1);
}

// The window as the display shows it.
QImage onScreen(QWidget *window)
{
    return QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The share of pixels two images of one size have alike.
double alike(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 0;
    qint64 same = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            same += a.pixel(x, y) == b.pixel(x, y);
    return double(same) / (qint64(a.width()) * a.height());
}

TEST_F(ShellTest, AClosedWindowGivesBackItsPixelsAndIsPaintedWholeWhenShownAgain)
{
    ASSERT_TRUE(windowInFront());
    spin(300);
    const QImage before = onScreen(window());
    const QSize size = window()->size();

    window()->close();
    ASSERT_TRUE(spinUntil([&] { return !window()->isVisible(); }));
    const QSize kept = window()->backingStore()->size();
    EXPECT_LT(qint64(kept.width()) * kept.height(), qint64(size.width()) * size.height() / 100);

    app->showMainWindow();
    ASSERT_TRUE(windowInFront());
    spin(300);
    // The placeholder and the motto may have moved on meanwhile; everything else is as it was.
    EXPECT_GT(alike(onScreen(window()), before), 0.95);
}

TEST_F(ShellTest, TheWindowOpensAtItsIdealSizeAndResizesWithinItsBounds)
{
    ASSERT_TRUE(windowInFront());
    EXPECT_EQ(window()->size(), QSize(520, 780));
    EXPECT_EQ(window()->minimumSize(), QSize(480, 600));
    EXPECT_EQ(window()->maximumWidth(), 680);
    EXPECT_EQ(window()->maximumHeight(), QWIDGETSIZE_MAX);

    const struct
    {
        QSize asked;
        QSize given;
    } cases[] = {
        {{640, 1000}, {640, 1000}}, // wider and taller
        {{900, 300}, {680, 600}},   // too wide and too short
        {{300, 1040}, {480, 1040}}, // too narrow; any height
    };
    for (const auto &c : cases) {
        window()->resize(c.asked);
        EXPECT_TRUE(spinUntil([&] { return window()->size() == c.given; }))
            << c.asked.width() << "x" << c.asked.height() << " gave " << window()->width() << "x" << window()->height();
    }
}

TEST_F(ShellTest, CtrlWMinimisesTheWindowOnlyWithControlAlone)
{
    ASSERT_TRUE(windowInFront());
    QTest::keyClick(window(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(window(), Qt::Key_W, Qt::ControlModifier | Qt::AltModifier);
    spin(50);
    EXPECT_FALSE(window()->isMinimized());
    QTest::keyClick(window(), Qt::Key_W, Qt::ControlModifier | Qt::KeypadModifier);
    ASSERT_TRUE(spinUntil([&] { return window()->isMinimized(); }));
}

TEST_F(ShellTest, EscapeCollapsesEditorsStopsWorkAndIsSwallowed)
{
    ASSERT_TRUE(windowInFront());
    auto *field = new KeyRecorder(window());
    field->setFocusPolicy(Qt::StrongFocus);
    field->show();
    field->setFocus();
    ASSERT_TRUE(spinUntil([&] { return field->hasFocus(); }));
    QSignalSpy collapsed(&app->model().watcherList(), &WatcherListController::collapseEditorsRequested);
    const quint64 generation = app->model().conversation().chatGeneration();

    QTest::keyClick(field, Qt::Key_A);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(field->keys, QList<int>{Qt::Key_A}); // other keys pass, Escape does not
    EXPECT_EQ(collapsed.count(), 1);
    EXPECT_EQ(app->model().conversation().chatGeneration(), generation + 1);
}

TEST(SingleInstanceTest, ASecondLaunchLeavesAndTheFirstKeepsRunning)
{
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    ASSERT_NE(bus, nullptr);
    ASSERT_FALSE(bus->isServiceRegistered(QString::fromLatin1(SingleInstance::serviceName)));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HKW_API_BASE_URL"), QStringLiteral("http://127.0.0.1:9"));
    environment.remove(QStringLiteral("HKW_DEV_USER_SUB"));
    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(HKW_HARKWELL_PATH), {});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(spinUntil([&] { return bus->isServiceRegistered(QString::fromLatin1(SingleInstance::serviceName)).value(); }, 15000));

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(HKW_HARKWELL_PATH), {});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    first.waitForFinished(5000);
}
