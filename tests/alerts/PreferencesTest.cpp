#include "alerts/OutputRoute.h"
#include "alerts/Preferences.h"
#include "platform/UserDefaults.h"
#include "support/Language.h"

#include <QSignalSpy>
#include <QThread>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace {

class PreferencesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        reopen();
    }
    void TearDown() override { UserDefaults::setStandard(nullptr); }
    // A fresh settings object on the same file, as after a restart.
    FileDefaults &reopen()
    {
        auto defaults = std::make_shared<FileDefaults>(dir.filePath("Pealmark.ini"));
        current = defaults.get();
        UserDefaults::setStandard(defaults);
        return *defaults;
    }
    QTemporaryDir dir;
    FileDefaults *current = nullptr;
};

} // namespace

TEST_F(PreferencesTest, FirstStartMovesToCapsule)
{
    Preferences prefs;
    EXPECT_EQ(prefs.backing(), StripeBacking::capsule);
    EXPECT_DOUBLE_EQ(prefs.speakerLevel(), 1);
    EXPECT_DOUBLE_EQ(prefs.headphoneLevel(), 1);
    current->sync();
    FileDefaults &again = reopen();
    EXPECT_EQ(again.string("hkw.stripeBacking"), "capsule");
    EXPECT_EQ(again.boolean("hkw.capsuleDefaultV2"), true);
    EXPECT_FALSE(again.contains("hkw.alertLevel.speakers"));
}

TEST_F(PreferencesTest, MigrationRunsOnce)
{
    struct Case
    {
        const char *stored;
        StripeBacking expected;
    };
    for (const Case &c : {Case{"solid", StripeBacking::capsule}, Case{"glass", StripeBacking::glass},
                          Case{"bogus", StripeBacking::capsule}}) {
        SCOPED_TRACE(c.stored);
        reopen().remove("hkw.capsuleDefaultV2");
        current->setValue("hkw.stripeBacking", QString::fromLatin1(c.stored));
        current->sync();
        reopen();
        EXPECT_EQ(Preferences().backing(), c.expected);
        EXPECT_EQ(current->boolean("hkw.capsuleDefaultV2"), true);
    }

    // After the migration a chosen solid backing survives restarts.
    {
        Preferences prefs;
        prefs.setBacking(StripeBacking::solid);
        prefs.setSpeakerLevel(0.25);
        prefs.setHeadphoneLevel(0.5);
        current->sync();
    }
    reopen();
    Preferences restarted;
    EXPECT_EQ(restarted.backing(), StripeBacking::solid);
    EXPECT_DOUBLE_EQ(restarted.speakerLevel(), 0.25);
    EXPECT_DOUBLE_EQ(restarted.headphoneLevel(), 0.5);

    // An unknown stored string reads as capsule and is left as it is.
    current->setValue("hkw.stripeBacking", QStringLiteral("neon"));
    EXPECT_EQ(Preferences().backing(), StripeBacking::capsule);
    EXPECT_EQ(current->string("hkw.stripeBacking"), "neon");
}

TEST_F(PreferencesTest, WritesAlwaysNotifiesOnChange)
{
    Preferences prefs;
    QSignalSpy backingSpy(&prefs, &Preferences::backingChanged);
    QSignalSpy levelSpy(&prefs, &Preferences::speakerLevelChanged);
    current->remove("hkw.stripeBacking");
    prefs.setBacking(StripeBacking::capsule); // same value: stored, not announced
    EXPECT_EQ(current->string("hkw.stripeBacking"), "capsule");
    EXPECT_EQ(backingSpy.count(), 0);
    prefs.setBacking(StripeBacking::glass);
    EXPECT_EQ(backingSpy.count(), 1);
    prefs.setSpeakerLevel(1);
    EXPECT_EQ(levelSpy.count(), 0);
    EXPECT_TRUE(current->contains("hkw.alertLevel.speakers"));
    prefs.setSpeakerLevel(std::nan(""));
    prefs.setSpeakerLevel(std::nan(""));
    EXPECT_EQ(levelSpy.count(), 2);
}

TEST_F(PreferencesTest, LoudnessShares)
{
    const QString key = QStringLiteral("hkw.alertLevel.speakers");
    struct Case
    {
        QVariant stored;
        double expected;
    };
    for (const Case &c : {Case{1.7, 1}, Case{-0.2, 0}, Case{0.4, 0.4}, Case{QStringLiteral("loud"), 0},
                          Case{std::nan(""), 0}}) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        current->setValue(key, c.stored);
        EXPECT_DOUBLE_EQ(AlertLoudness::level(key), c.expected);
        // The same after a restart, read back from the file.
        current->sync();
        reopen();
        EXPECT_DOUBLE_EQ(AlertLoudness::level(key), c.expected);
    }
    current->remove(key);
    EXPECT_DOUBLE_EQ(AlertLoudness::level(key), 1);
}

TEST_F(PreferencesTest, CurrentShareFollowsRoute)
{
    current->setValue("hkw.alertLevel.speakers", 0.3);
    current->setValue("hkw.alertLevel.headphones", 0.6);
    auto probe = std::make_shared<FixedOutputRouteProbe>();
    OutputRouteProbe::setSystem(probe);
    EXPECT_DOUBLE_EQ(AlertLoudness::currentLevel(), 0.3);
    probe->setDefaultSink(AudioSinkInfo{"bluez_sink.00_11", "Buds", "bluetooth", "", {}});
    EXPECT_DOUBLE_EQ(AlertLoudness::currentLevel(), 0.6);
    OutputRouteProbe::setSystem(nullptr);
}

TEST(OutputRoute, Rules)
{
    using Kind = AudioSinkInfo::PortKind;
    struct Case
    {
        const char *what;
        std::optional<AudioSinkInfo> sink;
        bool headphones;
    };
    const Case cases[] = {
        {"no output", std::nullopt, false},
        {"bluetooth bus", AudioSinkInfo{"bluez_output.AA.1", "Speaker Box", "bluetooth", "", Kind::unknown}, true},
        {"bluetooth by name", AudioSinkInfo{"bluez_sink.AA", "Box", "", "", Kind::unknown}, true},
        {"jack headphones", AudioSinkInfo{"alsa_output.pci", "Built-in Audio", "pci", "analog-output-headphones", Kind::headphones}, true},
        {"headset port", AudioSinkInfo{"alsa_output.pci", "Built-in Audio", "pci", "analog-output-headset", Kind::headset}, true},
        {"built-in speakers", AudioSinkInfo{"alsa_output.pci", "Built-in Audio", "pci", "analog-output-speaker", Kind::speaker}, false},
        {"usb headset by name", AudioSinkInfo{"alsa_output.usb", "Logi USB HeadSet", "usb", "", Kind::unknown}, true},
        {"portuguese name", AudioSinkInfo{"alsa_output.usb", "Fone de ouvido", "usb", "", Kind::unknown}, true},
        {"airpods", AudioSinkInfo{"x", "AirPods Pro", "", "", Kind::other}, true},
        {"earbuds", AudioSinkInfo{"x", "Galaxy Earbuds", "", "", Kind::other}, true},
        {"display audio", AudioSinkInfo{"alsa_output.hdmi", "HDMI / DisplayPort", "pci", "hdmi-output-0", Kind::other}, false},
        {"null sink", AudioSinkInfo{"hkw_null", "hkw_null", "", "", Kind::unknown}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(OutputRoute::headphones(c.sink), c.headphones);
    }
}

TEST(OutputRoute, SoundServerProbeSeesTheSessionSink)
{
    // Inside the test session the default output is the null sink "hkw_null": speakers.
    if (qEnvironmentVariableIsEmpty("HKW_IN_SESSION"))
        GTEST_SKIP() << "needs the test session's sound server";
    std::optional<AudioSinkInfo> sink;
    for (int i = 0; i < 100 && !sink; ++i) {
        sink = OutputRouteProbe::system().defaultSink();
        if (!sink)
            QThread::msleep(20);
    }
    ASSERT_TRUE(sink);
    EXPECT_EQ(sink->name, "hkw_null");
    EXPECT_FALSE(OutputRoute::headphones());
}

TEST(StripeBacking, TextsAndRawValues)
{
    EXPECT_EQ(rawValue(StripeBacking::glass), "glass");
    EXPECT_EQ(fromRaw<StripeBacking>(QStringLiteral("solid")), StripeBacking::solid);
    EXPECT_EQ(allCases<StripeBacking>().size(), 3);
    EXPECT_EQ(detail(StripeBacking::solid),
              expected("Cobre a barra enquanto o alerta aparece", "Covers the bar while the alert is up"));
}
