#include "companions/PrivateChatRecord.h"

#include <gtest/gtest.h>

#include <QHash>

// The test program runs with HKW_PRIVATE_CHAT_HOSTS="chat.example.test talk.example.test".
namespace {

const QString host = QStringLiteral("chat.example.test");

PrivateChatRequest request(const QString &url, const QString &word = QStringLiteral("deploy"),
                           const QString &color = QStringLiteral("#AABBCC"))
{
    return PrivateChatRequest{url, word, color, std::nullopt, std::nullopt, std::nullopt};
}

QMap<QString, qint64> reading(std::initializer_list<std::pair<QString, qint64>> entries)
{
    QMap<QString, qint64> out;
    for (const auto &[key, count] : entries)
        out.insert(key, count);
    return out;
}

} // namespace

TEST(PrivateChatRequestTest, SupportsOnlyPlainConversationAddressesWordsAndColours)
{
    const QString good = QStringLiteral("https://chat.example.test/c/abc-123");
    struct Case
    {
        const char *name;
        PrivateChatRequest request;
        bool supported;
    };
    const Case cases[] = {
        {"plain", request(good), true},
        {"other host", request(QStringLiteral("https://talk.example.test/c/abc-123")), true},
        {"unknown host", request(QStringLiteral("https://example.test/c/abc-123")), false},
        {"host in capitals", request(QStringLiteral("https://CHAT.example.test/c/abc-123")), false},
        {"http", request(QStringLiteral("http://chat.example.test/c/abc-123")), false},
        {"port 443", request(QStringLiteral("https://chat.example.test:443/c/abc-123")), false},
        {"user", request(QStringLiteral("https://me@chat.example.test/c/abc-123")), false},
        {"query", request(QStringLiteral("https://chat.example.test/c/abc-123?x=1")), false},
        {"fragment", request(QStringLiteral("https://chat.example.test/c/abc-123#end")), false},
        {"underscore", request(QStringLiteral("https://chat.example.test/c/abc_123")), false},
        {"no id", request(QStringLiteral("https://chat.example.test/c/")), false},
        {"shared page", request(QStringLiteral("https://chat.example.test/share/abc")), false},
        {"100 characters", request(good, QString(100, QLatin1Char('w'))), true},
        {"101 characters", request(good, QString(101, QLatin1Char('w'))), false},
        {"only spaces", request(good, QStringLiteral("   ")), false},
        {"lower-case colour", request(good, QStringLiteral("deploy"), QStringLiteral("#aabbcc")), true},
        {"short colour", request(good, QStringLiteral("deploy"), QStringLiteral("#AABBC")), false},
        {"colour without #", request(good, QStringLiteral("deploy"), QStringLiteral("AABBCC")), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.request.isSupported(), c.supported) << c.name;
}

TEST(PrivateChatRequestTest, ParsesTheRequestFromTheMessageAndItsContext)
{
    const QString h = QStringLiteral("https://") + host;
    struct Case
    {
        const char *name;
        QString text;
        QStringList context;
        std::optional<PrivateChatRequest> expected;
    };
    const Case cases[] = {
        {"curly quotes", QStringLiteral("watch the word \u201Cship it\u201D here ") + h + QStringLiteral("/c/x1"), {},
         request(h + QStringLiteral("/c/x1"), QStringLiteral("ship it"), QStringLiteral("#DC2626"))},
        {"last address of the context, blue", QStringLiteral("palavra \"azul\""),
         {QStringLiteral("see ") + h + QStringLiteral("/c/a1"), QStringLiteral("and ") + h + QStringLiteral("/c/b2")},
         request(h + QStringLiteral("/c/b2"), QStringLiteral("azul"), QStringLiteral("#2563EB"))},
        {"the message's address wins", QStringLiteral("the word \"go\" at ") + h + QStringLiteral("/c/m1"),
         {h + QStringLiteral("/c/a1")}, request(h + QStringLiteral("/c/m1"), QStringLiteral("go"), QStringLiteral("#DC2626"))},
        {"quoted word only in the context", QStringLiteral("watch that word"),
         {QStringLiteral("\"deploy\" at ") + h + QStringLiteral("/c/a1")}, std::nullopt},
        {"no keyword", QStringLiteral("watch \"deploy\" at ") + h + QStringLiteral("/c/a1"), {}, std::nullopt},
        {"quoted run too long", QStringLiteral("the word \"") + QString(101, QLatin1Char('x')) + QStringLiteral("\" at ") + h
                                    + QStringLiteral("/c/a1"),
         {}, std::nullopt},
        {"full stop after the address", QStringLiteral("the word \"go\" at ") + h + QStringLiteral("/c/a1."), {}, std::nullopt},
        {"comma after the address", QStringLiteral("the word \"go\" at ") + h + QStringLiteral("/c/a1, please"), {}, std::nullopt},
        {"parenthesis after the address", QStringLiteral("the word \"go\" (") + h + QStringLiteral("/c/a1)"), {}, std::nullopt},
        {"straight quote after the address", QStringLiteral("the word \"go\" at '") + h + QStringLiteral("/c/a1'"), {},
         request(h + QStringLiteral("/c/a1"), QStringLiteral("go"), QStringLiteral("#DC2626"))},
        {"no address", QStringLiteral("the word \"go\""), {}, std::nullopt},
        {"empty quoted word", QStringLiteral("the word \"  \" at ") + h + QStringLiteral("/c/a1"), {}, std::nullopt},
        {"word stored composed", QStringLiteral("a palavra \"cafe\u0301\" em ") + h + QStringLiteral("/c/a1"), {},
         request(h + QStringLiteral("/c/a1"), QStringLiteral("caf\u00E9"), QStringLiteral("#DC2626"))},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PrivateChatRequest::parse(c.text, c.context), c.expected) << c.name;
}

TEST(PrivateChatRecordTest, CountsOnlyRisesAboveTheHighestCountSeen)
{
    PrivateChatRecord record;
    struct Step
    {
        qint64 count;
        bool baseline;
        qint64 fresh;
        qint64 stored;
        qint64 matches;
    };
    const Step steps[] = {
        {3, true, 0, 3, 0},
        {5, false, 2, 5, 2},
        {4, false, 0, 5, 2},
        {7, false, 2, 7, 4},
        {9, true, 0, 9, 4},
    };
    for (const Step &s : steps) {
        EXPECT_EQ(record.observe(reading({{QStringLiteral("x"), s.count}}), s.baseline), s.fresh) << s.count;
        EXPECT_EQ(record.counts.value(QStringLiteral("x")), s.stored);
        EXPECT_EQ(record.matches, s.matches);
    }

    PrivateChatRecord fresh;
    EXPECT_EQ(fresh.observe(reading({{QStringLiteral("new"), 2}}), false), 2);
}

TEST(PrivateChatRecordTest, KeepsAtMost500KeysDroppingTheFirstOnesTheReadingDoesNotName)
{
    PrivateChatRecord record;
    for (int i = 0; i < 501; ++i)
        record.counts.insert(QStringLiteral("k%1").arg(i, 3, 10, QLatin1Char('0')), 1);
    record.observe(reading({{QStringLiteral("k500"), 1}}), false);
    EXPECT_EQ(record.counts.size(), 500);
    EXPECT_FALSE(record.counts.contains(QStringLiteral("k000")));
    EXPECT_TRUE(record.counts.contains(QStringLiteral("k500")));

    // A reading naming the alphabetically first keys keeps them; the next ones go.
    record.observe(reading({{QStringLiteral("a1"), 1}, {QStringLiteral("a2"), 1}, {QStringLiteral("k001"), 1}}), false);
    EXPECT_EQ(record.counts.size(), 500);
    EXPECT_TRUE(record.counts.contains(QStringLiteral("a1")));
    EXPECT_TRUE(record.counts.contains(QStringLiteral("k001")));
    EXPECT_FALSE(record.counts.contains(QStringLiteral("k002")));
    EXPECT_FALSE(record.counts.contains(QStringLiteral("k003")));
}

namespace {

const QString recordJson = QStringLiteral(
    R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","request":{"url":"https://chat.example.test/c/a1","word":"go","color":"#DC2626"},)"
    R"("active":true,"counts":{"go":2},"matches":2,"lastVerifiedAt":10.5,"browserToken":"T"})");
const QString eventJson = QStringLiteral(R"({"id":"7C9E6679-7425-40DE-944B-E07FC1F90AE7","word":"go","count":1,"date":0})");

using Read = PrivateChatSavedState::Read;

struct Store
{
    QHash<QString, Read> items;
    QStringList reads;
    PrivateChatSavedState::Reader reader()
    {
        return [this](const QString &key) {
            reads << key;
            return items.value(key, Read{Read::Kind::missing, {}});
        };
    }
};

Read value(const QString &text)
{
    return Read{Read::Kind::value, text};
}

} // namespace

TEST(PrivateChatSavedStateTest, CodesRecordsAndEventsWithDatesFrom2001)
{
    PrivateChatSavedState state;
    state.records.append(json::decode<PrivateChatRecord>(json::parse(recordJson.toUtf8())));
    state.history.append(json::decode<PrivateChatEvent>(json::parse(eventJson.toUtf8())));
    const PrivateChatRecord &record = state.records.first();
    EXPECT_EQ(record.id, QUuid::fromString(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E")));
    EXPECT_DOUBLE_EQ(*record.lastVerifiedAt, 978307210.5);
    EXPECT_FALSE(record.nativeObservation.has_value());
    EXPECT_EQ(state.history.first().date, 978307200.0);

    const Json written = toJson(state);
    EXPECT_EQ(written["records"][0]["id"], "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(written["records"][0]["lastVerifiedAt"], 10.5);
    EXPECT_FALSE(written["records"][0].contains("nativeObservation"));
    EXPECT_EQ(written["history"][0]["date"], 0.0);
    EXPECT_EQ(json::decode<PrivateChatSavedState>(written), state);
}

TEST(PrivateChatSavedStateTest, LoadsTheCurrentKeyOrElseTheOlderKeys)
{
    const QString account = QStringLiteral("u1");
    const QString document = QStringLiteral("{\"records\":[") + recordJson + QStringLiteral("],\"history\":[]}");

    {
        Store store;
        store.items.insert(QStringLiteral("private-state:u1"), value(document));
        store.items.insert(QStringLiteral("private-history:u1"), value(QStringLiteral("[") + eventJson + QStringLiteral("]")));
        const auto loaded = std::get<PrivateChatSavedState::Loaded>(PrivateChatSavedState::load(account, store.reader()));
        EXPECT_FALSE(loaded.migrated);
        EXPECT_EQ(loaded.state.records.size(), 1);
        EXPECT_TRUE(loaded.state.history.isEmpty());
        EXPECT_EQ(store.reads, QStringList{QStringLiteral("private-state:u1")});
    }
    {
        Store store;
        store.items.insert(QStringLiteral("private-listeners:u1"), value(QStringLiteral("[") + recordJson + QStringLiteral("]")));
        store.items.insert(QStringLiteral("private-history:u1"), value(QStringLiteral("[") + eventJson + QStringLiteral("]")));
        const auto loaded = std::get<PrivateChatSavedState::Loaded>(PrivateChatSavedState::load(account, store.reader()));
        EXPECT_TRUE(loaded.migrated);
        EXPECT_EQ(loaded.state.records.size(), 1);
        EXPECT_EQ(loaded.state.history.size(), 1);
    }
    {
        Store store;
        const auto loaded = std::get<PrivateChatSavedState::Loaded>(PrivateChatSavedState::load(account, store.reader()));
        EXPECT_TRUE(loaded.migrated);
        EXPECT_EQ(loaded.state, PrivateChatSavedState{});
    }

    struct Failure
    {
        const char *name;
        QString key;
        Read read;
        PrivateChatSavedState::LoadError error;
    };
    const Failure failures[] = {
        {"not JSON", QStringLiteral("private-state:u1"), value(QStringLiteral("{")), PrivateChatSavedState::LoadError::invalid},
        {"record without counts", QStringLiteral("private-state:u1"),
         value(QString(document).replace(QStringLiteral("\"counts\":{\"go\":2},"), QString())), PrivateChatSavedState::LoadError::invalid},
        {"history missing", QStringLiteral("private-state:u1"), value(QStringLiteral("{\"records\":[]}")),
         PrivateChatSavedState::LoadError::invalid},
        {"identifier not a UUID", QStringLiteral("private-history:u1"),
         value(QStringLiteral("[") + QString(eventJson).replace(QStringLiteral("7C9E6679"), QStringLiteral("nothex00")) + QStringLiteral("]")),
         PrivateChatSavedState::LoadError::invalid},
        {"current unavailable", QStringLiteral("private-state:u1"), Read{Read::Kind::unavailable, {}},
         PrivateChatSavedState::LoadError::unavailable},
        {"older history unavailable", QStringLiteral("private-history:u1"), Read{Read::Kind::unavailable, {}},
         PrivateChatSavedState::LoadError::unavailable},
    };
    for (const Failure &f : failures) {
        Store store;
        store.items.insert(f.key, f.read);
        const auto loaded = PrivateChatSavedState::load(account, store.reader());
        ASSERT_TRUE(std::holds_alternative<PrivateChatSavedState::LoadError>(loaded)) << f.name;
        EXPECT_EQ(std::get<PrivateChatSavedState::LoadError>(loaded), f.error) << f.name;
    }
}
