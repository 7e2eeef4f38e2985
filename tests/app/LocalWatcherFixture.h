#pragma once

// A connected app model whose watchers of this computer are the program's own store (over the in-memory
// vault), against the development server, whose watcher listing the test can freeze.

#include "IntakeFixture.h"

#include "sitevisits/SiteVisitCenter.h"
#include "app/SessionController.h"
#include "platform/UserDefaults.h"

namespace intake {

inline SiteVisitRequest visit(const QString &host, const char *color = "#16a34a")
{
    SiteVisitRequest request;
    request.host = host;
    request.color = QString::fromUtf8(color);
    request.soundKey = QStringLiteral("cash");
    request.volume = 0.4;
    return request;
}

// Someone listens for this signal of `sender` (the check QObject keeps to itself and its own kind).
template <typename Signal>
bool heard(const QObject &sender, Signal signal)
{
    struct Listened : QObject
    {
        using QObject::isSignalConnected;
    };
    return (sender.*(&Listened::isSignalConnected))(QMetaMethod::fromSignal(signal));
}

class LocalWatcherTest : public IntakeTest
{
protected:
    void SetUp() override
    {
        IntakeTest::SetUp();
        // The program's own store of this computer's watchers, over the in-memory vault.
        make(true, [](AppModel::Dependencies &deps) { deps.siteVisits.reset(); });
        model->api().setTimeouts(ApiClient::Timeouts{.request = 2});
        startListening();
        runTask(model->siteVisits().loaded());
        ASSERT_TRUE(model->siteVisits().storageReady());
        server.route("GET", QStringLiteral("/v1/monitors"), [this](const StubRequest &) {
            return StubReply::json(frozen ? *frozen : dev.monitors());
        });
    }
    void TearDown() override
    {
        server.setFault({});
        IntakeTest::TearDown();
    }

    SiteVisitsService &local() { return model->siteVisits(); }
    SiteVisitCenter &center() { return dynamic_cast<SiteVisitCenter &>(model->siteVisits()); }

    // One pass over a fresh listing, to its end (and the end of any pass it replays).
    void pass()
    {
        runTask(model->session().refreshMonitors(false, false));
        settle();
    }
    void settle() { ASSERT_TRUE(spinUntil([&] { return !model->deviceSync().running(); }, 20000)); }

    QUuid watch(const QString &host)
    {
        const std::optional<QUuid> id = local().watch(visit(host), false);
        EXPECT_TRUE(id);
        return id.value_or(QUuid());
    }

    std::optional<SiteVisitsService::Record> record(const QUuid &id)
    {
        for (const SiteVisitsService::Record &r : local().records()) {
            if (r.id == id)
                return r;
        }
        return std::nullopt;
    }

    // The device rules the server lists now, by id.
    QMap<QString, Json> deviceRules() const
    {
        QMap<QString, Json> rules;
        for (const Json &monitor : dev.monitors()) {
            if (monitor["rule"]["source"]["provider"] == "device")
                rules.insert(QString::fromStdString(monitor["rule"]["id"].get<std::string>()), monitor["rule"]);
        }
        return rules;
    }

    // Requests that change the server's device watchers.
    int changes() const
    {
        int count = 0;
        for (const StubRequest &request : server.requests()) {
            if (request.method == "POST" || request.method == "PUT" || request.method == "DELETE")
                ++count;
        }
        return count;
    }

    std::optional<Json> frozen; // a listing the server keeps answering with, when set
};

} // namespace intake
