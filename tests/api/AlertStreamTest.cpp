#include "ApiTestSupport.h"
#include "Coro.h"
#include "Language.h"
#include "QtPrinters.h"
#include "RunTask.h"

#include "platform/Text.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

namespace {

// Counts the entries of the diagnostics log while it lives.
class DiagnosticsCounter
{
public:
    DiagnosticsCounter()
    {
        s_count = 0;
        m_previous = qInstallMessageHandler(&DiagnosticsCounter::handle);
    }
    ~DiagnosticsCounter() { qInstallMessageHandler(m_previous); }
    int count() const { return s_count; }

private:
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &)
    {
        if (context.category && QByteArray(context.category) == "app.harkwell.macos/diagnostics")
            ++s_count;
    }
    static inline int s_count = 0;
    QtMessageHandler m_previous;
};

QByteArray alertJson(const std::string &id, const std::string &title = "Venda", const std::string &body = "R$ 10")
{
    return json::dump(Json{{"eventId", id}, {"title", title}, {"body", body}, {"soundKey", "cash"}, {"urgency", "high"}});
}

// What a stream yields until it ends: "rules" or the alert's identifier.
// The events with runs of "rules" notices folded into one, and how many notices there were. Notices
// collapse only while they wait unread, and how the bytes are split into reads is up to the machine, so
// a notice may come just after the one before it was taken.
std::pair<QStringList, int> foldNotices(const QStringList &events)
{
    QStringList folded;
    int notices = 0;
    for (const QString &event : events) {
        if (event == QLatin1String("rules")) {
            ++notices;
            if (!folded.isEmpty() && folded.last() == event)
                continue;
        }
        folded << event;
    }
    return {folded, notices};
}

QStringList drain(AlertStream &stream)
{
    QStringList out;
    while (auto event = runTask(stream.next(), 5000)) {
        if (event->kind == ServerEvent::Kind::rulesChanged)
            out << QStringLiteral("rules");
        else
            out << event->alert->id;
    }
    return out;
}

class AlertStreamTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.isListening()); }

    std::unique_ptr<AlertStream> open(std::optional<QString> lastEventId = std::nullopt, std::stop_token token = {})
    {
        auto stream = runTask(client->alertStream(std::move(lastEventId), std::move(token)));
        EXPECT_TRUE(server.waitForStreams(1));
        return stream;
    }

    MemoryDefaultsScope defaults;
    StubServer server;
    std::unique_ptr<ApiClient> client = clientOf(server, QStringLiteral("dev-1"));
};

TEST_F(AlertStreamTest, FramingRules)
{
    struct Case
    {
        const char *name;
        QList<QByteArray> chunks;
        QStringList events;
        int undecodable;
    };
    const QByteArray a1 = alertJson("a1");
    const QByteArray a2 = alertJson("a2");
    const Case cases[] = {
        {"rules event", {"event: rules\ndata: {}\n\n"}, {"rules"}, 0},
        {"rules without spaces or payload", {"event:rules\ndata:\n\n"}, {"rules"}, 0},
        {"alert without a name", {"data: " + a1 + "\n\n"}, {"a1"}, 0},
        {"alert under another name", {"event: other\ndata: " + a1 + "\n\n"}, {"a1"}, 0},
        {"names are case-sensitive", {"event: Rules\ndata: " + a1 + "\n\n"}, {"a1"}, 0},
        {"name cleared after each data line", {"event: rules\ndata: {}\ndata: " + a1 + "\n\n"}, {"rules", "a1"}, 0},
        {"split document", {"data: {\"eventId\":\"a1\",\"title\":\"t\",\ndata: \"body\":\"b\",\"soundKey\":\"cash\",\"urgency\":\"low\"}\n\n"}, {}, 2},
        {"comments, ids and blank lines between", {"event: rules\n: keep-alive\nid: 7\nretry: 10\n\ndata: x\n\n"}, {"rules"}, 0},
        {"undecodable frame skipped", {"data: {\"eventId\":1}\n\ndata: " + a1 + "\n\n"}, {"a1"}, 1},
        {"CRLF line ends", {"event: rules\r\ndata: {}\r\n\r\ndata: " + a1 + "\r\n\r\n"}, {"rules", "a1"}, 0},
        {"CR line ends", {"event: rules\rdata: {}\r\rdata: " + a1 + "\r\r"}, {"rules", "a1"}, 0},
        {"lines split across chunks", {"da", "ta: " + a1.left(10), a1.mid(10) + "\r", "\ndata: " + a2 + "\n"}, {"a1", "a2"}, 0},
        {"tabs and spaces trimmed", {"event:\t rules \t\ndata: {}\ndata: \t" + a1 + " \t\n"}, {"rules", "a1"}, 0},
        // What is pending when the stream ends is dropped, decodable or not.
        {"last line without a line end", {"data: " + a1}, {}, 0},
        {"stream ends in the middle of a line", {"data: " + a1 + "\n", "data: " + a2.left(20)}, {"a1"}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DiagnosticsCounter diagnostics;
        auto stream = open();
        for (const auto &chunk : c.chunks) {
            server.pushRaw(chunk);
            spin(5);
        }
        server.closeStreams();
        EXPECT_EQ(drain(*stream), c.events);
        EXPECT_EQ(diagnostics.count(), c.undecodable);
    }
}

TEST_F(AlertStreamTest, DecodesTheAlertRecord)
{
    auto stream = open();
    server.pushEvent(R"({"eventId":"e9","ruleId":"r1","title":"Nova venda","body":"R$ 19,90","soundKey":"soft_chime",)"
                     R"("urgency":"critical","level":"done","durationMs":4000,"firedAt":"2026-12-16T05:56:49.5-03:00","extra":1})");
    const auto event = runTask(stream->next());
    ASSERT_TRUE(event && event->alert);
    const Alert &alert = *event->alert;
    EXPECT_EQ(alert.id, QStringLiteral("e9"));
    EXPECT_EQ(alert.ruleId, QStringLiteral("r1"));
    EXPECT_EQ(alert.soundKey, SoundKey::softChime);
    EXPECT_EQ(alert.urgency, Urgency::critical);
    EXPECT_EQ(alert.level, Level::done);
    EXPECT_EQ(alert.durationMs, 4000);
    EXPECT_EQ(alert.firedAt, QDateTime::fromString(QStringLiteral("2026-12-16T08:56:49.500Z"), Qt::ISODateWithMs));
}

TEST_F(AlertStreamTest, EveryEventInOrderWhateverTheConsumerPace)
{
    auto stream = open();
    QByteArray burst;
    for (int i = 0; i < 500; ++i) {
        burst += i % 7 == 0 ? QByteArray("event: rules\ndata: {}\n\n") : "data: " + alertJson(QByteArray::number(i).constData()) + "\n\n";
        if (i % 50 == 49) {
            server.pushRaw(burst);
            burst.clear();
        }
    }
    server.closeStreams();
    // Everything is read before anyone takes an event.
    EXPECT_TRUE(spinUntil([&] { return stream->pending() == 500; }));
    const QStringList events = drain(*stream);
    ASSERT_EQ(events.size(), 500);
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ(events[i], i % 7 == 0 ? QStringLiteral("rules") : QString::number(i));
}

// A server that sends identifiers which could break a header or a log line, or grow every file they are
// kept in: such a frame is skipped like any undecodable frame, and the stream goes on.
TEST_F(AlertStreamTest, IdentifiersArePrintableTextOfBoundedLength)
{
    struct Case
    {
        const char *name;
        std::string id;
        bool accepted;
    };
    const Case cases[] = {
        {"line break", "x\r\nx-injected: yes", false},
        {"escape sequence", "x\x1b[2Jy", false},
        {"nul", std::string("x\0y", 3), false},
        {"delete", "x\x7fy", false},
        {"line separator", "x\u2028y", false},
        {"257 characters", std::string(257, 'a'), false},
        {"900 KB", std::string(900 * 1024, 'a'), false},
        {"256 characters", std::string(256, 'a'), true},
        {"UUID", "6F1C2B1E-4C51-4E0B-9E8E-2B8D1B7A2C11", true},
        {"accents and spaces", "venda é nova", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DiagnosticsCounter diagnostics;
        auto stream = open();
        server.pushEvent(alertJson(c.id));
        server.pushEvent(alertJson("after"));
        server.closeStreams();
        const QStringList expectedIds = c.accepted ? QStringList{QString::fromStdString(c.id), QStringLiteral("after")}
                                                   : QStringList{QStringLiteral("after")};
        EXPECT_EQ(drain(*stream), expectedIds);
        EXPECT_EQ(diagnostics.count(), c.accepted ? 0 : 1);
    }
}

TEST_F(AlertStreamTest, TitlesAndBodiesAreKeptToWhatIsShown)
{
    auto stream = open();
    const std::string endless(200 * 1000, 'x');
    std::string accented;
    for (int i = 0; i < 1500; ++i)
        accented += "e\u0301"; // one character of two code points
    server.pushEvent(alertJson("a1", endless, accented));
    server.pushEvent(alertJson("a2", "Venda", "R$ 10"));
    const auto first = runTask(stream->next());
    ASSERT_TRUE(first && first->alert);
    EXPECT_EQ(first->alert->title, QString(Alert::maxTextLength, QLatin1Char('x')));
    EXPECT_EQ(Text::length(first->alert->body), Alert::maxTextLength);
    EXPECT_EQ(first->alert->body.size(), 2 * Alert::maxTextLength); // never cut inside a character
    const auto second = runTask(stream->next());
    ASSERT_TRUE(second && second->alert);
    EXPECT_EQ(second->alert->title, QStringLiteral("Venda"));
    EXPECT_EQ(second->alert->body, QStringLiteral("R$ 10"));
}

// A flood of "rules" notices: those waiting side by side cost one reload, and an alert behind them is
// not held back by thousands of reloads.
TEST_F(AlertStreamTest, RulesNoticesWaitingSideBySideCountAsOne)
{
    auto stream = open();
    QByteArray flood;
    for (int i = 0; i < 5000; ++i)
        flood += "event: rules\ndata: {}\n\n";
    server.pushRaw(flood);
    server.pushEvent(alertJson("a1"));
    server.pushRaw(flood);
    server.pushEvent(alertJson("a2"));
    server.closeStreams();
    const auto [events, notices] = foldNotices(drain(*stream));
    EXPECT_EQ(events, (QStringList{"rules", "a1", "rules", "a2"}));
    EXPECT_LT(notices, 100) << "10,000 waiting notices must not each cost a reload";

    // A notice that comes while the consumer handles the one before still counts.
    auto again = open();
    server.pushEvent("{}", "rules");
    EXPECT_EQ(runTask(again->next())->kind, ServerEvent::Kind::rulesChanged);
    server.pushEvent("{}", "rules");
    server.pushEvent("{}", "rules");
    server.closeStreams();
    EXPECT_EQ(foldNotices(drain(*again)).first, QStringList{"rules"});
}

// A server replaying a long backlog in one write: the stream stops reading while its queue is full and
// reads on as the consumer takes events, so everything arrives in order over the one connection, and
// neither the queue nor the bytes waiting to be parsed grow past their bounds.
TEST_F(AlertStreamTest, ALongReplayIsReadAsTheConsumerTakesIt)
{
    auto stream = open();
    const int sent = 10000;
    QByteArray replay;
    for (int i = 0; i < sent; ++i)
        replay += "id: " + QByteArray::number(i) + "\ndata: " + alertJson(std::to_string(i), "Venda", std::string(120, 'b')) + "\n\n";
    server.pushRaw(replay);
    server.closeStreams();
    // The consumer is away a while: reading stops at the bound.
    EXPECT_TRUE(spinUntil([&] { return stream->pending() == AlertStream::maxPendingEvents; }));
    spin(200);
    EXPECT_EQ(stream->pending(), AlertStream::maxPendingEvents);
    qsizetype mostPending = 0;
    qsizetype mostUnparsed = 0;
    QStringList ids;
    while (auto event = runTask(stream->next(), 5000)) {
        mostPending = std::max(mostPending, stream->pending());
        mostUnparsed = std::max(mostUnparsed, stream->unparsedBytes());
        ASSERT_TRUE(event->alert);
        ids << event->alert->id;
    }
    ASSERT_EQ(ids.size(), sent);
    for (int i = 0; i < sent; ++i)
        ASSERT_EQ(ids[i], QString::number(i));
    EXPECT_EQ(server.requestsTo("GET", "/v1/stream").size(), 1) << "read without reconnecting";
    EXPECT_LE(mostPending, AlertStream::maxPendingEvents);
    EXPECT_LE(mostUnparsed, 2 * AlertStream::readBufferBytes);
    EXPECT_GT(replay.size(), 4 * AlertStream::readBufferBytes) << "a replay larger than the buffers";
}

// Alerts whose lines are large fill the queue's byte bound before its count.
TEST_F(AlertStreamTest, TheQueueIsBoundedInBytes)
{
    auto stream = open();
    QByteArray burst;
    for (int i = 0; i < 200; ++i) {
        const QByteArray line = json::dump(Json{{"eventId", std::to_string(i)}, {"title", "t"}, {"body", "b"}, {"soundKey", "cash"},
                                                {"urgency", "high"}, {"ignored", std::string(60 * 1024, 'c')}});
        burst += "data: " + line + "\n\n";
    }
    server.pushRaw(burst);
    ASSERT_TRUE(spinUntil([&] { return stream->pending() > 0; }));
    spin(300);
    EXPECT_LE(stream->pending(), AlertStream::maxPendingBytes / (60 * 1024) + 1);
    QStringList ids;
    for (int i = 0; i < 200; ++i) {
        const auto event = runTask(stream->next(), 5000);
        ASSERT_TRUE(event && event->alert);
        ids << event->alert->id;
    }
    EXPECT_EQ(ids.last(), QStringLiteral("199"));
}

TEST_F(AlertStreamTest, RequestHeaders)
{
    struct Case
    {
        std::optional<QString> lastEventId;
        bool sent;
    };
    const Case cases[] = {{QStringLiteral("a1"), true}, {QString(""), true}, {std::nullopt, false},
                          // kept by an older version: never a header that carries another one
                          {QStringLiteral("x\r\nx-injected: yes"), false}, {QString(300, QLatin1Char('a')), false}};
    for (const auto &c : cases) {
        auto stream = open(c.lastEventId);
        const StubRequest request = server.lastRequest();
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.path, "/v1/stream");
        EXPECT_EQ(request.header("accept"), "text/event-stream");
        EXPECT_EQ(request.header("authorization"), "Bearer tok");
        EXPECT_EQ(request.header("x-hkw-dev-user"), "dev-1");
        EXPECT_EQ(request.hasHeader("last-event-id"), c.sent);
        EXPECT_FALSE(request.hasHeader("x-injected"));
        if (c.sent) {
            EXPECT_EQ(request.header("last-event-id"), c.lastEventId->toUtf8());
        }
        server.closeStreams();
    }
}

TEST_F(AlertStreamTest, ReconnectingCarriesTheLastAlertSeen)
{
    auto first = open();
    server.pushEvent(alertJson("a7"));
    const auto event = runTask(first->next());
    ASSERT_TRUE(event && event->alert);
    server.dropStreams();
    EXPECT_THROW(runTask(first->next()), ApiError);

    auto second = open(event->alert->id);
    EXPECT_EQ(server.lastRequest().header("last-event-id"), "a7");
    server.pushEvent("{}", "rules");
    EXPECT_EQ(runTask(second->next())->kind, ServerEvent::Kind::rulesChanged);
}

TEST_F(AlertStreamTest, EndsCleanlyOrWithAnErrorAfterTheEventsRead)
{
    {
        auto stream = open();
        server.pushEvent(alertJson("a1"));
        server.closeStreams();
        EXPECT_EQ(drain(*stream), QStringList{QStringLiteral("a1")});
        EXPECT_FALSE(runTask(stream->next()).has_value()); // stays ended
    }
    {
        auto stream = open();
        DiagnosticsCounter diagnostics;
        server.pushEvent(alertJson("a1"));
        ASSERT_TRUE(spinUntil([&] { return stream->pending() == 1; }));
        server.pushRaw("data: " + alertJson("cut").left(20)); // a line the failure cuts off
        spin(20);
        server.dropStreams();
        const auto event = runTask(stream->next());
        ASSERT_TRUE(event && event->alert);
        EXPECT_EQ(event->alert->id, QStringLiteral("a1"));
        try {
            runTask(stream->next());
            ADD_FAILURE() << "no error";
        } catch (const ApiError &error) {
            EXPECT_EQ(error.kind(), ApiError::Kind::network);
            EXPECT_EQ(error.errorDescription(), expected("A conexão com o servidor caiu. Tentando de novo.",
                                                         "The connection to the server was lost. Trying again."));
        }
        EXPECT_EQ(diagnostics.count(), 0);
    }
}

TEST_F(AlertStreamTest, ASilentStreamIdlesOut)
{
    ApiClient::Timeouts timeouts = client->timeouts();
    timeouts.streamIdle = 0.3;
    client->setTimeouts(timeouts);
    auto stream = open();
    try {
        runTask(stream->next());
        ADD_FAILURE() << "no error";
    } catch (const ApiError &error) {
        EXPECT_EQ(error.kind(), ApiError::Kind::network);
    }
}

TEST_F(AlertStreamTest, AnEndlessLineIsAStreamError)
{
    auto stream = open();
    const QByteArray piece(256 * 1024, 'x');
    server.pushRaw("data: ");
    for (int i = 0; i < 4; ++i)
        server.pushRaw(piece);
    spin(50);
    server.pushEvent(alertJson("late")); // the line ends only after 1 MiB
    try {
        runTask(stream->next());
        ADD_FAILURE() << "no error";
    } catch (const ApiError &error) {
        EXPECT_EQ(error.kind(), ApiError::Kind::transport);
    }
    EXPECT_TRUE(spinUntil([&] { return server.streamCount() == 0; }));
}

TEST_F(AlertStreamTest, RefusalAndFailureToConnect)
{
    server.setStreamRefusal(StubReply::json(Json{{"message", "expired"}}, 401));
    try {
        runTask(client->alertStream(QStringLiteral("a1")));
        ADD_FAILURE() << "no error";
    } catch (const ApiError &error) {
        EXPECT_EQ(error.kind(), ApiError::Kind::http);
        EXPECT_EQ(error.status(), 401);
        EXPECT_EQ(error.errorDescription(), QStringLiteral("The alert stream refused the connection."));
    }

    server.setStreamRefusal(StubReply::text(200).held());
    ApiClient::Timeouts timeouts = client->timeouts();
    timeouts.streamHead = 0.3;
    client->setTimeouts(timeouts);
    try {
        runTask(client->alertStream(std::nullopt));
        ADD_FAILURE() << "no error";
    } catch (const ApiError &error) {
        EXPECT_EQ(error.kind(), ApiError::Kind::network);
    }
}

// A server that answers the stream with something the network layer fails by itself before the reply
// ends: the stream fails or is refused, and the reply is failed once, never a second time by its release.
TEST_F(AlertStreamTest, AHostileAnswerFailsTheReplyOnce)
{
    static int failedTwice = 0;
    failedTwice = 0;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
        if (message.contains(QLatin1String("Internal problem, this method must only be called once")))
            ++failedTwice;
    });
    const QByteArray head = "HTTP/1.1 200 OK\r\ncontent-type: text/event-stream\r\n";
    const struct Case {
        const char *name;
        QByteArray raw;
    } cases[] = {
        {"a body that does not decompress", head + "content-encoding: br\r\ntransfer-encoding: chunked\r\n\r\n40\r\n"
                                                + QByteArray(64, 'z') + "\r\n"},
        {"a redirect to another origin", "HTTP/1.1 302 Found\r\nlocation: http://127.0.0.2:9/v1/stream\r\ncontent-length: 0\r\n\r\n"},
        {"a redirect to another scheme", "HTTP/1.1 302 Found\r\nlocation: ftp://127.0.0.1/v1/stream\r\ncontent-length: 0\r\n\r\n"},
    };
    for (const Case &c : cases) {
        StubReply answer;
        answer.raw = c.raw;
        server.setStreamRefusal(answer);
        bool failed = false;
        try {
            auto stream = runTask(client->alertStream(std::nullopt), 5000);
            drain(*stream);
        } catch (const ApiError &) {
            failed = true;
        }
        spin(100);
        EXPECT_TRUE(failed) << c.name;
        EXPECT_EQ(failedTwice, 0) << c.name;
        failedTwice = 0;
    }
    qInstallMessageHandler(previous);
}

TEST_F(AlertStreamTest, StoppingReleasesTheConnection)
{
    // Stopped while waiting for the next event.
    std::stop_source source;
    auto stream = open(std::nullopt, source.get_token());
    QTimer::singleShot(50, [&source] { source.request_stop(); });
    EXPECT_THROW(runTask(stream->next()), CancelledError);
    EXPECT_TRUE(spinUntil([&] { return server.streamCount() == 0; }));

    // The consumer lets go of the stream: the connection closes and nothing more is read.
    DiagnosticsCounter diagnostics;
    auto other = open();
    other.reset();
    EXPECT_TRUE(spinUntil([&] { return server.streamCount() == 0; }));
    server.pushRaw("data: nope\n\n");
    spin(50);
    EXPECT_EQ(diagnostics.count(), 0);

    // Stopped while opening.
    std::stop_source opening;
    server.setStreamRefusal(StubReply::text(200).held());
    QObject::connect(&server, &StubServer::requestReceived, &server, [&opening] { opening.request_stop(); });
    EXPECT_THROW(runTask(client->alertStream(std::nullopt, opening.get_token())), CancelledError);
}

TEST_F(AlertStreamTest, History)
{
    server.route("GET", QStringLiteral("/v1/alerts"), StubReply::json(Json::array()));
    EXPECT_TRUE(runTask(client->alertHistory()).isEmpty());

    server.route("GET", QStringLiteral("/v1/alerts"),
                 StubReply::json(Json::parse(R"([{"id":"h2","ruleId":"r1","title":"B","body":"b","firedAt":"2026-12-16T10:00:00Z"},
                                                 {"id":"h1","ruleId":"r1","title":"A","body":"a","firedAt":"2026-12-15T10:00:00.250+01:00"}])")));
    const QList<AlertHistoryItem> items = runTask(client->alertHistory());
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].id, QStringLiteral("h2"));
    EXPECT_EQ(items[1].firedAt, QDateTime::fromString(QStringLiteral("2026-12-15T09:00:00.250Z"), Qt::ISODateWithMs));

    for (const char *date : {"2026-12-15", "2026-12-15T10:00:00", "1765792800"}) {
        const std::string body = std::string(R"([{"id":"h1","ruleId":"r1","title":"A","body":"a","firedAt":")") + date + "\"}]";
        server.route("GET", QStringLiteral("/v1/alerts"), StubReply::text(200, QByteArray::fromStdString(body)));
        EXPECT_THROW(runTask(client->alertHistory()), DecodeError) << date;
    }
}

} // namespace
