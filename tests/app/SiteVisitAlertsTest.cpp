// Matches of this computer's watchers, handed to the model the way the engine hands them (the store's
// occurrence signal): the band, its sound and texts, the device event of the linked rule, and the
// rule's conditions that keep the band away.

#include "LocalWatcherFixture.h"

#include "alerts/OverlayController.h"
#include "sitevisits/SiteVisitRecord.h"

namespace intake {
namespace {

class SiteVisitAlertsTest : public LocalWatcherTest
{
protected:
    // A watcher of this computer mirrored to a server rule; returns its identifier.
    QUuid linked(SiteVisitRequest request)
    {
        const std::optional<QUuid> id = local().watch(request, false);
        EXPECT_TRUE(id);
        local().restyle(*id, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0.4);
        pass();
        EXPECT_TRUE(record(*id)->serverRuleId);
        return *id;
    }
    QString ruleOf(const QUuid &id) { return record(id)->serverRuleId.value_or(QString()); }

    SiteVisitOccurrence occurrence(const SiteVisitRequest &request, std::optional<QUuid> monitorID)
    {
        SiteVisitOccurrence o;
        o.request = request;
        o.url = QStringLiteral("https://www.") + *request.host + QStringLiteral("/pedido");
        o.observedAt = 1'796'000'000;
        o.observedUptime = 42.5;
        o.monitorID = monitorID;
        return o;
    }

    void occur(const SiteVisitOccurrence &o)
    {
        ASSERT_TRUE(heard(center(), &SiteVisitCenter::visited));
        Q_EMIT center().visited(o);
    }

    std::optional<Alert> shown() const { return model->overlay().presentations().current; }

    QList<Json> events(const QString &ruleId) const
    {
        QList<Json> out;
        for (const StubRequest &request : server.requestsTo("POST", ("/v1/rules/" + ruleId + "/device-events").toUtf8()))
            out.append(request.json());
        return out;
    }
    // Waits for the device event with this key: whatever was reported before it has arrived too.
    Json eventWith(const QString &ruleId, const QString &dedupeKey)
    {
        Json found;
        EXPECT_TRUE(spinUntil([&] {
            for (const Json &event : events(ruleId)) {
                if (event["dedupeKey"] == dedupeKey.toStdString())
                    found = event;
            }
            return !found.is_null();
        }));
        return found;
    }
};

TEST_F(SiteVisitAlertsTest, AMatchOfALinkedWatcherShowsItsBandAndReportsTheEventOnce)
{
    SiteVisitRequest request = visit(QStringLiteral("loja.example.com"));
    request.name = QStringLiteral("Pedidos");
    request.durationMs = 3000;
    const QUuid id = linked(request);
    const QString rule = ruleOf(id);

    occur(occurrence(record(id)->request, id));
    ASSERT_TRUE(shown());
    const Alert alert = *shown();
    EXPECT_EQ(alert.title, QStringLiteral("loja.example.com"));
    EXPECT_EQ(alert.body, QStringLiteral("opened on this computer"));
    EXPECT_EQ(alert.soundKey, SoundKey::cash);
    EXPECT_EQ(alert.colors, QStringList{record(id)->request.color});
    EXPECT_EQ(alert.durationMs, 3000);
    EXPECT_EQ(alert.volume, 0.4);
    EXPECT_EQ(alert.coalescing, QStringLiteral("watcher:") + SiteVisitRecord::idText(id));
    EXPECT_EQ(alert.firedAt, QDateTime::fromSecsSinceEpoch(1'796'000'000, Qt::UTC));
    EXPECT_EQ(alert.observationUptime, 42.5);
    EXPECT_FALSE(alert.alarm);
    EXPECT_TRUE(alert.showsOnScreen);
    EXPECT_FALSE(alert.ruleId);

    const Json event = eventWith(rule, alert.id);
    EXPECT_EQ(event, (Json{{"occurredAt", "2026-11-30T00:53:20Z"},
                           {"title", "loja.example.com \u00B7 Pedidos"},
                           {"message", "opened on this computer"},
                           {"dedupeKey", alert.id.toStdString()}}));
    model->overlay().clear();

    // The same content alerted again: a band, no second event.
    SiteVisitOccurrence again = occurrence(record(id)->request, id);
    again.repeated = true;
    again.reason = QStringLiteral("Pedido novo de novo");
    occur(again);
    ASSERT_TRUE(shown());
    EXPECT_EQ(shown()->body, QStringLiteral("Pedido novo de novo"));
    const QString repeatedId = shown()->id;
    model->overlay().clear();
    occur(occurrence(record(id)->request, id));
    eventWith(rule, shown()->id);
    for (const Json &e : events(rule))
        EXPECT_NE(e["dedupeKey"], repeatedId.toStdString());
    EXPECT_EQ(events(rule).size(), 2);
    model->overlay().clear();
}

TEST_F(SiteVisitAlertsTest, TheTextOfTheAlertComesFromTheReasonThePhraseOrTheKindOfWatcher)
{
    struct Case
    {
        const char *name;
        std::function<void(SiteVisitRequest &, SiteVisitOccurrence &)> shape;
        QString body;
    };
    const Case cases[] = {
        {"image with a reason", [](SiteVisitRequest &q, SiteVisitOccurrence &o) { q.visualDetector = "nudity"; o.reason = "Imagem"; },
         QStringLiteral("Imagem")},
        {"image", [](SiteVisitRequest &q, SiteVisitOccurrence &) { q.visualDetector = "nudity"; }, QStringLiteral("\U0001F51E")},
        {"reason", [](SiteVisitRequest &q, SiteVisitOccurrence &o) { q.contains = "pix"; o.reason = "Pix recebido"; },
         QStringLiteral("Pix recebido")},
        {"phrase over page content",
         [](SiteVisitRequest &q, SiteVisitOccurrence &) {
             q.contains = "pix";
             q.observation = "page_content";
         },
         QStringLiteral("\u201Cpix\u201D on this computer")},
        {"page content", [](SiteVisitRequest &q, SiteVisitOccurrence &) { q.observation = "page_content"; },
         QStringLiteral("Matching content on this computer")},
        {"visit", [](SiteVisitRequest &, SiteVisitOccurrence &) {}, QStringLiteral("opened on this computer")},
    };
    for (const Case &c : cases) {
        SiteVisitRequest request = visit(QStringLiteral("loja.example.com"));
        SiteVisitOccurrence o = occurrence(request, std::nullopt);
        c.shape(request, o);
        o.request = request;
        occur(o);
        ASSERT_TRUE(shown()) << c.name;
        EXPECT_EQ(shown()->body, c.body) << c.name;
        // Without a watcher: no coalescing key and no event.
        EXPECT_FALSE(shown()->coalescing) << c.name;
        model->overlay().clear();
    }
    for (const StubRequest &request : server.requests())
        EXPECT_FALSE(request.path.endsWith("/device-events")) << request.path.toStdString();
}

TEST_F(SiteVisitAlertsTest, TheLinkedRulesDeliveryDecidesTheBandButTheEventIsReportedAllTheSame)
{
    const QUuid id = linked(visit(QStringLiteral("loja.example.com")));
    const QString rule = ruleOf(id);
    struct Case
    {
        const char *field;
        Json value;
        bool headphones;
        bool band;
    };
    const Case cases[] = {
        {"playOn", "phone", false, false},
        {"headphones", "without", true, false},
        {"headphones", "with", false, false},
        {"headphones", "with", true, true},
        {"headphones", "any", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.value.dump() + (c.headphones ? " on headphones" : " on speakers"));
        runTask(model->api().updateDeliveryChoice(rule, QStringLiteral("playOn"), QStringLiteral("all")));
        runTask(model->api().updateDeliveryChoice(rule, QStringLiteral("headphones"), QStringLiteral("any")));
        runTask(model->api().updateDeliveryChoice(rule, QString::fromUtf8(c.field), QString::fromStdString(c.value.get<std::string>())));
        route->setDefaultSink(c.headphones ? std::optional<AudioSinkInfo>(headphonesSink()) : std::nullopt);
        pass();
        const qsizetype before = events(rule).size();
        occur(occurrence(record(id)->request, id));
        EXPECT_EQ(shown().has_value(), c.band);
        model->overlay().clear();
        EXPECT_TRUE(spinUntil([&] { return events(rule).size() == before + 1; }));
    }
    EXPECT_EQ(events(rule).size(), qsizetype(std::size(cases)));

    // An alarm that stays off the screen.
    runTask(model->api().updateDeliveryFlag(rule, QStringLiteral("alarm"), true));
    runTask(model->api().updateDeliveryFlag(rule, QStringLiteral("visual"), false));
    pass();
    occur(occurrence(record(id)->request, id));
    ASSERT_TRUE(shown());
    EXPECT_TRUE(shown()->alarm);
    EXPECT_FALSE(shown()->showsOnScreen);
    model->overlay().clear();
}

TEST_F(SiteVisitAlertsTest, AnAmountAnotherSourceJustToldIsNotToldAgain)
{
    const QUuid id = linked(visit(QStringLiteral("loja.example.com")));
    const QString rule = ruleOf(id);
    SiteVisitOccurrence kept = occurrence(record(id)->request, std::nullopt);
    kept.reason = QStringLiteral("Venda de R$ 10,00");
    occur(kept);
    ASSERT_TRUE(shown());
    model->overlay().clear();

    SiteVisitOccurrence mine = occurrence(record(id)->request, id);
    mine.reason = QStringLiteral("Pix de R$ 10,00 recebido");
    occur(mine);
    EXPECT_FALSE(shown()) << "the same amount at the same place from another source";

    // Image watchers are never held back by amounts.
    SiteVisitRequest image = record(id)->request;
    image.visualDetector = QStringLiteral("nudity");
    SiteVisitOccurrence picture = occurrence(image, id);
    picture.reason = QStringLiteral("R$ 10,00");
    occur(picture);
    ASSERT_TRUE(shown());
    const QString trace = shown()->id;
    model->overlay().clear();
    eventWith(rule, trace);
    EXPECT_EQ(events(rule).size(), 1) << "no event for the amount held back";
}

TEST_F(SiteVisitAlertsTest, TheEventTitleAndMessageAreCutButTheBandKeepsTheWholeText)
{
    SiteVisitRequest request = visit(QStringLiteral("loja.example.com"));
    request.name = QStringLiteral("Loja.Example.com ") + QString(130, QLatin1Char('x'));
    const QUuid id = linked(request);
    SiteVisitOccurrence o = occurrence(record(id)->request, id);
    o.reason = QString(300, QLatin1Char('r'));
    occur(o);
    ASSERT_TRUE(shown());
    EXPECT_EQ(shown()->body, *o.reason);
    const Json event = eventWith(ruleOf(id), shown()->id);
    model->overlay().clear();
    // The title begins with the host ("www." left out): the watcher's title alone, cut.
    EXPECT_EQ(event["title"], record(id)->request.title().left(120).toStdString());
    EXPECT_EQ(event["message"], std::string(280, 'r'));
}

} // namespace
} // namespace intake
