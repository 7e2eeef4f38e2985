// The watchers tab on the real app model: a row's pause clicked in the window on the session's display
// reaches the development server and the row follows, and the editor of this computer's watchers shows
// and saves a watcher's conditions through the site-visit centre (a fake of it).

#include "WatcherFixture.h"

#include "alerts/AlertPresentation.h"
#include "app/AppContentModel.h"
#include "app/AppWatcherListModel.h"
#include "app/SessionController.h"
#include "ui/ContentView.h"
#include "ui/TabBar.h"
#include "ui/Controls.h"
#include "ui/watchers/WatcherRowView.h"
#include "ui/watchers/WatchersPane.h"

#include "EditorChips.h"
#include "Language.h"

#include <QCursor>
#include <QTest>

using namespace intake;
using namespace watchers;

namespace {

const QUuid imageID = QUuid::fromString(QStringLiteral("{44444444-4444-4444-8444-444444444444}"));

using WatchersPaneTest = WatcherModelTest;

// A watcher of this computer that the server lists again as the device watcher `ruleId`.
SiteVisitsService::Record mirroredAs(const char *ruleId)
{
    SiteVisitsService::Record record;
    record.id = imageID;
    record.request.host = QStringLiteral("shop.example");
    record.request.color = QStringLiteral("#16A34A");
    record.serverRuleId = QString::fromLatin1(ruleId);
    record.title = QStringLiteral("Visits to shop.example");
    return record;
}

} // namespace

TEST_F(WatchersPaneTest, PausingARowInTheWindowReachesTheServerAndTheRowFollows)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    build();
    startListening();
    const Monitor sales = create("Sales");
    const QByteArray path = ("/v1/rules/" + sales.rule.id).toUtf8();

    AppContentModel content(*model);
    ContentView view(&content, *clock);
    view.resize(520, 780);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto *pane = qobject_cast<WatchersPane *>(view.paneWidget(Pane::watchers));
    ASSERT_TRUE(pane);
    ASSERT_TRUE(spinUntil([&] { return pane->row(sales.rule.id) != nullptr; }));
    WatcherRowView *row = pane->row(sales.rule.id);
    EXPECT_EQ(row->titleLabel()->text(), QStringLiteral("Sales"));
    EXPECT_TRUE(pane->heading()->text().startsWith(QString::number(model->session().monitors().size()) + QLatin1Char(' ')));

    // The pointer over the row brings its buttons.
    // Other tests' windows share the display: the view is raised and the pointer put back until it is over the row.
    ASSERT_TRUE(spinUntil([&] {
        view.raise();
        QCursor::setPos(row->mapToGlobal(QPoint(row->width() / 2, 40)));
        return row->pauseButton()->isVisible();
    })) << "the buttons show under the pointer";
    EXPECT_EQ(row->pauseButton()->toolTip(), expected("Pausar", "Pause"));
    QTest::mouseClick(row->pauseButton(), Qt::LeftButton);

    ASSERT_TRUE(spinUntil([&] { return !server.requestsTo("PATCH", path).isEmpty(); }));
    EXPECT_EQ(server.requestsTo("PATCH", path).last().json(), (Json{{"active", false}}));
    ASSERT_TRUE(spinUntil([&] { return !row->row().isActive; })) << "the row follows the reload";
    EXPECT_EQ(pane->row(sales.rule.id), row) << "the same row, updated in place";
    EXPECT_EQ(row->pauseButton()->symbol(), QStringLiteral("play.fill"));
    EXPECT_EQ(row->pauseButton()->toolTip(), expected("Retomar", "Resume"));
    // The development server's own watchers and this one were counted; the paused one no longer is.
    const int others = int(model->session().monitors().size()) - 1;
    EXPECT_EQ(pane->heading()->text(), QString::number(others)
                                           + expected(" no servidor · 0 neste computador", " on the server · 0 on this computer"));
}

TEST_F(WatchersPaneTest, TheEditorOfThisComputersWatcherShowsAndSavesItsConditions)
{
    build();
    startListening();
    SiteVisitsService::Record record;
    record.id = imageID;
    record.request.host = QStringLiteral("shop.example");
    record.request.color = QStringLiteral("#16a34a");
    record.request.visualDetector = QStringLiteral("nudity");
    record.request.alertRepeats = 0;
    record.title = QStringLiteral("Images on shop.example");
    local->list = {record};
    local->announce();

    AppWatcherListModel list(*model);
    WatchersPane pane(&list);
    const QString id = uuidText(imageID);
    ASSERT_TRUE(spinUntil([&] { return pane.row(id) != nullptr; }));
    EXPECT_TRUE(pane.heading()->text().endsWith(expected(" no servidor · 1 neste computador", " on the server · 1 on this computer")));
    WatcherRowView *row = pane.row(id);
    row->setEditing(true);
    QWidget *editor = row->editor();
    ASSERT_TRUE(editor);

    const QString colour = expected("Cor", "Colour");
    const QString sound = expected("Som", "Sound");
    const QString repeat = expected("Repetir o aviso", "Repeat the alert");
    EXPECT_EQ(selectedChips(editor, colour), QStringList{title(Level::done)});
    EXPECT_EQ(selectedChips(editor, sound), QStringList{label(SoundKey::softChime)});
    EXPECT_EQ(selectedChips(editor, repeat), QStringList{expected("Só a primeira vez", "Only the first time")});

    local->calls.clear();
    editorChip(editor, colour, title(Level::critical))->click();
    editorChip(editor, repeat, expected("Enquanto estiver na tela", "While it stays on screen"))->click();
    editorChip(editor, sound, label(SoundKey::cash))->click();
    EXPECT_EQ(local->calls, (QStringList{QStringLiteral("restyle %1 #DC2626 - - - -").arg(id), QStringLiteral("setAlertRepeats %1 -").arg(id),
                                         QStringLiteral("restyle %1 - cash - - -").arg(id)}));

    // The centre keeps the sound and tells; the editor shows what it now holds.
    local->announce();
    ASSERT_TRUE(spinUntil([&] { return selectedChips(row->editor(), sound) == QStringList{label(SoundKey::cash)}; }));
    EXPECT_TRUE(row->editing());
}

TEST_F(WatchersPaneTest, TheHeadingCountsWhereTheWatchersRun)
{
    // Paused server watchers are left out; a device watcher mirroring one of this computer's is counted
    // once, as this computer's; another device's watcher counts apart.
    listWatchers(Json::array({watcher("r-a"), watcher("r-paused", Json{{"provider", "stripe"}}, Json::object(), false),
                              watcher("r-linked", Json{{"provider", "device"}}), watcher("r-other", Json{{"provider", "device"}})}));
    build();
    local->list = {mirroredAs("r-linked")};
    startListening();

    AppWatcherListModel list(*model);
    WatchersPane pane(&list);
    EXPECT_EQ(pane.heading()->text(), expected("1 no servidor · 1 neste computador · 1 em outros aparelhos",
                                               "1 on the server · 1 on this computer · 1 on other devices"));
}

TEST_F(WatchersPaneTest, TheTabAndTheDiagnosticsCountAndNameTheWatchersAsTheListShowsThem)
{
    // The server lists this computer's watcher again as a device watcher; the list shows it once.
    Json x = watcher("r-x", Json{{"provider", "http"},
                                 {"targetUrl", "https://x.com/ana"},
                                 {"http", {{"url", "https://x.com/ana"}, {"reader", "x_profile"}, {"intervalSeconds", 300}}}});
    x["rule"]["name"] = "@ana";
    listWatchers(Json::array({watcher("r-a"), watcher("r-linked", Json{{"provider", "device"}}), x}));
    build();
    local->list = {mirroredAs("r-linked")};
    startListening();

    AppContentModel content(*model);
    ContentView view(&content, *clock);
    view.resize(520, 780);
    view.show();
    ASSERT_TRUE(spinUntil([&] { return model->watcherList().rows().size() == 3; })) << ids().join(QLatin1Char(' ')).toStdString();
    spin(10);
    EXPECT_EQ(view.tabBar()->tab(Pane::watchers)->badgeText(), QStringLiteral("3"));

    // Diagnostics names a server watcher by the title its row shows.
    const QString shown = row(QStringLiteral("r-x")).model.title;
    EXPECT_EQ(shown, expected("Posts e respostas de @ana no X", "Posts and replies by @ana on X"));
    const auto titles = content.monitorTitles();
    const auto named = std::find_if(titles.cbegin(), titles.cend(), [](const auto &pair) { return pair.first == QLatin1String("r-x"); });
    ASSERT_NE(named, titles.cend());
    EXPECT_EQ(named->second, shown);
}
