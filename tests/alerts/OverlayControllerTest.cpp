#include "SoundFiles.h"
#include "alerts/AlertPresentation.h"
#include "alerts/OutputRoute.h"
#include "alerts/OverlayController.h"
#include "alerts/SoundLibrary.h"
#include "alerts/SoundPlayer.h"
#include "alerts/StripeView.h"
#include "alerts/StripeWindow.h"
#include "alerts/BandTicker.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "support/Coro.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A quiet tone of an exact length, as a 16-bit mono WAV file.
void writeTone(const QString &path, double seconds)
{
    const int rate = 8000;
    const quint32 frames = quint32(seconds * rate);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + frames * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(frames * 2);
    for (quint32 i = 0; i < frames; ++i)
        out << qint16(2000 * std::sin(2 * M_PI * 440 * i / rate));
}

struct Stage
{
    QString alert;
    QString stage;
    bool operator==(const Stage &) const = default;
};

void PrintTo(const Stage &s, std::ostream *os)
{
    *os << s.alert.toStdString() << ":" << s.stage.toStdString();
}

class OverlayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        defaults = std::make_shared<MemoryDefaults>();
        UserDefaults::setStandard(defaults);
        OutputRouteProbe::setSystem(std::make_shared<FixedOutputRouteProbe>());
        // Built-in sounds of known lengths: cash 0.4 s, soft chime 2 s, bubble 1 s; no wood tick.
        writeTone(dir.filePath("cash.wav"), 0.4);
        writeTone(dir.filePath("soft_chime.wav"), 2.0);
        writeTone(dir.filePath("bubble.wav"), 1.0);
        overlay = std::make_unique<OverlayController>(
            clock, std::make_unique<SoundPlayer>(dir.path(), dir.filePath("no-user-sounds")));
        overlay->setBacking(StripeBacking::solid);
        overlay->onTelemetry = [this](const Alert &a, const QString &stage) { stages.append({a.id, stage}); };
    }
    void TearDown() override
    {
        overlay.reset();
        OutputRouteProbe::setSystem(nullptr);
        UserDefaults::setStandard(nullptr);
    }

    static Alert alert(const QString &id, std::optional<QString> rule, SoundKey sound, qint64 durationMs)
    {
        Alert a;
        a.id = id;
        a.ruleId = std::move(rule);
        a.title = QStringLiteral("Title ") + id;
        a.body = QStringLiteral("Body");
        a.soundKey = sound;
        a.durationMs = durationMs;
        return a;
    }

    QString drawn() const
    {
        if (overlay->windows().isEmpty() || !overlay->windows().first()->view())
            return {};
        return overlay->windows().first()->view()->alert().id;
    }

    QStringList visible() const
    {
        QStringList out;
        for (const auto &e : overlay->presentations().visible)
            out.append(e.element.id);
        return out;
    }

    void click()
    {
        ASSERT_FALSE(overlay->windows().isEmpty());
        StripeWindow *window = overlay->windows().first();
        ASSERT_TRUE(window->takesClicks());
        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(10, 5));
        spin(20);
    }

    QTemporaryDir dir;
    std::shared_ptr<MemoryDefaults> defaults;
    ManualClock clock;
    std::unique_ptr<OverlayController> overlay;
    QList<Stage> stages;
};

} // namespace

TEST_F(OverlayTest, TurnsArePacedAndBandsReplaced)
{
    overlay->show(alert("a", "r1", SoundKey::softChime, 6000));
    EXPECT_EQ(stages, (QList<Stage>{{"a", "audio_started"}, {"a", "visual_presented"}}));
    EXPECT_EQ(overlay->windows().size(), QGuiApplication::screens().size());
    EXPECT_EQ(drawn(), "a");
    EXPECT_TRUE(overlay->ticker().isRunning());
    EXPECT_DOUBLE_EQ(*overlay->soundEndsAt(), clock.uptime() + 2.0);
    // The band covers the top of the screen, 26 points high when no panel says otherwise.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(overlay->windows().first()->geometry(), QRect(screen.left(), screen.top(), screen.width(), 26));

    overlay->show(alert("b", "r2", SoundKey::bubble, 3000));
    EXPECT_EQ(overlay->presentations().pending.size(), 1);
    clock.advance(5.9);
    EXPECT_EQ(drawn(), "a");
    clock.advance(0.2);
    EXPECT_EQ(overlay->presentations().current->id, "b");
    EXPECT_EQ(visible(), QStringList{"b"});
    EXPECT_EQ(drawn(), "b");
    clock.advance(3.1);
    EXPECT_TRUE(overlay->windows().isEmpty());
    EXPECT_FALSE(overlay->presentations().current);
    EXPECT_FALSE(overlay->ticker().isRunning());
}

TEST_F(OverlayTest, StickyBandReturnsWhenTheNextExpires)
{
    overlay->show(alert("s", "r1", SoundKey::bubble, 0)); // until dismissed: a turn of its sound, 1 s
    overlay->show(alert("b", "r2", SoundKey::bubble, 3000));
    clock.advance(1.05);
    EXPECT_EQ(visible(), (QStringList{"s", "b"}));
    EXPECT_EQ(drawn(), "b");
    EXPECT_FALSE(overlay->windows().first()->takesClicks());
    clock.advance(3.0);
    EXPECT_EQ(visible(), QStringList{"s"});
    EXPECT_EQ(drawn(), "s");
    // A band that stays until dismissed goes when clicked.
    click();
    EXPECT_TRUE(overlay->windows().isEmpty());
    EXPECT_TRUE(overlay->presentations().visible.isEmpty());
}

TEST_F(OverlayTest, MutedAlertKeepsItsVisualLength)
{
    Alert muted = alert("m", "r1", SoundKey::softChime, 6000);
    muted.soundMuted = true;
    overlay->show(muted);
    EXPECT_EQ(stages, (QList<Stage>{{"m", "muted"}, {"m", "visual_presented"}}));
    EXPECT_DOUBLE_EQ(*overlay->soundEndsAt(), clock.uptime());
    EXPECT_DOUBLE_EQ(*overlay->presentations().visible.first().expiresAt, clock.now() + 6);
    clock.advance(5.99);
    EXPECT_TRUE(overlay->presentations().current);
    clock.advance(0.02);
    EXPECT_FALSE(overlay->presentations().current);
    EXPECT_TRUE(overlay->windows().isEmpty());

    // Volume exactly 0 is muted too.
    Alert silent = alert("z", "r1", SoundKey::softChime, 1000);
    silent.volume = -0.0;
    overlay->show(silent);
    EXPECT_EQ(stages.at(2), (Stage{"z", "muted"}));
}

TEST_F(OverlayTest, AlertWithoutBandDoesNotClaimAnOlderOne)
{
    overlay->show(alert("a", "r1", SoundKey::bubble, 0)); // sticky band, 1 s turn
    Alert hidden = alert("h", "r2", SoundKey::softChime, 6000);
    hidden.showsOnScreen = false;
    overlay->show(hidden);
    stages.clear();
    clock.advance(1.01);
    ASSERT_EQ(overlay->presentations().current->id, "h");
    // The earlier band is still on screen, but this alert showed none of its own.
    EXPECT_EQ(stages, (QList<Stage>{{"h", "audio_started"}}));
    EXPECT_EQ(drawn(), "a");
    clock.advance(1.98);
    EXPECT_TRUE(overlay->presentations().current);
    clock.advance(0.03);
    EXPECT_FALSE(overlay->presentations().current);
}

TEST_F(OverlayTest, AlarmRingsUntilClicked)
{
    Alert alarm = alert("al", "r1", SoundKey::cash, 6000); // 0.4 s sound
    alarm.alarm = true;
    const double start = clock.uptime();
    overlay->show(alarm);
    EXPECT_EQ(stages, (QList<Stage>{{"al", "audio_started"}, {"al", "visual_presented"}}));
    ASSERT_TRUE(overlay->ringing());
    const double firstStart = overlay->presentations().visible.last().startedAt;
    // Turns of 1.5 s; after each, with nothing waiting, it rings again without new stages.
    clock.advance(1.51);
    EXPECT_EQ(overlay->presentations().current->id, "al");
    EXPECT_GT(overlay->presentations().visible.last().startedAt, firstStart);
    EXPECT_EQ(visible(), QStringList{"al"});
    clock.advance(1.5);
    EXPECT_EQ(stages.size(), 2);
    // The third ring started 3 s in.
    EXPECT_NEAR(*overlay->soundEndsAt(), start + 3.0 + 0.4, 1e-9);

    // Another alert gets its turn first; the alarm rings again after it.
    overlay->show(alert("n", "r2", SoundKey::bubble, 2000));
    clock.advance(1.5);
    EXPECT_EQ(overlay->presentations().current->id, "n");
    EXPECT_EQ(visible(), (QStringList{"al", "n"}));
    clock.advance(2.01);
    EXPECT_EQ(overlay->presentations().current->id, "al");

    click();
    EXPECT_FALSE(overlay->ringing());
    EXPECT_FALSE(overlay->presentations().current);
    EXPECT_TRUE(overlay->windows().isEmpty());
    clock.advance(5);
    EXPECT_TRUE(overlay->windows().isEmpty());
}

TEST_F(OverlayTest, MutedAlarmStaysAndIsClickable)
{
    Alert alarm = alert("al", "r1", SoundKey::cash, 6000);
    alarm.alarm = true;
    alarm.soundMuted = true;
    overlay->show(alarm);
    EXPECT_FALSE(overlay->ringing());
    clock.advance(1.51);
    EXPECT_FALSE(overlay->presentations().current);
    EXPECT_EQ(visible(), QStringList{"al"});
    clock.advance(30);
    EXPECT_EQ(drawn(), "al");
    click();
    EXPECT_TRUE(overlay->windows().isEmpty());
}

TEST_F(OverlayTest, SecondAlarmLeavesTheFirstClickable)
{
    Alert first = alert("a1", "r1", SoundKey::cash, 6000);
    first.alarm = true;
    Alert second = alert("a2", "r2", SoundKey::cash, 6000);
    second.alarm = true;
    overlay->show(first);
    overlay->show(second);
    clock.advance(1.51);
    EXPECT_EQ(overlay->ringing()->id, "a2");
    EXPECT_EQ(visible(), (QStringList{"a1", "a2"}));
    click(); // dismisses the second
    EXPECT_EQ(visible(), QStringList{"a1"});
    EXPECT_EQ(drawn(), "a1");
    click(); // and the first, though it no longer rings
    EXPECT_TRUE(overlay->windows().isEmpty());
    EXPECT_TRUE(overlay->presentations().visible.isEmpty());
}

TEST_F(OverlayTest, DismissKeepsARingingAlarmGoing)
{
    Alert alarm = alert("al", "r1", SoundKey::cash, 6000);
    alarm.alarm = true;
    overlay->show(alarm);
    overlay->show(alert("q", "r3", SoundKey::bubble, 6000));
    overlay->show(alert("n", "r2", SoundKey::bubble, 6000));
    // Only queued: removed without touching the current turn.
    overlay->dismiss("r3");
    EXPECT_EQ(overlay->presentations().current->id, "al");
    EXPECT_EQ(overlay->presentations().pending.size(), 1);
    clock.advance(1.51);
    ASSERT_EQ(overlay->presentations().current->id, "n");
    // Dismissing the current alert with nothing waiting offers the ringing alarm again.
    overlay->dismiss("r2");
    ASSERT_TRUE(overlay->presentations().current);
    EXPECT_EQ(overlay->presentations().current->id, "al");
    EXPECT_EQ(drawn(), "al");
    overlay->dismiss("r1");
    EXPECT_FALSE(overlay->ringing());
    EXPECT_FALSE(overlay->presentations().current);
    EXPECT_TRUE(overlay->windows().isEmpty());
}

TEST_F(OverlayTest, SoundFallbackAndFailure)
{
    Alert asset = alert("f", "r1", SoundKey::bubble, 1000);
    asset.audioAssetId = QStringLiteral("not_in_the_library");
    QList<std::optional<QString>> assets;
    overlay->onTelemetry = [&](const Alert &a, const QString &stage) {
        stages.append({a.id, stage});
        assets.append(a.audioAssetId);
    };
    overlay->show(asset);
    EXPECT_EQ(stages, (QList<Stage>{{"f", "audio_fallback"}, {"f", "audio_started"}, {"f", "visual_presented"}}));
    // Reported with the asset it asked for; the later stages name the sound that played.
    EXPECT_EQ(assets.at(0), "not_in_the_library");
    EXPECT_FALSE(assets.at(1));
    clock.advance(1.01);

    stages.clear();
    overlay->show(alert("x", "r2", SoundKey::woodTick, 3000)); // no such sound anywhere
    EXPECT_EQ(stages, (QList<Stage>{{"x", "audio_failed"}, {"x", "visual_presented"}}));
    EXPECT_DOUBLE_EQ(*overlay->soundEndsAt(), clock.uptime());
    clock.advance(2.99);
    EXPECT_TRUE(overlay->presentations().current);
    clock.advance(0.02);
    EXPECT_FALSE(overlay->presentations().current);
}

// A file whose header is sound but whose samples do not decode is found out only after the sound was
// asked for. It is not reported as started: the user's own file fails, a library file falls back to the
// built-in sound, and the turn lasts as long as the sound that really played.
TEST_F(OverlayTest, ASoundWhoseSamplesDoNotDecodeFailsOrFallsBack)
{
    const QString own = dir.filePath("own");
    QDir().mkpath(own);
    QTemporaryDir library;
    // Five seconds by their headers; the alerts' bands show for three.
    ASSERT_TRUE(soundfiles::writeTone(own + "/bubble.flac", 5.0));
    ASSERT_TRUE(soundfiles::breakSamples(own + "/bubble.flac"));
    ASSERT_TRUE(soundfiles::writeBrokenLibrary(library.path(), QStringLiteral("broken"), 5));
    SoundLibrary::setShared(std::make_shared<SoundLibrary>(library.path()));
    overlay = std::make_unique<OverlayController>(clock, std::make_unique<SoundPlayer>(dir.path(), own));
    QList<std::optional<QString>> assets;
    overlay->onTelemetry = [&](const Alert &a, const QString &stage) {
        stages.append({a.id, stage});
        assets.append(a.audioAssetId);
    };

    struct Case
    {
        const char *name;
        SoundKey key;
        std::optional<QString> asset;
        QList<Stage> stages;
        double soundSeconds;
    };
    const QList<Case> cases{
        {"the user's own file", SoundKey::bubble, std::nullopt, {{"a", "visual_presented"}, {"a", "audio_failed"}}, 0},
        {"a library file", SoundKey::cash, QStringLiteral("broken"),
         {{"a", "visual_presented"}, {"a", "audio_fallback"}, {"a", "audio_started"}}, 0.4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        stages.clear();
        assets.clear();
        Alert a = alert("a", "r1", c.key, 3000);
        a.audioAssetId = c.asset;
        overlay->show(a);
        ASSERT_TRUE(spinUntil([&] { return stages.size() == c.stages.size(); }));
        spin(20);
        EXPECT_EQ(stages, c.stages);
        // The stages after a fallback name the sound that played.
        EXPECT_FALSE(assets.last());
        EXPECT_DOUBLE_EQ(*overlay->soundEndsAt(), clock.uptime() + c.soundSeconds);
        clock.advance(3.01);
        EXPECT_FALSE(overlay->presentations().current) << "the turn lasts as long as the sound that played";
    }
    SoundLibrary::setShared(nullptr);
}

TEST_F(OverlayTest, CoalescedAlertsMerge)
{
    Alert a = alert("a", "r1", SoundKey::bubble, 2000);
    a.coalescing = QStringLiteral("k");
    Alert b = alert("b", "r1", SoundKey::bubble, 2000);
    b.coalescing = QStringLiteral("k");
    overlay->show(a);
    overlay->show(b);
    EXPECT_TRUE(overlay->presentations().pending.isEmpty());
}

namespace {

// The memory an alert holds while it waits for its turn: its own fields, their texts and colours.
qsizetype heldBytes(const Alert &a)
{
    const auto text = [](const std::optional<QString> &t) { return t ? t->size() * qsizetype(sizeof(QChar)) : 0; };
    qsizetype bytes = qsizetype(sizeof(Alert)) + text(a.id) + text(a.ruleId) + text(a.coalescing) + text(a.title)
        + text(a.body) + text(a.audioAssetId) + text(a.glyph);
    for (const QString &color : a.colors.value_or(QStringList()))
        bytes += qsizetype(sizeof(QString)) + text(color);
    return bytes;
}

} // namespace

// Thousands of alerts may wait for their turn at once: each holds a form of itself of a few kilobytes
// at most, whatever the server sent, drawn and heard as the alert itself.
TEST_F(OverlayTest, AWaitingAlertHoldsABoundedFormOfItself)
{
    const QString huge(300'000, QLatin1Char('x'));
    QStringList manyColours; // every other one parses
    for (int i = 0; i < 20'000; ++i)
        manyColours.append(i % 2 ? QStringLiteral("#%1").arg(i, 6, 16, QLatin1Char('0')) : huge.left(40));
    struct Case
    {
        const char *name;
        std::function<void(Alert &)> change;
        std::function<void(const Alert &sent, const Alert &held)> expect;
    };
    const auto drawnAlike = [](const Alert &sent, const Alert &held) { EXPECT_EQ(presentationOf(held), presentationOf(sent)); };
    const Case cases[] = {
        {"an ordinary alert is held as it is",
         [](Alert &a) { a.colors = QStringList{QStringLiteral("#112233"), QStringLiteral("#445566")}; a.audioAssetId = QStringLiteral("chime-1"); },
         [](const Alert &sent, const Alert &held) { EXPECT_EQ(held, sent); }},
        {"a long watcher identifier",
         [&](Alert &a) { a.ruleId = huge; },
         [&](const Alert &, const Alert &held) { EXPECT_EQ(held.ruleId, huge.left(Alert::maxIdLength)); }},
        {"a long sound identifier",
         [&](Alert &a) { a.audioAssetId = huge; },
         [&](const Alert &, const Alert &held) { EXPECT_EQ(held.audioAssetId, huge.left(Alert::maxIdLength)); }},
        {"colours that do not parse are not drawn",
         [&](Alert &a) { a.colors = QStringList{huge, QStringLiteral("  #ABC "), huge}; },
         drawnAlike},
        {"no colour parses: the level's colours",
         [&](Alert &a) { a.colors = QStringList{huge, huge}; },
         drawnAlike},
        {"thousands of colours: the first that parse",
         [&](Alert &a) { a.colors = manyColours; },
         [&](const Alert &sent, const Alert &held) {
             EXPECT_EQ(presentationOf(held).colors, presentationOf(sent).colors.mid(0, maxBandColors));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        overlay->clear();
        overlay->show(alert("current", "r1", SoundKey::bubble, 6000));
        Alert sent = alert("waiting", "r2", SoundKey::cash, 3000);
        c.change(sent);
        overlay->show(sent);
        ASSERT_EQ(overlay->presentations().pending.size(), 1);
        const Alert &held = overlay->presentations().pending.first();
        EXPECT_LE(heldBytes(held), 8 * 1024);
        c.expect(sent, held);
    }
}

TEST_F(OverlayTest, GlassFallsBackToSolidUnderReduceTransparency)
{
    overlay->setBacking(StripeBacking::glass);
    overlay->show(alert("g", "r1", SoundKey::bubble, 2000));
    EXPECT_EQ(overlay->windows().first()->view()->renderer().backing(), StripeBacking::glass);
    defaults->setValue("hkw.reduceTransparency", true);
    overlay->show(alert("g2", "r2", SoundKey::bubble, 2000));
    clock.advance(2.01);
    EXPECT_EQ(drawn(), "g2");
    EXPECT_EQ(overlay->windows().first()->view()->renderer().backing(), StripeBacking::solid);
}

TEST_F(OverlayTest, ClearTakesEverythingAway)
{
    Alert alarm = alert("al", "r1", SoundKey::cash, 6000);
    alarm.alarm = true;
    overlay->show(alarm);
    overlay->show(alert("n", "r2", SoundKey::bubble, 6000));
    overlay->clear();
    EXPECT_FALSE(overlay->ringing());
    EXPECT_FALSE(overlay->presentations().current);
    EXPECT_TRUE(overlay->presentations().pending.isEmpty());
    EXPECT_TRUE(overlay->windows().isEmpty());
    EXPECT_FALSE(overlay->soundEndsAt());
    clock.advance(10);
    EXPECT_FALSE(overlay->presentations().current);
    // Idle again: the next alert starts at once.
    overlay->show(alert("c", "r3", SoundKey::bubble, 1000));
    EXPECT_EQ(overlay->presentations().current->id, "c");
}

TEST_F(OverlayTest, LoudnessFollowsTheRoute)
{
    defaults->setValue("hkw.alertLevel.speakers", 0.0);
    // A zero share still starts the sound (silently); only the alert's own volume 0 mutes it.
    overlay->show(alert("v", "r1", SoundKey::bubble, 1000));
    EXPECT_EQ(stages.first(), (Stage{"v", "audio_started"}));
}

TEST(OverlayGeometry, Notch)
{
    EXPECT_EQ(OverlayController::notch(QRectF(0, 0, 660, 30), QRectF(852, 0, 660, 30)), (std::pair{660.0, 852.0}));
    EXPECT_FALSE(OverlayController::notch(QRectF(0, 0, 700, 30), QRectF(700, 0, 660, 30)));
    EXPECT_FALSE(OverlayController::notch(QRectF(0, 0, 800, 30), QRectF(700, 0, 660, 30)));
    EXPECT_FALSE(OverlayController::notch(std::nullopt, QRectF(700, 0, 660, 30)));
    EXPECT_FALSE(OverlayController::notch(QGuiApplication::primaryScreen()));
}
