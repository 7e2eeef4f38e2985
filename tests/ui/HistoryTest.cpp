// The history pane under a fixed time zone (America/Sao_Paulo, set by the test's environment).
#include "FakeContentModel.h"
#include "support/ApiTestSupport.h"
#include "support/Coro.h"
#include "support/Language.h"

#include "ui/HistoryPane.h"
#include "ui/Controls.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>
#include <ctime>
#include <gtest/gtest.h>

namespace {

// A local time in the test's zone.
QDateTime local(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

AlertHistoryItem alert(const char *id, QDateTime firedAt, const char *title = "Pix recebido")
{
    return {QString::fromLatin1(id), QStringLiteral("r"), QString::fromUtf8(title), QStringLiteral("R$ 10"), firedAt};
}

class HistoryTest : public ::testing::Test
{
protected:
    MemoryDefaultsScope defaults;
    FakeContentModel model;
};

TEST_F(HistoryTest, TheTestRunsInItsOwnTimeZone)
{
    EXPECT_EQ(qgetenv("TZ"), QByteArray("America/Sao_Paulo"));
    EXPECT_EQ(local(2026, 12, 15, 10, 0).offsetFromUtc(), -3 * 3600);
}

TEST_F(HistoryTest, DayTitles)
{
    // Tuesday 15 December, 10:00.
    const QDateTime now = local(2026, 12, 15, 10, 0);
    EXPECT_EQ(HistoryPane::dayTitle(local(2026, 12, 15, 0, 0, 5), now), expected("Hoje", "Today"));
    EXPECT_EQ(HistoryPane::dayTitle(local(2026, 12, 14, 23, 59, 59), now), expected("Ontem", "Yesterday"));
    EXPECT_EQ(HistoryPane::dayTitle(local(2026, 12, 13, 12, 0), now), expected("domingo, 13 de dezembro", "Sunday, December 13"));
    // No year, and tomorrow is not called tomorrow.
    EXPECT_EQ(HistoryPane::dayTitle(local(2025, 12, 13, 12, 0), now), expected("sábado, 13 de dezembro", "Saturday, December 13"));
    EXPECT_EQ(HistoryPane::dayTitle(local(2026, 12, 16, 9, 0), now),
              expected("quarta-feira, 16 de dezembro", "Wednesday, December 16"));
    // 02:30 UTC on the 15th is still the 14th here.
    const QDateTime utc(QDate(2026, 12, 15), QTime(2, 30), Qt::UTC);
    EXPECT_EQ(HistoryPane::dayTitle(utc, now), expected("Ontem", "Yesterday"));
}

TEST_F(HistoryTest, EntriesMergeSortAndGroupByDay)
{
    const QUuid visit = QUuid::fromString(QStringLiteral("{1b4e28ba-2fa1-11d2-883f-0016d3cca427}"));
    const QUuid chat = QUuid::fromString(QStringLiteral("{6fa459ea-ee8a-3ca4-894e-db77e160355e}"));
    const QDateTime same = local(2026, 12, 15, 9, 0);
    model.history = {alert("late", local(2026, 12, 15, 0, 1)), alert("same", same), alert("eve", local(2026, 12, 14, 23, 59))};
    model.visitEvents = {{visit, QStringLiteral("loja.example"), same}};
    model.chatEvents = {{chat, local(2026, 12, 15, 9, 30), QStringLiteral("pix"), 3}};

    const QList<HistoryPane::Entry> entries = HistoryPane::entries(model);
    QStringList ids;
    for (const auto &e : entries)
        ids << e.id;
    EXPECT_EQ(ids, (QStringList{chat.toString(QUuid::WithoutBraces).toUpper(), "same", visit.toString(QUuid::WithoutBraces).toUpper(),
                                "late", "eve"}));
    EXPECT_EQ(entries[0].title, expected("Conversa privada", "Private conversation"));
    EXPECT_EQ(entries[0].body, expected("“pix” apareceu 3 vez(es)", "“pix” appeared 3 time(s)"));
    EXPECT_TRUE(entries[0].onThisMac);
    EXPECT_EQ(entries[2].title, QStringLiteral("loja.example"));
    EXPECT_EQ(entries[2].symbol, QStringLiteral("safari.fill"));
    EXPECT_FALSE(entries[1].onThisMac);

    const auto days = HistoryPane::days(entries);
    ASSERT_EQ(days.size(), 2);
    EXPECT_EQ(days[0].day, QDate(2026, 12, 15));
    EXPECT_EQ(days[0].entries.size(), 4);
    EXPECT_EQ(days[1].day, QDate(2026, 12, 14));
    EXPECT_EQ(days[1].entries.first().id, QStringLiteral("eve"));
}

TEST_F(HistoryTest, PaneStatesSectionsAndDividers)
{
    HistoryPane pane(&model, model.clock);
    pane.resize(520, 700);
    model.set([&] { model.loadingHistory = true; });
    pane.show();
    auto visible = [&](const char *name) { return pane.findChild<QWidget *>(QString::fromLatin1(name))->isVisible(); };
    EXPECT_TRUE(visible("historyLoading"));
    EXPECT_FALSE(visible("emptyState"));
    auto *refresh = pane.findChild<QPushButton *>(QStringLiteral("historyRefresh"));
    EXPECT_FALSE(refresh->isEnabled());

    model.set([&] { model.loadingHistory = false; });
    EXPECT_FALSE(visible("historyLoading"));
    EXPECT_TRUE(visible("emptyState"));
    EXPECT_TRUE(refresh->isEnabled());

    const QDateTime now = QDateTime::fromSecsSinceEpoch(qint64(model.clock.now()));
    model.set([&] {
        model.history = {alert("a", now), alert("b", now.addSecs(-60), "<b>bold</b>"), alert("c", now.addDays(-2))};
        model.historyError = QStringLiteral("The server did not answer.");
        model.loadingHistory = true;
    });
    // Entries shown: neither the indicator nor the empty state, even while loading; the error stays above.
    EXPECT_FALSE(visible("historyLoading"));
    EXPECT_FALSE(visible("emptyState"));
    EXPECT_TRUE(visible("historyStatus"));
    EXPECT_EQ(pane.findChild<QLabel *>(QStringLiteral("historyStatus"))->text(), QStringLiteral("The server did not answer."));
    const auto sections = pane.findChildren<QWidget *>(QStringLiteral("historyDay"));
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sections[0]->findChild<SectionHeading *>()->title(), expected("Hoje", "Today"));
    EXPECT_EQ(sections[0]->findChildren<QWidget *>(QStringLiteral("historyRow")).size(), 2);
    EXPECT_EQ(sections[0]->findChildren<QFrame *>(QStringLiteral("historyDivider")).size(), 1);
    EXPECT_EQ(sections[1]->findChildren<QFrame *>(QStringLiteral("historyDivider")).size(), 0);
    for (QLabel *title : pane.findChildren<QLabel *>(QStringLiteral("historyRowTitle")))
        EXPECT_EQ(title->textFormat(), Qt::PlainText);
    for (QLabel *body : pane.findChildren<QLabel *>(QStringLiteral("historyRowBody")))
        EXPECT_TRUE(body->textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST_F(HistoryTest, DayHeadingsMoveOnAtMidnightAndWithTheTimeZone)
{
    HistoryPane pane(&model, model.clock);
    pane.show();
    const QDateTime now = QDateTime::fromSecsSinceEpoch(qint64(model.clock.now())).toLocalTime();
    const QDateTime lateEvening(now.date(), QTime(23, 30), Qt::LocalTime);
    model.clock.advance(double(now.secsTo(lateEvening)));
    // As the server sends it: an instant, not a wall-clock time.
    model.set([&] { model.history = {alert("a", lateEvening.addSecs(-60).toUTC())}; });
    const auto heading = [&] {
        const auto sections = pane.findChildren<QWidget *>(QStringLiteral("historyDay"));
        return sections.size() == 1 ? sections[0]->findChild<SectionHeading *>()->title() : QString();
    };
    EXPECT_EQ(heading(), expected("Hoje", "Today"));

    // Past local midnight, with nothing else changed.
    model.clock.advance(31 * 60);
    EXPECT_EQ(heading(), expected("Ontem", "Yesterday"));

    // In Tokyo (twelve hours ahead of São Paulo in December) the alert fell on the same day as now.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Asia/Tokyo");
    tzset();
    model.clock.advance(60);
    const QString inTokyo = heading();
    qputenv("TZ", zone);
    tzset();
    EXPECT_EQ(inTokyo, expected("Hoje", "Today"));
}

TEST_F(HistoryTest, ReloadsWhileShownEveryFifteenSeconds)
{
    HistoryPane pane(&model, model.clock);
    pane.show();
    EXPECT_EQ(model.calls.count(QStringLiteral("refreshHistory")), 1);
    model.clock.advance(14);
    EXPECT_EQ(model.calls.count(QStringLiteral("refreshHistory")), 1);
    model.clock.advance(1);
    EXPECT_EQ(model.calls.count(QStringLiteral("refreshHistory")), 2);

    // Hidden: the loop ends; shown again: a fresh load at once.
    pane.hide();
    spin(10);
    model.clock.advance(30);
    EXPECT_EQ(model.calls.count(QStringLiteral("refreshHistory")), 2);
    pane.show();
    EXPECT_EQ(model.calls.count(QStringLiteral("refreshHistory")), 3);

    QTest::mouseClick(pane.findChild<QPushButton *>(QStringLiteral("historyRefresh")), Qt::LeftButton);
    EXPECT_EQ(model.calls.count(QStringLiteral("refreshHistory")), 4);
}

} // namespace
