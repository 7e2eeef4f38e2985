// The watcher list on the app model: one row per watcher of every kind, over fakes of this computer's
// watchers, private conversations and kept pages, with the server watchers from the development server.

#include "WatcherFixture.h"

#include "alerts/OverlayController.h"

#include "alerts/AlertPresentation.h"

#include "Language.h"
#include "app/SessionController.h"

#include <QSignalSpy>

using namespace intake;
using namespace watchers;

namespace {

const QUuid chatID = QUuid::fromString(QStringLiteral("{11111111-1111-4111-8111-111111111111}"));
const QUuid siteID = QUuid::fromString(QStringLiteral("{22222222-2222-4222-8222-222222222222}"));
const QUuid contentID = QUuid::fromString(QStringLiteral("{33333333-3333-4333-8333-333333333333}"));

PrivateChatsService::Record chatRecord(bool active = true)
{
    PrivateChatsService::Record record;
    record.id = chatID;
    record.request.url = QStringLiteral("https://chat.example/c/abc");
    record.request.word = QStringLiteral("pronto");
    record.request.color = QStringLiteral("#FF0000");
    record.active = active;
    return record;
}

SiteVisitsService::Record siteRecord(const QUuid &id, std::optional<QString> serverRuleId = std::nullopt)
{
    SiteVisitsService::Record record;
    record.id = id;
    record.request.host = QStringLiteral("shop.example");
    record.request.color = QStringLiteral("#00AA00");
    record.serverRuleId = std::move(serverRuleId);
    record.title = QStringLiteral("Visits to shop.example");
    return record;
}

SiteVisitsService::Record contentRecord()
{
    SiteVisitsService::Record record = siteRecord(contentID);
    record.request.observation = QStringLiteral("page_content");
    record.title = QStringLiteral("Content with “sold”");
    record.evidenceLabel = QStringLiteral("Text only");
    record.evidenceDetail = QStringLiteral("Reads the page's text.");
    return record;
}

using WatcherRowsTest = WatcherModelTest;

} // namespace

TEST_F(WatcherRowsTest, PrivateConversationsThenThisComputerThenTheServerEachListedOnce)
{
    listWatchers(Json::array({watcher("r-a"), watcher("r-linked", Json{{"provider", "device"}}, Json{{"playOn", "computer"}}),
                              watcher("r-b"), watcher("r-c")}));
    build();
    chats->list = {chatRecord()};
    local->list = {siteRecord(siteID, QStringLiteral("r-linked")), contentRecord()};
    startListening();

    EXPECT_EQ(ids(), (QStringList{uuidText(chatID), uuidText(siteID), uuidText(contentID), QStringLiteral("r-a"), QStringLiteral("r-b"),
                                  QStringLiteral("r-c")}));
    EXPECT_EQ(row(uuidText(chatID)).model.place, WatcherRowModel::Place::thisMac);
    EXPECT_EQ(row(uuidText(siteID)).model.place, WatcherRowModel::Place::thisMac);
    EXPECT_EQ(row(QStringLiteral("r-a")).model.place, WatcherRowModel::Place::server);

    // The mirrored watcher's editor offers the server watcher's delivery choices; the other has none.
    const auto &linked = std::get<WatcherEditor::Local>(row(uuidText(siteID)).editor.kind);
    ASSERT_TRUE(linked.choices);
    EXPECT_EQ(linked.choices->playOn, PlayOn::computer);
    EXPECT_TRUE(linked.setChoice);
    const auto &alone = std::get<WatcherEditor::Local>(row(uuidText(contentID)).editor.kind);
    EXPECT_FALSE(alone.choices);
    EXPECT_FALSE(alone.setChoice);
    EXPECT_EQ(alone.soundTargetID, QStringLiteral("site:") + uuidText(contentID));

    // The linked server watcher gone from the list: the row stays, without choices.
    listWatchers(Json::array({watcher("r-a")}));
    runTask(model->session().refreshMonitors(false, false));
    EXPECT_FALSE(std::get<WatcherEditor::Local>(row(uuidText(siteID)).editor.kind).choices);
}

TEST_F(WatcherRowsTest, PrivateConversationRows)
{
    build();
    struct Case
    {
        const char *name;
        PrivateChatsService::Record record;
        std::optional<QString> status;
        QString shownStatus;
        WatcherTone tone;
        QString cadence;
        std::optional<QString> count;
        QColor tint;
    };
    auto native = chatRecord();
    native.nativeObservation = true;
    native.matches = 12;
    auto paused = chatRecord(false);
    paused.request.color = QStringLiteral("red");
    const QColor blue(0x00, 0x7A, 0xFF);
    const Case cases[] = {
        {"fed by the companion", chatRecord(), std::nullopt, expected("Acompanhando", "Watching"), WatcherTone::good,
         expected("Pelo navegador", "Via browser"), std::nullopt, QColor(255, 0, 0)},
        {"read on this computer", native, QStringLiteral("Waiting for the page"), QStringLiteral("Waiting for the page"),
         WatcherTone::waiting, expected("A cada 5 s", "Every 5 s"), QStringLiteral("12"), QColor(255, 0, 0)},
        {"paused", paused, std::nullopt, expected("Precisa de autorização", "Needs authorization"), WatcherTone::paused,
         expected("Pelo navegador", "Via browser"), std::nullopt, blue},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        chats->list = {c.record};
        chats->statuses.clear();
        if (c.status)
            chats->statuses.insert(chatID, *c.status);
        chats->announce();
        const WatcherRowModel &m = row(uuidText(chatID)).model;
        EXPECT_EQ(m.title, expected("Palavra “pronto” na conversa", "Word “pronto” in the conversation"));
        EXPECT_EQ(m.source, QStringLiteral("chat.example"));
        EXPECT_EQ(m.status, c.shownStatus);
        EXPECT_EQ(m.tone, c.tone);
        EXPECT_EQ(m.cadence, c.cadence);
        EXPECT_EQ(m.count, c.count);
        EXPECT_EQ(m.tint, c.tint);
        EXPECT_EQ(m.symbol, QStringLiteral("text.bubble"));
        EXPECT_FALSE(m.muted);
    }
}

TEST_F(WatcherRowsTest, PrivateConversationActionsReachTheCentre)
{
    build();
    chats->list = {chatRecord(true)};
    WatcherRowActions actions = row(uuidText(chatID)).actions;
    actions.toggle();
    actions.check();
    actions.remove();
    EXPECT_EQ(chats->calls, (QStringList{"pause " + uuidText(chatID), "open " + uuidText(chatID), "remove " + uuidText(chatID)}));
    EXPECT_FALSE(actions.keepOpen);
    EXPECT_FALSE(actions.signIn);

    actions.open();
    EXPECT_EQ(model->conversation().focusedPrivateID(), chatID);
    EXPECT_TRUE(row(uuidText(chatID)).model.isFocused);
    actions.open();
    EXPECT_EQ(model->conversation().focusedPrivateID(), std::nullopt);

    chats->list = {chatRecord(false)};
    chats->calls.clear();
    chats->announce();
    row(uuidText(chatID)).actions.toggle();
    EXPECT_EQ(chats->calls, QStringList{"open " + uuidText(chatID)});

    const auto &editor = std::get<WatcherEditor::PrivateChat>(row(uuidText(chatID)).editor.kind);
    EXPECT_EQ(editor.soundTargetID, "private:" + uuidText(chatID));
    EXPECT_EQ(editor.durationMs, 5000);
    editor.saveDuration(7000);
    EXPECT_EQ(chats->calls.last(), "setAlertDuration " + uuidText(chatID) + " 7000");
}

TEST_F(WatcherRowsTest, RowsOfThisComputersWatchers)
{
    build();
    auto paused = siteRecord(siteID);
    paused.active = false;
    paused.visits = 12;
    paused.observedAt = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    auto searching = siteRecord(siteID);
    searching.request.contains = QStringLiteral("shoes");
    searching.request.color = QStringLiteral("#00AA0");
    auto content = contentRecord();
    content.pageObservedAt = {QDateTime::fromSecsSinceEpoch(2000, Qt::UTC), QDateTime::fromSecsSinceEpoch(3000, Qt::UTC)};
    content.observedAt = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    const QColor blue(0x00, 0x7A, 0xFF);

    struct Case
    {
        const char *name;
        SiteVisitsService::Record record;
        std::optional<QString> status;
        QString shownStatus;
        WatcherTone tone;
        QString cadence;
        QString symbol;
        std::optional<QString> count;
        std::optional<QDateTime> verified;
        QColor tint;
    };
    const Case cases[] = {
        {"active without status", siteRecord(siteID), std::nullopt, expected("Ativo neste computador", "Active on this computer"), WatcherTone::good,
         expected("Contínuo", "Continuous"), QStringLiteral("safari"), std::nullopt, std::nullopt, QColor(0, 0xAA, 0)},
        {"paused with a status", paused, QStringLiteral("Checking"), expected("Pausado", "Paused"), WatcherTone::paused,
         expected("Contínuo", "Continuous"), QStringLiteral("safari"), QStringLiteral("12"), paused.observedAt, QColor(0, 0xAA, 0)},
        {"a search subject", searching, QStringLiteral("Could not read the page"), QStringLiteral("Could not read the page"),
         WatcherTone::warning, expected("Contínuo", "Continuous"), QStringLiteral("magnifyingglass"), std::nullopt, std::nullopt, blue},
        {"page content", content, std::nullopt, expected("Ativo neste computador", "Active on this computer"), WatcherTone::good,
         QStringLiteral("Text only"), QStringLiteral("doc.text.magnifyingglass"), std::nullopt,
         QDateTime::fromSecsSinceEpoch(3000, Qt::UTC), QColor(0, 0xAA, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        local->list = {c.record};
        local->statuses.clear();
        if (c.status)
            local->statuses.insert(siteID, *c.status);
        local->announce();
        const WatcherRowModel m = model->watcherList().rows().value(0).model;
        EXPECT_EQ(m.title, c.record.title);
        EXPECT_EQ(m.source, c.record.request.scope());
        EXPECT_EQ(m.status, c.shownStatus);
        EXPECT_EQ(m.tone, c.tone);
        EXPECT_EQ(m.cadence, c.cadence);
        EXPECT_EQ(m.symbol, c.symbol);
        EXPECT_EQ(m.count, c.count);
        EXPECT_EQ(m.lastVerifiedAt, c.verified);
        EXPECT_EQ(m.tint, c.tint);
    }
}

TEST_F(WatcherRowsTest, KeepOpenOnlyForAPageOfABareHost)
{
    build();
    struct Case
    {
        const char *name;
        std::function<void(SiteVisitsService::Record &)> change;
        std::optional<QString> shown;
    };
    const Case cases[] = {
        {"a content watcher", [](auto &) {}, QStringLiteral("show https://shop.example")},
        {"image detection", [](auto &r) { r.request.visualDetector = QStringLiteral("nudity"); }, std::nullopt},
        {"no host", [](auto &r) { r.request.host.reset(); }, std::nullopt},
        {"a host that is more than a host", [](auto &r) { r.request.host = QStringLiteral("evil.example/@x"); }, std::nullopt},
        {"a visit watcher", [](auto &r) { r.request.observation.reset(); }, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SiteVisitsService::Record record = contentRecord();
        c.change(record);
        local->list = {record};
        local->announce();
        kept->calls.clear();
        const WatcherRowActions actions = row(uuidText(contentID)).actions;
        ASSERT_EQ(bool(actions.keepOpen), bool(c.shown));
        if (actions.keepOpen) {
            actions.keepOpen();
            EXPECT_EQ(kept->calls, QStringList{*c.shown});
        }
    }
}

TEST_F(WatcherRowsTest, EditsOfThisComputersWatchersAreSavedAndPushed)
{
    build();
    startListening();
    local->list = {contentRecord()};
    local->announce();
    const WatcherRow edited = row(uuidText(contentID));
    const QString id = uuidText(contentID);
    const auto &editor = std::get<WatcherEditor::Local>(edited.editor.kind);
    EXPECT_EQ(editor.durationMs, 8000);
    EXPECT_EQ(editor.volume, 1.0);
    EXPECT_EQ(editor.evidenceLabel, QStringLiteral("Text only"));

    const int loads = monitorLoads();
    edited.actions.toggle();
    editor.setWholePage(true);
    editor.setAlertRepeats(3);
    editor.restyle(QStringLiteral("#123456"), std::nullopt, 9000, 0.5);
    EXPECT_EQ(local->calls, (QStringList{"setActive " + id + " 0", "setVisualScope " + id + " 1", "setAlertRepeats " + id + " 3",
                                         "restyle " + id + " #123456 - - 9000 0.5"}));
    // Each edit goes on to the server's copy through a watcher refresh.
    EXPECT_TRUE(spinUntil([&] { return monitorLoads() >= loads + 4; }));

    edited.actions.remove();
    EXPECT_EQ(local->calls.last(), "remove " + id);
    edited.actions.open();
    EXPECT_EQ(model->conversation().focusedSiteVisitID(), contentID);
}

TEST_F(WatcherRowsTest, PreviewOfThisComputersWatcherKeepsBetweenThreeAndEightSeconds)
{
    build();
    struct Case
    {
        std::optional<qint64> duration;
        qint64 shown;
    };
    for (const Case &c : {Case{20000, 8000}, Case{1000, 3000}, Case{std::nullopt, 6000}}) {
        SiteVisitsService::Record record = siteRecord(siteID);
        record.request.durationMs = c.duration;
        record.request.soundKey = QStringLiteral("no_such_sound");
        record.request.volume = 0.3;
        local->list = {record};
        local->announce();
        model->overlay().clear();
        row(uuidText(siteID)).actions.test();
        ASSERT_TRUE(model->overlay().presentations().current);
        const Alert &shown = *model->overlay().presentations().current;
        EXPECT_EQ(shown.durationMs, c.shown);
        EXPECT_TRUE(shown.id.startsWith(QStringLiteral("preview-")));
        EXPECT_EQ(shown.ruleId, std::nullopt);
        EXPECT_EQ(shown.title, record.title);
        EXPECT_EQ(shown.body, expected("Testando se está funcionando", "Testing that it works"));
        EXPECT_EQ(shown.soundKey, SoundKey::softChime);
        EXPECT_EQ(shown.colors, QStringList{QStringLiteral("#00AA00")});
        EXPECT_EQ(shown.volume, 0.3);
        EXPECT_EQ(shown.level, Level::info);
        EXPECT_EQ(shown.style, Style::pulse);
    }
    model->overlay().clear();
}

TEST_F(WatcherRowsTest, ServerRows)
{
    Json observed = watcher("r-observed", Json{{"provider", "Stripe"}});
    observed["lastObservationAt"] = "2026-12-01T10:00:00Z";
    Json evaluated = watcher("r-evaluated", Json{{"provider", "site"}}, Json{{"colors", {"#00FF00", "#0000FF"}}});
    evaluated["lastObservationAt"] = "2026-12-01T10:00:00Z";
    evaluated["lastEvaluatedAt"] = "2026-12-01T11:00:00Z";
    listWatchers(Json::array({
        observed,
        evaluated,
        watcher("r-warn", Json{{"provider", "http"}, {"http", {{"url", "https://shop.example"}, {"intervalSeconds", 300}}}},
                Json{{"colors", {"green"}}, {"level", "warn"}}),
        watcher("r-paused", Json{{"provider", "stripe"}}, Json::object(), false),
    }));
    server.route("GET", QStringLiteral("/v1/surfaces/*/preferences"),
                 StubReply::json(Json::array({Json{{"ruleId", "r-warn"}, {"muted", true}}})));
    build();
    startListening();
    ASSERT_TRUE(spinUntil([&] { return row(QStringLiteral("r-warn")).model.muted; }));

    const WatcherRowModel &stripe = row(QStringLiteral("r-observed")).model;
    EXPECT_EQ(stripe.symbol, QStringLiteral("bolt.fill"));
    EXPECT_EQ(stripe.lastVerifiedAt, QDateTime(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(stripe.tint, Presentation::preset(Level::done).colors.first());
    EXPECT_EQ(stripe.status, expected("Ativo", "Active"));
    EXPECT_EQ(stripe.cadence, expected("Frequência não informada", "Cadence not reported"));
    EXPECT_FALSE(stripe.muted);

    const WatcherRowModel &site = row(QStringLiteral("r-evaluated")).model;
    EXPECT_EQ(site.symbol, QStringLiteral("globe"));
    EXPECT_EQ(site.lastVerifiedAt, QDateTime(QDate(2026, 12, 1), QTime(11, 0), Qt::UTC));
    EXPECT_EQ(site.tint, QColor(0, 255, 0));
    EXPECT_EQ(site.source, expected("Seu site", "Your site"));

    const WatcherRowModel &warn = row(QStringLiteral("r-warn")).model;
    EXPECT_EQ(warn.tint, Presentation::preset(Level::warn).colors.first());
    EXPECT_EQ(warn.symbol, QStringLiteral("network"));
    EXPECT_EQ(warn.source, QStringLiteral("shop.example"));
    EXPECT_EQ(warn.cadence, expected("A cada 5 min", "Every 5 min"));
    EXPECT_TRUE(warn.muted);

    const WatcherRowModel &paused = row(QStringLiteral("r-paused")).model;
    EXPECT_FALSE(paused.isActive);
    EXPECT_EQ(paused.tone, WatcherTone::paused);
    EXPECT_EQ(paused.glyph, QStringLiteral("$"));

    // Opening a server row focuses its conversation; opening it again closes it.
    row(QStringLiteral("r-observed")).actions.open();
    EXPECT_TRUE(row(QStringLiteral("r-observed")).model.isFocused);
    row(QStringLiteral("r-observed")).actions.open();
    EXPECT_FALSE(model->conversation().focused());
    EXPECT_FALSE(row(QStringLiteral("r-observed")).actions.signIn);
}

TEST_F(WatcherRowsTest, SignInAgainOpensOnlyWebAddressesInAKeptPage)
{
    const auto keptPage = [](const char *id, const char *url, Json localMatch) {
        return watcher(id, Json{{"provider", "http"},
                                {"http", {{"url", url}, {"reader", "kept_page"}, {"intervalSeconds", 60}}},
                                {"semantic", {{"condition", "sold"}, {"localMatch", localMatch}}}});
    };
    const Json soldRule = Json::parse(R"({"anyOf": [{"allOf": [
        {"field": "host", "op": "contains", "value": "shop"},
        {"field": "text", "op": "contains", "value": ["", "sold"]}]}]})");
    const Json negatedOnly = Json::parse(R"({"anyOf": [{"allOf": [
        {"field": "text", "op": "contains", "value": "sold", "negate": true}]}]})");
    listWatchers(Json::array({
        keptPage("r-https", "https://shop.example/admin", soldRule),
        keptPage("r-ftp", "ftp://shop.example/admin", soldRule),
        keptPage("r-no-word", "https://shop.example/admin", negatedOnly),
    }));
    build();
    startListening();

    row(QStringLiteral("r-https")).actions.signIn();
    EXPECT_EQ(kept->calls, QStringList{QStringLiteral("sign in https://shop.example/admin watching sold - 0")});
    EXPECT_FALSE(row(QStringLiteral("r-no-word")).actions.signIn);

    kept->calls.clear();
    const qsizetype lines = model->conversation().transcript().size();
    row(QStringLiteral("r-ftp")).actions.signIn();
    EXPECT_TRUE(kept->calls.isEmpty());
    ASSERT_EQ(model->conversation().transcript().size(), lines + 1);
    EXPECT_EQ(model->conversation().transcript().last().speaker, ChatTurn::Speaker::app);
}

TEST_F(WatcherRowsTest, ManyChangesInOneTurnDeriveTheListOnceAndKeepRowIdentities)
{
    build();
    SiteVisitsService::Record second = contentRecord();
    local->list = {siteRecord(siteID), second};
    local->announce();
    const QList<WatcherRow> before = model->watcherList().rows();
    QSignalSpy changed(&model->watcherList(), &WatcherListController::rowsChanged);

    for (int i = 0; i < 5; ++i) {
        local->statuses.insert(siteID, QStringLiteral("Checking %1").arg(i));
        local->announce();
    }
    spin(20);
    EXPECT_EQ(changed.count(), 1);
    const QList<WatcherRow> after = model->watcherList().rows();
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after.at(0).model.id, before.at(0).model.id);
    EXPECT_EQ(after.at(0).model.status, QStringLiteral("Checking 4"));
    EXPECT_EQ(after.at(1).model, before.at(1).model);

    // Nothing changed: no news.
    local->announce();
    spin(20);
    EXPECT_EQ(changed.count(), 1);
}
