#include "readers/NotificationBanners.h"
#include "support/Coro.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Banner = NotificationBanners::Banner;

// Banners fed by hand on a clock the test moves.
struct Banners : ::testing::Test
{
    Banners()
    {
        banners.now = [this] { return clock; };
    }
    Banner banner(const QString &id, const QString &app, const QString &title, const QString &body = {})
    {
        return Banner{id, app, title, {}, body, clock};
    }
    QList<OpenPage> ask(const QStringList &apps, const QStringList &hosts = {}, bool all = false)
    {
        return banners.pages(apps, hosts, {QStringLiteral("Chromium")}, all);
    }
    QDateTime clock = QDateTime(QDate(2026, 5, 1), QTime(9, 30, 5));
    NotificationBanners banners{false};
};

QVariantMap playing(const QString &title, const QVariant &track, const QVariant &position = {})
{
    QVariantMap info{{QStringLiteral("Player State"), QStringLiteral("Playing")}, {QStringLiteral("Name"), title},
                     {QStringLiteral("Artist"), QStringLiteral("The Band")}, {QStringLiteral("Album"), QStringLiteral("Record")}};
    if (track.isValid())
        info.insert(QStringLiteral("Track ID"), track);
    if (position.isValid())
        info.insert(QStringLiteral("Playback Position"), position);
    return info;
}

} // namespace

TEST(NotificationBannerTextTest, KeysFoldCaseAccentsAndPunctuation)
{
    EXPECT_EQ(NotificationBanners::appKey(QStringLiteral("  Mé-ssages\u200B ")), QStringLiteral("messages"));
    EXPECT_EQ(NotificationBanners::appKey(QStringLiteral("Harkwell")), QStringLiteral("harkwell"));
    EXPECT_EQ(NotificationBanners::clean(QStringLiteral("\u200E Hello \uFEFF")), QStringLiteral("Hello"));
}

TEST_F(Banners, AnApplicationsPageListsItsBannersNewestTwentyOldestFirst)
{
    QList<OpenPage> pages = ask({QStringLiteral("Mail App")});
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages.at(0).url.text(), QStringLiteral("notifications://app/mailapp"));
    EXPECT_EQ(pages.at(0).app, QStringLiteral("Mail App"));
    EXPECT_EQ(pages.at(0).captured, QStringLiteral("Notifications from Mail App shown on this computer, oldest first:"));

    QList<Banner> batch;
    for (int i = 1; i <= 25; ++i)
        batch.append(banner(QStringLiteral("b%1").arg(i), QStringLiteral("Super Mail App Pro"), QStringLiteral("Mail %1").arg(i),
                            QString(500, QLatin1Char('x'))));
    batch.append(banner(QStringLiteral("own"), QStringLiteral("Harkwell"), QStringLiteral("ours")));
    batch.append(banner(QStringLiteral("other"), QStringLiteral("Chat"), QStringLiteral("not asked for")));
    banners.take(batch);
    pages = ask({QStringLiteral("Mail App")});
    const QStringList lines = pages.at(0).captured->split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 21);
    EXPECT_EQ(lines.at(1), QStringLiteral("09:30:05 \u2014 Super Mail App Pro \u2014 Mail 6 \u2014 ") + QString(400, QLatin1Char('x')));
    EXPECT_TRUE(lines.at(20).contains(QStringLiteral("Mail 25")));

    // Everything, with our own banners left out, under the all-applications page.
    banners.take({banner(QStringLiteral("late"), QStringLiteral("Chat"), QStringLiteral("after"))});
    pages = ask({}, {}, true);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages.at(0).url.text(), QStringLiteral("notifications://all/apps"));
    EXPECT_EQ(pages.at(0).app, QStringLiteral("other apps"));
    EXPECT_FALSE(pages.at(0).captured->contains(QStringLiteral("ours")));
}

TEST_F(Banners, EachBannersLineSaysWhereItCameFromAndWhatItSays)
{
    ask({}, {}, true);
    banners.take({banner(QStringLiteral("b1"), QStringLiteral("notify-send"), QStringLiteral("Build finished"),
                         QStringLiteral("rollout started")),
                  banner(QStringLiteral("b2"), QStringLiteral("Mail"), QStringLiteral("No body"))});
    banners.played(playing(QStringLiteral("Song"), QStringLiteral("t1"), 0.0), QStringLiteral("Player"), QStringLiteral("Track ID"));
    const QStringList lines = ask({}, {}, true).at(0).captured->split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4);
    const struct
    {
        QString line;
        std::optional<QString> app;
        QString text;
    } cases[] = {
        {lines.at(0), std::nullopt, {}}, // the heading
        {lines.at(1), QStringLiteral("notify-send"), QStringLiteral("Build finished: rollout started")},
        {lines.at(2), QStringLiteral("Mail"), QStringLiteral("No body")},
        {lines.at(3), QStringLiteral("Player"), QStringLiteral("Song: The Band \u2014 Record")},
    };
    for (const auto &c : cases) {
        const std::optional<NotificationBanners::Said> said = NotificationBanners::said(c.line);
        EXPECT_EQ(said.has_value(), c.app.has_value()) << c.line.toStdString();
        if (said && c.app) {
            EXPECT_EQ(said->app, *c.app);
            EXPECT_EQ(said->text, c.text);
        }
    }
}

TEST_F(Banners, ABannerIsTakenOnceAndKeptForHalfAnHour)
{
    ask({QStringLiteral("Chat")});
    const Banner once = banner(QStringLiteral("same"), QStringLiteral("Chat"), QStringLiteral("hello"));
    for (int i = 0; i < 40; ++i)
        banners.take({once});
    EXPECT_EQ(ask({QStringLiteral("Chat")}).at(0).captured->count(QStringLiteral("hello")), 1);

    clock = clock.addSecs(1801);
    EXPECT_FALSE(ask({QStringLiteral("Chat")}).at(0).captured->contains(QStringLiteral("hello")));
    // After an hour the same identifier counts as new.
    clock = clock.addSecs(1800);
    ask({QStringLiteral("Chat")});
    banners.take({banner(QStringLiteral("same"), QStringLiteral("Chat"), QStringLiteral("again"))});
    EXPECT_TRUE(ask({QStringLiteral("Chat")}).at(0).captured->contains(QStringLiteral("again")));

    // Nobody asked for more than ten seconds: the next delivery is dropped.
    clock = clock.addSecs(11);
    banners.take({banner(QStringLiteral("idle"), QStringLiteral("Chat"), QStringLiteral("unheard"))});
    EXPECT_FALSE(ask({QStringLiteral("Chat")}).at(0).captured->contains(QStringLiteral("unheard")));
}

TEST_F(Banners, ASitesPageHoldsTheBrowsersBannersNamingIt)
{
    ask({}, {QStringLiteral("Shop.Example")});
    banners.take({banner(QStringLiteral("1"), QStringLiteral("Chromium"), QStringLiteral("New order"), QStringLiteral("shop.example\n\nOrder 12")),
                  banner(QStringLiteral("2"), QStringLiteral("Mail"), QStringLiteral("shop.example"), QStringLiteral("not a browser"))});
    const QList<OpenPage> pages = ask({}, {QStringLiteral("shop.example"), QStringLiteral("quiet.example")});
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages.at(0).url.text(), QStringLiteral("notifications://site/shop.example"));
    EXPECT_TRUE(pages.at(0).captured->contains(QStringLiteral("Order 12")));
    EXPECT_FALSE(pages.at(0).captured->contains(QStringLiteral("not a browser")));

    EXPECT_TRUE(ask({}).isEmpty());
}

TEST_F(Banners, APlayerAnnouncesEachNewTrackOnce)
{
    ask({QStringLiteral("mpv")});
    const QString key = QStringLiteral("Track ID");
    banners.played(playing(QStringLiteral("Late"), QStringLiteral("/t/1"), 12.0), QStringLiteral("mpv"), key);
    banners.played(playing(QStringLiteral("Second"), QStringLiteral("/t/2")), QStringLiteral("mpv"), key);
    banners.played(playing(QStringLiteral("Second"), QStringLiteral("/t/2")), QStringLiteral("mpv"), key);
    QVariantMap paused = playing(QStringLiteral("Paused"), QStringLiteral("/t/3"));
    paused.insert(QStringLiteral("Player State"), QStringLiteral("Paused"));
    banners.played(paused, QStringLiteral("mpv"), key);
    banners.played(playing(QStringLiteral("Nameless"), {}), QStringLiteral("Other Player"), key);
    banners.played(playing(QString(), QStringLiteral("/t/4")), QStringLiteral("mpv"), key);

    const QString text = *ask({QStringLiteral("mpv")}).at(0).captured;
    EXPECT_EQ(text.split(QLatin1Char('\n')).mid(1),
              QStringList{QStringLiteral("09:30:05 \u2014 mpv \u2014 Second \u2014 The Band \u2014 Record")});
}

namespace {

// A session bus that takes connections and never answers: a client that waits for it waits until it
// gives up and hangs up. Counts the connections it took and those the client closed.
class SilentBus
{
public:
    SilentBus()
    {
        m_path = m_folder.filePath(QStringLiteral("bus"));
        m_listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(m_path);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(m_listener, 8) != 0)
            throw std::runtime_error("the silent bus could not listen");
        m_thread = std::thread([this] { serve(); });
    }
    ~SilentBus()
    {
        m_stopped = true;
        m_thread.join();
        ::close(m_listener);
    }

    QByteArray address() const { return "unix:path=" + QFile::encodeName(m_path); }
    int connections() const { return m_connections; }
    int hungUp() const { return m_hungUp; }

private:
    void serve()
    {
        std::vector<pollfd> watched{{m_listener, POLLIN, 0}};
        while (!m_stopped) {
            if (::poll(watched.data(), nfds_t(watched.size()), 50) <= 0)
                continue;
            for (size_t i = 1; i < watched.size(); ++i) {
                char bytes[256];
                if (watched[i].fd >= 0 && (watched[i].revents & (POLLIN | POLLHUP))
                    && ::read(watched[i].fd, bytes, sizeof bytes) <= 0) {
                    ::close(watched[i].fd);
                    watched[i].fd = -1;
                    ++m_hungUp;
                }
            }
            if (watched[0].revents & POLLIN) {
                watched.push_back({::accept(m_listener, nullptr, nullptr), POLLIN, 0});
                ++m_connections;
            }
        }
        for (size_t i = 1; i < watched.size(); ++i)
            if (watched[i].fd >= 0)
                ::close(watched[i].fd);
    }

    QTemporaryDir m_folder;
    QString m_path;
    int m_listener = -1;
    std::thread m_thread;
    std::atomic<bool> m_stopped{false};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_hungUp{0};
};

// In a process of its own: the bus library keeps the session bus's address from its first use.
void askWhileTheBusIsSilent()
{
    SilentBus bus;
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address());
    NotificationBanners banners(true);
    // The first question starts the monitor of the bus. Had it waited for the bus, it would have returned
    // only once the bus library gave up and hung up.
    banners.pages({QStringLiteral("Mail")}, {}, {}, false);
    const bool waited = bus.hungUp() > 0;
    const bool connecting = spinUntil([&] { return bus.connections() > 0; }, 10000);
    std::fprintf(stderr, "waited %d connecting %d\n", int(waited), int(connecting));
    std::_Exit(!waited && connecting ? 0 : 1);
}

} // namespace

TEST(NotificationBannersDeathTest, TheFirstQuestionNeverWaitsForTheSessionBus)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(askWhileTheBusIsSilent(), ::testing::ExitedWithCode(0), "waited 0 connecting 1");
}
