#include "alerts/OverlayController.h"
#include "alerts/SoundPlayer.h"
#include "alerts/StripeView.h"
#include "alerts/StripeWindow.h"
#include "platform/Clock.h"
#include "platform/OutputRouteProbe.h"
#include "platform/UserDefaults.h"
#include "support/Coro.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <cstring>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

// Band windows on a real X display with two screens, clicked with real (XTest) input.

namespace {

xcb_connection_t *connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_window_t rootOf(int screenNumber)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection()));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    return it.data->root;
}

// A real button click at a point of one screen.
void clickAt(int screenNumber, QPoint point)
{
    xcb_connection_t *c = connection();
    // The pointer moves to the screen first (a warp crosses screens), then XTest moves and clicks.
    xcb_warp_pointer(c, XCB_NONE, rootOf(screenNumber), 0, 0, 0, 0, int16_t(point.x()), int16_t(point.y()));
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, rootOf(screenNumber), int16_t(point.x()),
                        int16_t(point.y()), 0);
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c);
}

struct NativeState
{
    bool overrideRedirect = false;
    bool viewable = false;
    xcb_window_t root = 0;
};

NativeState nativeState(QWidget *window)
{
    NativeState state;
    xcb_connection_t *c = connection();
    const auto id = xcb_window_t(window->winId());
    if (auto *attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr)) {
        state.overrideRedirect = attributes->override_redirect;
        state.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
    }
    if (auto *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr)) {
        state.root = geometry->root;
        free(geometry);
    }
    return state;
}

// A plain window under the band that counts the clicks reaching it.
class Catcher : public QWidget
{
public:
    int clicks = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++clicks; }
};

class OverlayWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << "the display has two screens";
        UserDefaults::setStandard(std::make_shared<MemoryDefaults>());
        OutputRouteProbe::setSystem(std::make_shared<FixedOutputRouteProbe>());
        overlay = std::make_unique<OverlayController>(Clock::system());
        overlay->setBacking(StripeBacking::solid);
        overlay->onTelemetry = [this](const Alert &a, const QString &stage) { stages.append(a.id + ":" + stage); };
        for (int i = 0; i < 2; ++i) {
            auto catcher = std::make_unique<Catcher>();
            catcher->setScreen(QGuiApplication::screens().at(i));
            catcher->setGeometry(0, 0, 600, 300);
            catcher->show();
            ASSERT_TRUE(spinUntil([&] { return catcher->windowHandle() && catcher->windowHandle()->isExposed(); }));
            ASSERT_EQ(nativeState(catcher.get()).root, rootOf(i));
            catchers.push_back(std::move(catcher));
        }
    }
    void TearDown() override
    {
        overlay.reset();
        catchers.clear();
        OutputRouteProbe::setSystem(nullptr);
        UserDefaults::setStandard(nullptr);
    }

    static Alert alert(const QString &id, qint64 durationMs)
    {
        Alert a;
        a.id = id;
        a.ruleId = QStringLiteral("rule-") + id;
        a.title = QStringLiteral("Loja");
        a.body = QStringLiteral("Venda de R$ 10,00");
        a.soundKey = SoundKey::woodTick;
        a.durationMs = durationMs;
        return a;
    }

    bool bandsShown()
    {
        return spinUntil([&] {
            if (overlay->windows().size() != 2)
                return false;
            for (StripeWindow *w : overlay->windows()) {
                if (!w->windowHandle() || !w->windowHandle()->isExposed())
                    return false;
            }
            return true;
        });
    }

    std::unique_ptr<OverlayController> overlay;
    std::vector<std::unique_ptr<Catcher>> catchers;
    QStringList stages;
};

} // namespace

TEST_F(OverlayWindows, OneBandPerScreenOverEverything)
{
    overlay->setBacking(StripeBacking::glass);
    overlay->show(alert("a", 5000));
    ASSERT_TRUE(bandsShown());
    for (int i = 0; i < 2; ++i) {
        StripeWindow *window = overlay->windows().at(i);
        QScreen *screen = QGuiApplication::screens().at(i);
        EXPECT_EQ(window->screen(), screen);
        EXPECT_EQ(window->geometry(), QRect(screen->geometry().topLeft(), QSize(screen->geometry().width(), 26)));
        const NativeState state = nativeState(window);
        EXPECT_TRUE(state.overrideRedirect);
        EXPECT_TRUE(state.viewable);
        EXPECT_EQ(state.root, rootOf(i));
        EXPECT_EQ(window->view()->alert().id, "a");
        // No compositor on this display: glass would be drawn solid, and the band never takes focus.
        EXPECT_FALSE(StripeWindow::compositing());
        EXPECT_EQ(window->view()->renderer().backing(), StripeBacking::solid);
        EXPECT_FALSE(window->isActiveWindow());
    }
    EXPECT_TRUE(stages.contains("a:visual_presented"));
}

TEST_F(OverlayWindows, CapsuleIsCutOutWithoutACompositor)
{
    overlay->setBacking(StripeBacking::capsule);
    overlay->show(alert("c", 5000));
    ASSERT_TRUE(bandsShown());
    for (StripeWindow *window : overlay->windows()) {
        const QRect island = window->mask().boundingRect();
        EXPECT_FALSE(island.isEmpty());
        EXPECT_LT(island.width(), window->width() / 2);
        EXPECT_NEAR(island.center().x(), window->width() / 2, 2);
    }
    // Outside the island a click reaches the window below.
    clickAt(0, QPoint(5, 5));
    EXPECT_TRUE(spinUntil([&] { return catchers[0]->clicks == 1; }, 3000));
}

TEST_F(OverlayWindows, BandCoversTheTopPanel)
{
    // A panel 32 pixels high, as the desktop announces it in the work area.
    xcb_connection_t *c = connection();
    auto atom = [c](const char *name) {
        auto *reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = reply->atom;
        free(reply);
        return a;
    };
    const xcb_atom_t workArea = atom("_NET_WORKAREA");
    const uint32_t area[4] = {0, 32, 1280, 768};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, rootOf(0), atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 32, 1, &workArea);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, rootOf(0), workArea, XCB_ATOM_CARDINAL, 32, 4, area);
    xcb_flush(c);
    QScreen *first = QGuiApplication::screens().at(0);
    if (!spinUntil([&] { return first->availableGeometry().top() == 32; }, 2000)) {
        xcb_delete_property(c, rootOf(0), workArea);
        xcb_flush(c);
        GTEST_SKIP() << "Qt does not read the work area on this display";
    }
    overlay->show(alert("p", 5000));
    ASSERT_TRUE(bandsShown());
    EXPECT_EQ(overlay->windows().at(0)->height(), 32);
    EXPECT_EQ(overlay->windows().at(1)->height(), 26);
    xcb_delete_property(c, rootOf(0), workArea);
    xcb_flush(c);
}

TEST_F(OverlayWindows, ClickPassesThroughANormalBand)
{
    overlay->show(alert("n", 20000));
    ASSERT_TRUE(bandsShown());
    for (int screen = 0; screen < 2; ++screen) {
        clickAt(screen, QPoint(300, 10));
        EXPECT_TRUE(spinUntil([&] { return catchers[size_t(screen)]->clicks == 1; }, 3000)) << "screen " << screen;
    }
    EXPECT_EQ(overlay->windows().size(), 2);
}

// Band windows outlive their band: taken off screen, kept, and shown again for the next band.
TEST_F(OverlayWindows, BandWindowsAreKeptForTheNextBand)
{
    overlay->prepare();
    Alert first = alert("one", 20000);
    first.soundMuted = true;
    overlay->show(first);
    ASSERT_TRUE(bandsShown());
    const QList<QPointer<StripeWindow>> kept{overlay->windows().at(0), overlay->windows().at(1)};
    overlay->clear();
    spin(100);
    EXPECT_TRUE(overlay->windows().isEmpty());
    for (const QPointer<StripeWindow> &window : kept) {
        ASSERT_TRUE(window);
        EXPECT_FALSE(window->isVisible());
    }
    Alert second = alert("two", 20000);
    second.soundMuted = true;
    overlay->show(second);
    ASSERT_TRUE(bandsShown());
    EXPECT_EQ(overlay->windows().at(0), kept.at(0).data());
    EXPECT_EQ(overlay->windows().at(1), kept.at(1).data());
    EXPECT_EQ(overlay->windows().at(0)->view()->alert().id, QStringLiteral("two"));
}

TEST_F(OverlayWindows, ClickDismissesAnAlarm)
{
    Alert alarm = alert("al", 20000);
    alarm.alarm = true;
    alarm.soundKey = SoundKey::cash;
    overlay->show(alarm);
    ASSERT_TRUE(bandsShown());
    ASSERT_TRUE(overlay->ringing());
    // A click on the band of the second screen ends it on both.
    clickAt(1, QPoint(300, 10));
    EXPECT_TRUE(spinUntil([&] { return overlay->windows().isEmpty(); }, 3000));
    EXPECT_FALSE(overlay->ringing());
    EXPECT_EQ(catchers[1]->clicks, 0);
    // Below the band the click reaches the window under it.
    clickAt(1, QPoint(300, 100));
    EXPECT_TRUE(spinUntil([&] { return catchers[1]->clicks == 1; }, 3000));
}

TEST_F(OverlayWindows, ShownBandStartsTakingClicksWhenAnAlarmFollows)
{
    Alert first = alert("n", 20000);
    first.soundMuted = true;
    first.volume = 0;
    overlay->show(first);
    ASSERT_TRUE(bandsShown());
    StripeWindow *reused = overlay->windows().first();
    Alert alarm = alert("al", 20000);
    alarm.alarm = true;
    alarm.soundKey = SoundKey::cash;
    overlay->show(alarm);
    overlay->dismiss("rule-n"); // the alarm's turn begins in the same windows
    ASSERT_TRUE(spinUntil([&] { return overlay->ringing().has_value(); }, 3000));
    ASSERT_EQ(overlay->windows().first(), reused);
    clickAt(0, QPoint(300, 10));
    EXPECT_TRUE(spinUntil([&] { return overlay->windows().isEmpty(); }, 3000));
    EXPECT_EQ(catchers[0]->clicks, 0);
}

TEST_F(OverlayWindows, NormalBandOverAnAlarmLetsClicksThrough)
{
    Alert alarm = alert("al", 20000);
    alarm.alarm = true;
    alarm.soundMuted = true; // its band stays, it does not ring
    overlay->show(alarm);
    ASSERT_TRUE(bandsShown());
    overlay->show(alert("n", 20000));
    // The alarm's turn lasts 1.5 s; then the normal band is drawn in the same windows.
    ASSERT_TRUE(spinUntil([&] { return !overlay->windows().isEmpty() && overlay->windows().first()->view()->alert().id == "n"; }, 4000));
    EXPECT_FALSE(overlay->windows().first()->takesClicks());
    clickAt(0, QPoint(300, 10));
    EXPECT_TRUE(spinUntil([&] { return catchers[0]->clicks == 1; }, 3000));
    EXPECT_EQ(overlay->presentations().visible.size(), 2);
}

TEST_F(OverlayWindows, NormalBandGoesAtItsExpiry)
{
    Alert shortOne = alert("s", 400);
    shortOne.soundMuted = true;
    overlay->show(shortOne);
    ASSERT_TRUE(bandsShown());
    EXPECT_TRUE(spinUntil([&] { return overlay->windows().isEmpty(); }, 3000));
    EXPECT_FALSE(overlay->presentations().current);
    EXPECT_EQ(stages, (QStringList{"s:muted", "s:visual_presented"}));
}

TEST_F(OverlayWindows, EveryStageIsReported)
{
    Alert fallback = alert("f", 300);
    fallback.soundKey = SoundKey::bubble;
    fallback.audioAssetId = QStringLiteral("no_such_asset");
    overlay->show(fallback);
    Alert muted = alert("m", 300);
    muted.volume = 0;
    overlay->show(muted);
    EXPECT_TRUE(spinUntil([&] { return stages.contains("m:visual_presented"); }, 5000));

    // A player without any sound: the start fails, the band still shows.
    QTemporaryDir empty;
    OverlayController silent(Clock::system(), std::make_unique<SoundPlayer>(empty.path(), empty.path()));
    silent.onTelemetry = overlay->onTelemetry;
    silent.show(alert("x", 300));
    EXPECT_TRUE(spinUntil([&] { return silent.windows().isEmpty(); }, 3000));

    EXPECT_EQ(stages, (QStringList{"f:audio_fallback", "f:audio_started", "f:visual_presented", "m:muted",
                                   "m:visual_presented", "x:audio_failed", "x:visual_presented"}));
}
