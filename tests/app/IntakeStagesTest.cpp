// The stages of an alert with their diagnostics, log lines and receipts; local alerts; the alert
// history; the account message.

#include "IntakeFixture.h"

#include "alerts/OverlayController.h"
#include "app/AccountController.h"
#include "app/Diagnostics.h"

#include "Language.h"
#include "app/SessionController.h"

#include <QSignalSpy>

using namespace intake;

namespace {

constexpr qint64 dayMs = 86'400'000;

const Diagnostics::Entry *entryOf(AppModel &model, const QString &traceID, const QString &code)
{
    for (const Diagnostics::Entry &entry : model.diagnostics().entries()) {
        if (entry.traceID == traceID && entry.code == code)
            return &entry;
    }
    return nullptr;
}

} // namespace

TEST_F(IntakeTest, ADeliveredAlertLeavesThreeEntriesAndThreeReceipts)
{
    make();
    startListening();
    const QString id = newAlertId();
    model->intake().receive(alertOf(alertFrame(id, std::nullopt)));
    // The band's player has no sounds here: the sound stage is a failure.
    const QStringList stages{QStringLiteral("received"), QStringLiteral("audio_failed"), QStringLiteral("visual_presented")};
    ASSERT_TRUE(spinUntil([&] { return receipts(id).size() == 3; }));
    QStringList arrived = receipts(id);
    std::sort(arrived.begin(), arrived.end());
    QStringList expected = stages;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(arrived, expected);
    for (const StubRequest &request : server.requestsTo("POST", ("/v1/alerts/" + id + "/receipts").toUtf8())) {
        EXPECT_EQ(request.json().value("installationId", std::string()).rfind("mac-", 0), 0u) << request.body.toStdString();
        EXPECT_EQ(request.json().value("elapsedMs", -1), 0);
    }
    for (const QString &stage : stages) {
        const Diagnostics::Entry *entry = entryOf(*model, id, stage);
        ASSERT_TRUE(entry) << stage.toStdString();
        EXPECT_EQ(entry->elapsedMs, 0);
        EXPECT_EQ(entry->soundID, stage.startsWith(QStringLiteral("audio_")) ? std::optional(QStringLiteral("cash")) : std::nullopt);
    }
    EXPECT_TRUE(spinUntil([&] { return model->intake().telemetryInFlight() == 0; }));
}

// Stages the band reports for alerts of every kind.
TEST_F(IntakeTest, WhatEachStageLeavesBehind)
{
    make();
    startListening();
    const double now = manualClock.uptime();
    struct Case
    {
        const char *name;
        QString id;
        const char *stage;
        std::optional<double> receivedAgo;
        std::optional<double> observedAgo;
        std::optional<QString> asset;
        std::optional<qint64> entryMs; // absent: no entry expected to carry a time
        std::optional<QString> soundID;
        std::optional<QString> timingLine;
        std::optional<QString> localLine;
        std::optional<qint64> receiptMs;
    };
    const QString a = newAlertId(), b = QStringLiteral("not-a-uuid"), c = newAlertId(), d = newAlertId(), e = QStringLiteral("preview-1"),
                  f = newAlertId();
    const Case cases[] = {
        {"fallback of a server alert", a, "audio_fallback", 1.5, std::nullopt, QStringLiteral("lib_x"), 1500, QStringLiteral("lib_x"),
         std::nullopt, std::nullopt, std::nullopt},
        {"identifier not a UUID", b, "visual_presented", 1.0, std::nullopt, std::nullopt, 1000, std::nullopt, std::nullopt, std::nullopt,
         std::nullopt},
        {"received more than a day ago", c, "audio_started", 90'000.0, std::nullopt, std::nullopt, dayMs, QStringLiteral("cash"),
         QStringLiteral("Alert telemetry: id=%1 stage=audio_started elapsedMs=86400000").arg(c), std::nullopt, dayMs},
        {"observed here more than a day ago", d, "visual_presented", std::nullopt, 90'000.0, std::nullopt, dayMs, std::nullopt, std::nullopt,
         QStringLiteral("Local observation alert: id=%1 stage=visual_presented captureToStageMs=90000000").arg(d), std::nullopt},
        {"preview", e, "muted", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"muted server alert", f, "muted", 0.25, std::nullopt, std::nullopt, 250, std::nullopt,
         QStringLiteral("Alert telemetry: id=%1 stage=muted elapsedMs=250").arg(f), std::nullopt, 250},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.name);
        log.clear();
        Alert alert = alertOf(alertFrame(t.id, QStringLiteral("r-") + t.id));
        alert.audioAssetId = t.asset;
        if (t.receivedAgo)
            alert.receivedUptime = now - *t.receivedAgo;
        if (t.observedAgo)
            alert.observationUptime = now - *t.observedAgo;
        model->overlay().onTelemetry(alert, QString::fromLatin1(t.stage));

        const Diagnostics::Entry *entry = entryOf(*model, t.id, QString::fromLatin1(t.stage));
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->monitorID, QStringLiteral("r-") + t.id);
        EXPECT_EQ(entry->elapsedMs, t.entryMs);
        EXPECT_EQ(entry->soundID, t.soundID);
        const QStringList timing = log.lines().filter(QStringLiteral("Alert telemetry: id="));
        EXPECT_EQ(timing, t.timingLine ? QStringList{*t.timingLine} : QStringList());
        const QStringList local = log.lines().filter(QStringLiteral("Local observation alert"));
        EXPECT_EQ(local, t.localLine ? QStringList{*t.localLine} : QStringList());
        spin(50);
        const auto posted = server.requestsTo("POST", ("/v1/alerts/" + t.id + "/receipts").toUtf8());
        ASSERT_EQ(posted.size(), t.receiptMs ? 1 : 0);
        if (t.receiptMs) {
            EXPECT_EQ(posted[0].json().value("elapsedMs", qint64(-1)), *t.receiptMs);
        }
    }
}

TEST_F(IntakeTest, AtMostThirtyTwoReceiptsTravelAndNoneIsRetried)
{
    make();
    startListening();
    server.route("POST", QStringLiteral("/v1/alerts/*/receipts"), StubReply::text(204).held());
    QList<Alert> alerts;
    for (int i = 0; i < 33; ++i) {
        Alert alert = alertOf(alertFrame(newAlertId(), std::nullopt));
        alert.receivedUptime = manualClock.uptime();
        alerts.append(alert);
        model->overlay().onTelemetry(alert, QStringLiteral("visual_presented"));
    }
    EXPECT_EQ(model->intake().telemetryInFlight(), 32);
    EXPECT_EQ(log.count(QStringLiteral("Alert telemetry upload queue full")), 1);
    ASSERT_TRUE(spinUntil([&] { return server.heldCount() > 0; }));
    spin(50);
    EXPECT_TRUE(receipts(alerts.last().id).isEmpty());

    // Failing uploads free their places too, and are not tried again.
    server.route("POST", QStringLiteral("/v1/alerts/*/receipts"), StubReply::json(Json{{"message", "no"}}, 500));
    server.releaseHeld();
    ASSERT_TRUE(spinUntil([&] {
        server.releaseHeld();
        return model->intake().telemetryInFlight() == 0;
    }));
    const int failures = log.count(QStringLiteral("Alert telemetry upload failed; local timing retained"));
    EXPECT_GT(failures, 0);
    const int posted = int(server.requests().size());
    spin(100);
    EXPECT_EQ(server.requests().size(), posted);

    model->overlay().onTelemetry(alerts.last(), QStringLiteral("audio_started"));
    ASSERT_TRUE(spinUntil([&] { return model->intake().telemetryInFlight() == 0; }));
    EXPECT_EQ(receipts(alerts.last().id), QStringList{QStringLiteral("audio_started")});
    EXPECT_EQ(log.count(QStringLiteral("Alert telemetry upload failed; local timing retained")), failures + 1);
}

TEST_F(IntakeTest, AReceiptOfTheSessionBeforeASignOutIsNotPosted)
{
    make();
    startListening();
    Alert alert = alertOf(alertFrame(newAlertId(), std::nullopt));
    alert.receivedUptime = manualClock.uptime();
    model->overlay().onTelemetry(alert, QStringLiteral("visual_presented"));
    EXPECT_EQ(model->intake().telemetryInFlight(), 1);
    model->session().signOut();
    ASSERT_TRUE(spinUntil([&] { return model->intake().telemetryInFlight() == 0; }));
    spin(50);
    EXPECT_TRUE(receipts(alert.id).isEmpty());
}

// ---- local alerts ----

TEST_F(IntakeTest, AnnouncementsAndPrivateConversationAlertsGoOnTheBand)
{
    make();
    startListening();
    QSignalSpy changed(&model->intake(), &AlertIntake::telemetryInFlightChanged);

    model->intake().announceCreated(QStringLiteral("Vendas"), QStringLiteral("#FF0000"), 0.5);
    const Alert announced = *model->overlay().presentations().current;
    EXPECT_TRUE(announced.id.startsWith(QStringLiteral("preview-")));
    EXPECT_EQ(announced.id.mid(8), announced.id.mid(8).toUpper());
    EXPECT_EQ(announced.title, expected("Monitor criado", "Watcher created"));
    EXPECT_EQ(announced.body, QStringLiteral("Vendas"));
    EXPECT_EQ(announced.soundKey, SoundKey::softChime);
    EXPECT_EQ(announced.audioAssetId, std::nullopt); // the library here lacks the chime asset
    EXPECT_EQ(announced.colors, QStringList{QStringLiteral("#FF0000")});
    EXPECT_EQ(announced.durationMs, 5000);
    EXPECT_EQ(announced.volume, 0.5);
    EXPECT_EQ(announced.level, Level::info);
    EXPECT_EQ(announced.style, Style::pulse);
    EXPECT_EQ(announced.ruleId, std::nullopt);
    EXPECT_EQ(announced.receivedUptime, std::nullopt);
    const Diagnostics::Entry *queued = entryOf(*model, announced.id, QStringLiteral("queued"));
    ASSERT_TRUE(queued);
    EXPECT_EQ(queued->monitorID, std::nullopt);

    // A second announcement right away waits its turn.
    PrivateChatRequest request;
    request.word = QStringLiteral("prazo");
    request.color = QStringLiteral("#00FF00");
    ASSERT_TRUE(privateChats->activationHeard());
    privateChats->activation(request);
    ASSERT_EQ(model->overlay().presentations().pending.size(), 1);
    EXPECT_EQ(model->overlay().presentations().pending.first().body,
              expected("Conversa privada · prazo", "Private conversation · prazo"));

    request.soundKey = QStringLiteral("no_such_key");
    privateChats->alert(request, 1);
    ASSERT_EQ(model->overlay().presentations().pending.size(), 2);
    const Alert word = model->overlay().presentations().pending.last();
    EXPECT_EQ(word.title, expected("Conversa privada", "Private conversation"));
    EXPECT_EQ(word.body, expected("“prazo” apareceu 1 nova(s) vez(es).", "“prazo” appeared 1 new time(s)."));
    EXPECT_EQ(word.soundKey, SoundKey::softChime);
    EXPECT_EQ(word.durationMs, 5000);
    EXPECT_EQ(word.colors, QStringList{QStringLiteral("#00FF00")});
    EXPECT_FALSE(QUuid::fromString(word.id).isNull());

    request.soundKey = QStringLiteral("bubble");
    request.durationMs = 800;
    privateChats->alert(request, 3);
    EXPECT_EQ(model->overlay().presentations().pending.last().soundKey, SoundKey::bubble);
    EXPECT_EQ(model->overlay().presentations().pending.last().durationMs, 800);

    // Local alerts carry no receipts.
    spin(50);
    EXPECT_EQ(changed.count(), 0);
}

// ---- the alert history ----

TEST_F(IntakeTest, OnlyTheNewestHistoryLoadOfTheSessionApplies)
{
    make();
    startListening();
    QSignalSpy changed(&model->intake(), &AlertIntake::historyChanged);
    const Json older = Json::array({Json{{"id", "h-old"}, {"ruleId", "r1"}, {"title", "Antigo"}, {"body", "b"}, {"firedAt", "2026-12-01T10:00:00Z"}}});
    const Json newer = Json::array({Json{{"id", "h-new"}, {"ruleId", "r1"}, {"title", "Novo"}, {"body", "b"}, {"firedAt", "2026-12-02T10:00:00Z"}}});

    server.route("GET", QStringLiteral("/v1/alerts"), StubReply::json(older).held());
    auto first = std::make_shared<bool>(false);
    detach([](AppModel *m, std::shared_ptr<bool> done) -> QCoro::Task<void> {
        co_await m->intake().refreshHistory();
        *done = true;
    }(model.get(), first), "test", "first load");
    ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1; }));
    EXPECT_TRUE(model->intake().isLoadingHistory());

    server.route("GET", QStringLiteral("/v1/alerts"), StubReply::json(newer));
    runCoro(model->intake().refreshHistory());
    ASSERT_EQ(model->intake().alertHistory().size(), 1);
    EXPECT_EQ(model->intake().alertHistory().first().id, QStringLiteral("h-new"));
    EXPECT_FALSE(model->intake().isLoadingHistory());

    server.releaseHeld();
    ASSERT_TRUE(spinUntil([&] { return *first; }));
    EXPECT_EQ(model->intake().alertHistory().first().id, QStringLiteral("h-new"));
    EXPECT_FALSE(model->intake().isLoadingHistory());

    // A failure keeps the list and explains; the next success clears the text.
    server.route("GET", QStringLiteral("/v1/alerts"), StubReply::json(Json{{"message", "no"}}, 500));
    runCoro(model->intake().refreshHistory());
    EXPECT_EQ(model->intake().alertHistory().first().id, QStringLiteral("h-new"));
    EXPECT_EQ(model->intake().historyStatus(), expected("Não consegui atualizar o histórico. Confira a conexão e tente de novo.",
                                                "History could not refresh. Check your connection and try again."));
    server.route("GET", QStringLiteral("/v1/alerts"), StubReply::json(older));
    runCoro(model->intake().refreshHistory());
    EXPECT_EQ(model->intake().historyStatus(), std::nullopt);
    EXPECT_EQ(model->intake().alertHistory().first().id, QStringLiteral("h-old"));
}

TEST_F(IntakeTest, AHistoryLoadStoppedOrOvertakenBySignOutAppliesNothing)
{
    make();
    startListening();
    const Json items = Json::array({Json{{"id", "h1"}, {"ruleId", "r1"}, {"title", "t"}, {"body", "b"}, {"firedAt", "2026-12-01T10:00:00Z"}}});

    // Stopped while the request runs: nothing applied, the flag still cleared.
    server.route("GET", QStringLiteral("/v1/alerts"), StubReply::json(items).held());
    std::stop_source stop;
    auto done = std::make_shared<bool>(false);
    detach([](AppModel *m, std::stop_token token, std::shared_ptr<bool> finished) -> QCoro::Task<void> {
        co_await m->intake().refreshHistory(token);
        *finished = true;
    }(model.get(), stop.get_token(), done), "test", "stopped load");
    ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1; }));
    stop.request_stop();
    ASSERT_TRUE(spinUntil([&] { return *done; }));
    EXPECT_TRUE(model->intake().alertHistory().isEmpty());
    EXPECT_EQ(model->intake().historyStatus(), std::nullopt);
    EXPECT_FALSE(model->intake().isLoadingHistory());

    // Overtaken by a sign-out: the result is dropped and the flag left alone.
    server.releaseHeld(); // the abandoned request
    ASSERT_EQ(server.heldCount(), 0);
    *done = false;
    detach([](AppModel *m, std::shared_ptr<bool> finished) -> QCoro::Task<void> {
        co_await m->intake().refreshHistory();
        *finished = true;
    }(model.get(), done), "test", "load before sign-out");
    ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1; }));
    model->session().signOut();
    ASSERT_TRUE(spinUntil([&] { return model->session().connection() == SessionController::Connection::signedOut(); }));
    EXPECT_FALSE(model->intake().isLoadingHistory());
    server.releaseHeld();
    ASSERT_TRUE(spinUntil([&] { return *done; }));
    EXPECT_TRUE(model->intake().alertHistory().isEmpty());
    EXPECT_FALSE(model->intake().isLoadingHistory());
}

// ---- the account message ----

TEST_F(IntakeTest, AnAccountMessageStaysEightSecondsUnlessANewerOneReplacesIt)
{
    make();
    model->account().showAccountStatus(QStringLiteral("primeira"));
    manualClock.advance(3);
    model->account().showAccountStatus(QStringLiteral("segunda"));
    EXPECT_EQ(model->account().accountStatus(), QStringLiteral("segunda"));
    manualClock.advance(5.5); // the first message's 8 s are over
    spin(10);
    EXPECT_EQ(model->account().accountStatus(), QStringLiteral("segunda"));
    manualClock.advance(2.5);
    ASSERT_TRUE(spinUntil([&] { return !model->account().accountStatus(); }));

    // The timer of a message shown while the model goes away finds nothing to clear.
    model->account().showAccountStatus(QStringLiteral("última"));
    model.reset();
    manualClock.advance(8);
    spin(10);
}
