// The output route across a restart of the session's sound server.
#include "alerts/OutputRoute.h"
#include "platform/OutputRouteProbe.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>

namespace {

bool waitFor(const std::function<bool()> &done, int seconds)
{
    QDeadlineTimer deadline(seconds * 1000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

QString defaultSinkName()
{
    const auto sink = OutputRouteProbe::system().defaultSink();
    return sink ? sink->name : QString();
}

int run(const QString &program, const QStringList &arguments)
{
    return QProcess::execute(program, arguments);
}

TEST(SoundServerRestart, TheProbeFindsTheServerAgainAndSeesHeadphones)
{
    if (qEnvironmentVariableIsEmpty("HKW_IN_SESSION"))
        GTEST_SKIP() << "restarts the test session's own sound server";
    ASSERT_TRUE(waitFor([] { return defaultSinkName() == QStringLiteral("hkw_null"); }, 10));

    ASSERT_EQ(run(QStringLiteral("pulseaudio"), {QStringLiteral("--kill")}), 0);
    ASSERT_TRUE(waitFor([] { return !OutputRouteProbe::system().defaultSink(); }, 10));

    // The same server as the session's, with a pair of wireless headphones beside the null sink.
    ASSERT_EQ(run(QStringLiteral("pulseaudio"),
                  {QStringLiteral("--daemonize=yes"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
                   QStringLiteral("--load=module-null-sink sink_name=hkw_null sink_properties=device.description=hkw_null"),
                   QStringLiteral("--load=module-native-protocol-unix"),
                   QStringLiteral("--load=module-null-sink sink_name=hkw_phones sink_properties='device.bus=bluetooth device.description=Headphones'")}),
              0);
    ASSERT_TRUE(waitFor([] { return run(QStringLiteral("pactl"), {QStringLiteral("info")}) == 0; }, 10));
    ASSERT_EQ(run(QStringLiteral("pactl"), {QStringLiteral("set-default-sink"), QStringLiteral("hkw_phones")}), 0);

    // Reconnected (at most 30 s after the last failed attempt), the probe reads the new default.
    EXPECT_TRUE(waitFor([] { return defaultSinkName() == QStringLiteral("hkw_phones"); }, 60)) << defaultSinkName().toStdString();
    EXPECT_TRUE(OutputRoute::headphones());

    // Back to the session's own default for the tests that follow.
    ASSERT_EQ(run(QStringLiteral("pactl"), {QStringLiteral("set-default-sink"), QStringLiteral("hkw_null")}), 0);
    EXPECT_TRUE(waitFor([] { return defaultSinkName() == QStringLiteral("hkw_null"); }, 10));
    EXPECT_FALSE(OutputRoute::headphones());
}

} // namespace
