// The operations that change a server watcher, the previews, and the sound targets, on the app model
// against the development server (its rules change as the requests say).

#include "WatcherFixture.h"

#include "alerts/OverlayController.h"
#include "api/SurfaceIdentity.h"
#include "app/AppErrors.h"
#include "app/SessionController.h"
#include "app/WatcherListController.h"

#include "Language.h"
#include "SoundCatalogue.h"

#include <cmath>

using namespace intake;
using namespace watchers;

namespace {

using WatcherOperationsTest = WatcherModelTest;

QByteArray rulePath(const Monitor &monitor)
{
    return "/v1/rules/" + monitor.rule.id.toUtf8();
}

QByteArray preferencePath(const Monitor &monitor)
{
    return "/v1/surfaces/" + SurfaceIdentity::current().toUtf8() + "/preferences/" + monitor.rule.id.toUtf8();
}

Json lastBody(const StubServer &server, const QByteArray &method, const QByteArray &path)
{
    const QList<StubRequest> requests = server.requestsTo(method, path);
    return requests.isEmpty() ? Json() : requests.last().json();
}

std::optional<int> saveErrorCode(QCoro::Task<void> task)
{
    try {
        runTask(std::move(task));
    } catch (const SoundSaveError &error) {
        return error.code();
    }
    return std::nullopt;
}

} // namespace

TEST_F(WatcherOperationsTest, OutOfRangeValuesSendNothing)
{
    build();
    startListening();
    const Monitor m = create("Sales");
    struct Case
    {
        const char *name;
        std::function<void()> change;
        std::optional<Json> body;
    };
    const Case cases[] = {
        {"volume 1", [&] { model->watcherList().setAlertVolume(m, 1.0); }, Json{{"delivery", {{"volume", 1.0}}}}},
        {"volume 1.01", [&] { model->watcherList().setAlertVolume(m, 1.01); }, std::nullopt},
        {"volume -0.1", [&] { model->watcherList().setAlertVolume(m, -0.1); }, std::nullopt},
        {"volume not a number", [&] { model->watcherList().setAlertVolume(m, std::nan("")); }, std::nullopt},
        {"ten minutes", [&] { model->watcherList().setAlertDuration(m, 600000); }, Json{{"delivery", {{"durationMs", 600000}}}}},
        {"until dismissed", [&] { model->watcherList().setAlertDuration(m, 0); }, Json{{"delivery", {{"durationMs", 0}}}}},
        {"a millisecond more", [&] { model->watcherList().setAlertDuration(m, 600001); }, std::nullopt},
        {"below zero", [&] { model->watcherList().setAlertDuration(m, -1); }, std::nullopt},
        {"alarm on", [&] { model->watcherList().setChoice(m, QStringLiteral("alarm"), QStringLiteral("true")); }, Json{{"delivery", {{"alarm", true}}}}},
        {"visual off", [&] { model->watcherList().setChoice(m, QStringLiteral("visual"), QStringLiteral("false")); }, Json{{"delivery", {{"visual", false}}}}},
        {"full detail", [&] { model->watcherList().setChoice(m, QStringLiteral("detail"), QStringLiteral("full")); }, Json{{"delivery", {{"detail", "full"}}}}},
        {"alarm maybe", [&] { model->watcherList().setChoice(m, QStringLiteral("alarm"), QStringLiteral("yes")); }, std::nullopt},
        {"unknown field", [&] { model->watcherList().setChoice(m, QStringLiteral("colour"), QStringLiteral("red")); }, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        c.change();
        if (c.body) {
            ASSERT_TRUE(spinUntil([&] { return !server.requestsTo("PATCH", rulePath(m)).isEmpty(); }));
            EXPECT_EQ(lastBody(server, "PATCH", rulePath(m)), *c.body);
            // Success reloads the watchers.
            EXPECT_TRUE(spinUntil([&] { return monitorLoads() > 0; }));
        } else {
            spin(50);
            EXPECT_TRUE(server.requestsTo("PATCH", rulePath(m)).isEmpty());
        }
    }
}

TEST_F(WatcherOperationsTest, QuickChangesOfOneWatcherNeverUndoEachOther)
{
    build();
    startListening();
    const Monitor stale = create("Sales", Json{{"level", "info"}, {"style", "pulse"}});

    // The first change waits at the server; the row's copy of the watcher is not reloaded meanwhile.
    int patches = 0;
    server.route("PATCH", QStringLiteral("/v1/rules/*"), [&](const StubRequest &) {
        StubReply reply = StubReply::json(Json::object());
        if (patches++ == 0)
            reply.held();
        return reply;
    });
    model->watcherList().setAlertVolume(stale, 0.3);
    Monitor::Rule::Delivery warn = stale.rule.delivery;
    warn.level = Level::warn;
    model->watcherList().update(stale, warn);
    Monitor::Rule::Delivery siren = stale.rule.delivery;
    siren.style = Style::siren;
    model->watcherList().update(stale, siren);

    ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1; }));
    spin(50);
    EXPECT_EQ(server.requestsTo("PATCH", rulePath(stale)).size(), 1) << "the second change waits for the first";
    server.releaseHeld();
    ASSERT_TRUE(spinUntil([&] { return server.requestsTo("PATCH", rulePath(stale)).size() == 3; }));

    const QList<StubRequest> sent = server.requestsTo("PATCH", rulePath(stale));
    EXPECT_EQ(sent.at(0).json(), (Json{{"delivery", {{"volume", 0.3}}}}));
    const Json second = sent.at(1).json()["delivery"];
    EXPECT_EQ(second["level"], "warn");
    EXPECT_EQ(second["volume"], 0.3);
    const Json third = sent.at(2).json()["delivery"];
    EXPECT_EQ(third["level"], "warn");
    EXPECT_EQ(third["style"], "siren");
    EXPECT_EQ(third["volume"], 0.3);
}

TEST_F(WatcherOperationsTest, AFailureBecomesOneConversationLine)
{
    build();
    startListening();
    const Monitor m = create("Sales");
    server.route("PATCH", QStringLiteral("/v1/rules/*"), StubReply::json(Json{{"message", "This rule is locked."}}, 409));
    server.route("POST", QStringLiteral("/v1/events/test"), StubReply::json(Json{{"message", "Try again later."}}, 503));

    model->watcherList().setChoice(m, QStringLiteral("playOn"), QStringLiteral("phone"));
    ASSERT_TRUE(spinUntil([&] { return model->conversation().transcript().size() == 1; }));
    EXPECT_EQ(model->conversation().transcript().last().text, QStringLiteral("This rule is locked."));
    EXPECT_EQ(model->conversation().transcript().last().speaker, ChatTurn::Speaker::app);
    EXPECT_EQ(model->conversation().transcript().last().exchangeId, std::nullopt);

    model->watcherList().sendTestEvent();
    ASSERT_TRUE(spinUntil([&] { return model->conversation().transcript().size() == 2; }));
    EXPECT_EQ(model->conversation().transcript().last().text, QStringLiteral("Try again later."));

    // A pause that fails says nothing; the reload shows the true state.
    model->watcherList().toggle(m);
    ASSERT_TRUE(spinUntil([&] { return server.requestsTo("PATCH", rulePath(m)).size() == 2; }));
    spin(100);
    EXPECT_EQ(model->conversation().transcript().size(), 2);
    EXPECT_EQ(server.requestsTo("PATCH", rulePath(m)).size(), 2) << "nothing is retried";
}

TEST_F(WatcherOperationsTest, PausingStopsTheWatchersAlertsBeforeAsking)
{
    build();
    startListening();
    const Monitor m = create("Sales");
    Alert ringing;
    ringing.id = QStringLiteral("a1");
    ringing.ruleId = m.rule.id;
    ringing.title = QStringLiteral("Sale");
    ringing.alarm = true;
    model->overlay().show(ringing);
    ASSERT_TRUE(model->overlay().presentations().current);

    model->watcherList().toggle(m);
    EXPECT_FALSE(model->overlay().presentations().current);
    ASSERT_TRUE(spinUntil([&] { return !listed(m.rule.id).rule.active; }));
    EXPECT_EQ(lastBody(server, "PATCH", rulePath(m)), (Json{{"active", false}}));

    // Resuming dismisses nothing.
    model->overlay().show(ringing);
    model->watcherList().toggle(listed(m.rule.id));
    EXPECT_TRUE(model->overlay().presentations().current);
    ASSERT_TRUE(spinUntil([&] { return listed(m.rule.id).rule.active; }));
    model->overlay().clear();
}

TEST_F(WatcherOperationsTest, RemovingClosesItsConversationOnlyWhenTheServerAgrees)
{
    build();
    startListening();
    const Monitor kept = create("Kept");
    const Monitor gone = create("Gone");

    // The first deletion is refused; the next goes through.
    int deletes = 0;
    server.route("DELETE", QStringLiteral("/v1/rules/*"), [&](const StubRequest &) {
        return deletes++ == 0 ? StubReply::json(Json{{"message", "Not now."}}, 500) : StubReply::text(204);
    });
    // The history arrives after the refusal: the refusal's line stays.
    server.route("GET", QStringLiteral("/v1/rules/*/conversation"), StubReply::json(Json::array()).delayed(300));
    const auto open = [&](const Monitor &monitor) {
        for (const WatcherRow &r : model->watcherList().rows()) {
            if (r.model.id == monitor.rule.id)
                r.actions.open();
        }
    };
    open(kept);
    ASSERT_TRUE(model->conversation().focused());
    model->watcherList().remove(kept);
    ASSERT_TRUE(spinUntil([&] { return !model->conversation().isLoadingConversation(); }));
    ASSERT_EQ(model->conversation().transcript().size(), 1);
    EXPECT_TRUE(model->conversation().focused());
    EXPECT_EQ(model->conversation().transcript().last().text, QStringLiteral("Not now."));

    open(gone);
    ASSERT_EQ(model->conversation().focused()->rule.id, gone.rule.id);
    model->watcherList().remove(gone);
    ASSERT_TRUE(spinUntil([&] { return !model->conversation().focused(); }));
    EXPECT_EQ(deletes, 2);
    // Closed with no failure line of its own.
    EXPECT_TRUE(model->conversation().transcript().isEmpty());
}

TEST_F(WatcherOperationsTest, ThisComputersSoundOverride)
{
    Catalogue catalogue({QStringLiteral("lib_a")});
    build();
    startListening();
    const Monitor m = create("Sales", Json{{"durationMs", 20000}});
    const QByteArray path = preferencePath(m);

    // Muted: the dictionary changes at once, the preference goes to the server, nothing plays.
    model->watcherList().setLocal(m, SoundKey::bubble, true, false);
    EXPECT_TRUE(model->watcherList().isMutedHere(m));
    ASSERT_TRUE(spinUntil([&] { return !server.requestsTo("PUT", path).isEmpty(); }));
    EXPECT_EQ(lastBody(server, "PUT", path), (Json{{"soundKey", "bubble"}, {"muted", true}, {"audioAssetIds", Json::array()}}));
    spin(50);
    EXPECT_FALSE(model->overlay().presentations().current);

    // An older single sound is kept as a list of one; unmuted, the watcher plays as a preview.
    server.route("GET", QStringLiteral("/v1/surfaces/*/preferences"),
                 StubReply::json(Json::array({Json{{"ruleId", m.rule.id.toStdString()}, {"muted", true}, {"audioAssetId", "lib_a"}}})));
    runTask(model->session().refreshMonitors(true, false));
    model->watcherList().setLocal(m, std::nullopt, false, true);
    EXPECT_EQ(model->watcherList().surfacePreferences().value(m.rule.id).audioAssetIds, QStringList{QStringLiteral("lib_a")});
    ASSERT_TRUE(spinUntil([&] { return bool(model->overlay().presentations().current); }));
    const Alert preview = *model->overlay().presentations().current;
    EXPECT_EQ(preview.audioAssetId, QStringLiteral("lib_a"));
    EXPECT_EQ(preview.durationMs, 8000);
    EXPECT_FALSE(preview.soundMuted);
    model->overlay().clear();

    // A refused preference: one line, and the server's preferences come back.
    server.route("PUT", QStringLiteral("/v1/surfaces/*/preferences/*"), StubReply::json(Json{{"message", "No."}}, 400));
    model->watcherList().setLocal(m, SoundKey::cash, false, false);
    EXPECT_EQ(model->watcherList().surfacePreferences().value(m.rule.id).soundKey, SoundKey::cash);
    ASSERT_TRUE(spinUntil([&] { return model->conversation().transcript().size() == 1; }));
    EXPECT_EQ(model->conversation().transcript().last().text, QStringLiteral("No."));
    ASSERT_TRUE(spinUntil([&] { return model->watcherList().surfacePreferences().value(m.rule.id).soundKey == std::nullopt; }));
    EXPECT_EQ(model->watcherList().surfacePreferences().value(m.rule.id).audioAssetId, QStringLiteral("lib_a"));
}

TEST_F(WatcherOperationsTest, TheWatchersOwnSoundDropsThisComputersSoundButKeepsItsMute)
{
    build();
    startListening();
    const Monitor m = create("Sales");
    model->watcherList().setLocal(m, SoundKey::bubble, true, false);
    ASSERT_TRUE(spinUntil([&] { return !server.requestsTo("PUT", preferencePath(m)).isEmpty(); }));
    server.route("GET", QStringLiteral("/v1/surfaces/*/preferences"),
                 StubReply::json(Json::array({Json{{"ruleId", m.rule.id.toStdString()}, {"muted", true}, {"soundKey", "bubble"}}})));

    runTask(model->watcherList().setMonitorSound(m, SoundKey::sparkle, {}));
    EXPECT_EQ(model->watcherList().surfacePreferences().value(m.rule.id), (SurfacePreference{m.rule.id, std::nullopt, true, std::nullopt, QStringList()}));
    EXPECT_EQ(lastBody(server, "PUT", rulePath(m) + "/sound"), (Json{{"soundKey", "sparkle"}, {"audioAssetIds", Json::array()}}));
    EXPECT_EQ(listed(m.rule.id).rule.delivery.soundKey, SoundKey::sparkle);

    server.route("PUT", QStringLiteral("/v1/rules/*/sound"), StubReply::json(Json{{"message", "No."}}, 400));
    EXPECT_THROW(runTask(model->watcherList().setMonitorSound(m, SoundKey::cash, {})), ApiError);
}

TEST_F(WatcherOperationsTest, PreviewsOfADeliveryAndOfTheLookSettings)
{
    build();
    Monitor::Rule::Delivery delivery;
    delivery.level = Level::warn;
    delivery.volume = 0.5;
    delivery.colors = QStringList{QStringLiteral("#123456")};
    struct Case
    {
        const char *name;
        std::function<void()> play;
        QString title;
        std::optional<qint64> duration;
        SoundKey sound;
        std::optional<Level> level;
        std::optional<Style> style;
    };
    Monitor::Rule::Delivery critical;
    critical.level = Level::critical;
    const Case cases[] = {
        {"a warning delivery", [&] { model->watcherList().preview(delivery, QStringLiteral("Sales"), std::nullopt); }, QStringLiteral("Sales"), 8000,
         SoundKey::softChime, Level::warn, std::nullopt},
        {"a critical delivery", [&] { model->watcherList().preview(critical, QStringLiteral("Down"), std::nullopt); }, QStringLiteral("Down"), 3000,
         SoundKey::softChime, Level::critical, std::nullopt},
        {"a sound", [&] { model->watcherList().preview(SoundKey::cash); }, QStringLiteral("Tollbeck"), std::nullopt, SoundKey::cash, std::nullopt, std::nullopt},
        {"a style", [&] { model->watcherList().preview(Style::siren); }, title(Style::siren), 3200, SoundKey::woodTick, std::nullopt, Style::siren},
        {"a level", [&] { model->watcherList().preview(Level::input); }, QStringLiteral("Input"), 3200, SoundKey::softChime, Level::input, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model->overlay().clear();
        c.play();
        ASSERT_TRUE(model->overlay().presentations().current);
        const Alert &shown = *model->overlay().presentations().current;
        EXPECT_TRUE(shown.id.startsWith(QStringLiteral("preview-")));
        EXPECT_EQ(shown.title, c.title);
        EXPECT_EQ(shown.durationMs, c.duration);
        EXPECT_EQ(shown.soundKey, c.sound);
        EXPECT_EQ(shown.level, c.level);
        EXPECT_EQ(shown.style, c.style);
        EXPECT_FALSE(shown.soundMuted);
    }
    EXPECT_EQ(model->overlay().presentations().current->body, meaning(Level::input));
    model->overlay().clear();
}

TEST_F(WatcherOperationsTest, SoundTargetsOfEveryKindInOrder)
{
    build();
    startListening();
    const Monitor muted = create("Muted here", Json{{"audioAssetIds", {"lib_a"}}});
    const Monitor plain = create("Plain", Json{{"soundKey", "sparkle"}, {"audioAssetIds", {"lib_b"}}});
    const Monitor own = create("Own assets", Json{{"audioAssetIds", {"lib_a"}}});
    server.route("GET", QStringLiteral("/v1/surfaces/*/preferences"),
                 StubReply::json(Json::array({Json{{"ruleId", muted.rule.id.toStdString()}, {"muted", true}, {"soundKey", "bubble"}},
                                              Json{{"ruleId", own.rule.id.toStdString()}, {"muted", false}}})));
    runTask(model->session().refreshMonitors(true, false));
    SiteVisitsService::Record site;
    site.id = QUuid::createUuid();
    site.title = QStringLiteral("Visits");
    site.request.soundKey = QStringLiteral("loud_horn");
    local->list = {site};
    PrivateChatsService::Record chat;
    chat.id = QUuid::createUuid();
    chat.request.word = QStringLiteral("pronto");
    chat.request.soundKey = QStringLiteral("bubble");
    chat.request.audioAssetIds = QStringList{QStringLiteral("lib_c")};
    chats->list = {chat};

    const QList<SoundTarget> expectedTargets{
        {"server:" + muted.rule.id, QStringLiteral("Muted here"), {SoundKey::bubble, {}}},
        {"server:" + plain.rule.id, QStringLiteral("Plain"), {SoundKey::sparkle, {QStringLiteral("lib_b")}}},
        {"server:" + own.rule.id, QStringLiteral("Own assets"), {SoundKey::cash, {QStringLiteral("lib_a")}}},
        {"site:" + uuidText(site.id), QStringLiteral("Visits"), {SoundKey::softChime, {}}},
        {"private:" + uuidText(chat.id), expected("Conversa privada · pronto", "Private conversation · pronto"),
         {SoundKey::bubble, {QStringLiteral("lib_c")}}},
    };
    // The development server lists watchers of its own too; only those of this test are compared.
    QList<SoundTarget> targets = model->watcherList().soundTargets();
    targets.removeIf([&](const SoundTarget &target) {
        return std::none_of(expectedTargets.begin(), expectedTargets.end(), [&](const SoundTarget &e) { return e.id == target.id; });
    });
    ASSERT_EQ(targets.size(), expectedTargets.size());
    for (qsizetype i = 0; i < targets.size(); ++i) {
        EXPECT_EQ(targets.at(i).id, expectedTargets.at(i).id);
        EXPECT_EQ(targets.at(i).title, expectedTargets.at(i).title);
        EXPECT_EQ(targets.at(i).selection, expectedTargets.at(i).selection) << targets.at(i).title.toStdString();
    }
}

TEST_F(WatcherOperationsTest, SavingSoundsWhereEachKindKeepsThem)
{
    Catalogue catalogue({QStringLiteral("lib_a"), QStringLiteral("lib_b")});
    build();
    startListening();
    const Monitor m = create("Sales", Json{{"soundKey", "bubble"}});
    SiteVisitsService::Record site;
    site.id = QUuid::createUuid();
    local->list = {site};
    PrivateChatsService::Record chat;
    chat.id = QUuid::createUuid();
    chats->list = {chat};
    const QString siteTarget = "site:" + uuidText(site.id);
    const QString chatTarget = "private:" + uuidText(chat.id);

    // Unknown sounds and unknown watchers change nothing.
    EXPECT_EQ(saveErrorCode(model->watcherList().saveSounds("server:" + m.rule.id, {SoundKey::cash, {QStringLiteral("lib_gone")}})), 1);
    EXPECT_EQ(saveErrorCode(model->watcherList().saveSounds(QStringLiteral("server:deleted"), {SoundKey::cash, {}})), 1);
    EXPECT_EQ(saveErrorCode(model->watcherList().saveSounds(QStringLiteral("site:"), {SoundKey::cash, {}})), 1);
    EXPECT_TRUE(server.requestsTo("PUT", rulePath(m) + "/sound").isEmpty());

    // A server watcher without a key in the selection keeps its own key.
    runTask(model->watcherList().saveSounds("server:" + m.rule.id, {std::nullopt, {QStringLiteral("lib_a")}}));
    EXPECT_EQ(lastBody(server, "PUT", rulePath(m) + "/sound"), (Json{{"soundKey", "bubble"}, {"audioAssetIds", {"lib_a"}}}));
    EXPECT_EQ(listed(m.rule.id).rule.delivery.audioAssetIds, QStringList{QStringLiteral("lib_a")});

    // This computer's watcher: stored and pushed; a store that cannot save still keeps it, and says so.
    const int loads = monitorLoads();
    runTask(model->watcherList().saveSounds(siteTarget, {SoundKey::cash, {QStringLiteral("lib_b")}}));
    EXPECT_EQ(local->calls.last(), "restyle " + uuidText(site.id) + " - cash lib_b - -");
    EXPECT_TRUE(spinUntil([&] { return monitorLoads() > loads; }));
    local->failure = QStringLiteral("Could not save this computer's watchers yet; retrying.");
    EXPECT_EQ(saveErrorCode(model->watcherList().saveSounds(siteTarget, {SoundKey::woodTick, {}})), 2);
    EXPECT_EQ(local->list.first().request.soundKey, QStringLiteral("wood_tick"));

    // A store that has not read its watchers yet: no success without a save.
    local->failure.reset();
    local->error.reset();
    local->ready = false;
    local->calls.clear();
    EXPECT_EQ(saveErrorCode(model->watcherList().saveSounds(siteTarget, {SoundKey::cash, {}})), 1);
    EXPECT_TRUE(local->calls.isEmpty());
    chats->ready = false;
    EXPECT_EQ(saveErrorCode(model->watcherList().saveSounds(chatTarget, {SoundKey::cash, {}})), 1);
    EXPECT_TRUE(chats->calls.isEmpty());

    // A private conversation: stored; a failed save keeps the old sounds and says so.
    chats->ready = true;
    runTask(model->watcherList().saveSounds(chatTarget, {SoundKey::sparkle, {QStringLiteral("lib_a")}}));
    EXPECT_EQ(chats->list.first().request.soundKey, QStringLiteral("sparkle"));
    chats->failSave = true;
    EXPECT_EQ(saveErrorCode(model->watcherList().saveSounds(chatTarget, {std::nullopt, {}})), 2);
    EXPECT_EQ(chats->list.first().request.soundKey, QStringLiteral("sparkle"));

    // An identifier that is no UUID: nothing, and no error.
    local->ready = true;
    local->list.first().id = QUuid();
    EXPECT_NO_THROW(runTask(model->watcherList().saveSounds(QStringLiteral("site:") + uuidText(QUuid()), {SoundKey::cash, {}})));
}

TEST_F(WatcherOperationsTest, TestingASelectionNamesTheSoundThatPlays)
{
    Catalogue catalogue({QStringLiteral("lib_a"), QStringLiteral("lib_b")});
    build();
    model->watcherList().testSounds({SoundKey::cash, {QStringLiteral("lib_a"), QStringLiteral("lib_b")}});
    ASSERT_TRUE(model->overlay().presentations().current);
    Alert shown = *model->overlay().presentations().current;
    ASSERT_TRUE(shown.audioAssetId);
    EXPECT_EQ(shown.body, "Title of " + *shown.audioAssetId);
    EXPECT_EQ(shown.durationMs, 4000);
    EXPECT_EQ(shown.level, Level::done);
    model->overlay().clear();

    model->watcherList().testSounds({std::nullopt, {}});
    shown = *model->overlay().presentations().current;
    EXPECT_EQ(shown.soundKey, SoundKey::softChime);
    EXPECT_EQ(shown.body, label(SoundKey::softChime));
    EXPECT_EQ(shown.title, expected("Testando se está funcionando", "Testing that it works"));
    model->overlay().clear();
}
