#include "alerts/AlertPresentation.h"
#include "alerts/Color.h"
#include "api/Alert.h"
#include "api/AlertHistoryItem.h"
#include "platform/Lang.h"
#include "support/Language.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

Alert decodeAlert(const char *text)
{
    return json::decode<Alert>(json::parse(text));
}

Alert alertWith(const QString &title, const QString &body)
{
    Alert a;
    a.id = QStringLiteral("e1");
    a.title = title;
    a.body = body;
    return a;
}

QString hexOf(const QColor &c)
{
    return c.name(QColor::HexArgb);
}

} // namespace

TEST(AlertLanguage, MatchesTheLocaleOfThisRun)
{
    EXPECT_EQ(L::portuguese(), testInPortuguese());
}

TEST(AlertJson, RequiredKeysAndDefaults)
{
    const Alert minimal = decodeAlert(R"({"eventId":"e1","title":"T","body":"B","soundKey":"soft_chime","urgency":"normal"})");
    Alert expectedAlert;
    expectedAlert.id = QStringLiteral("e1");
    expectedAlert.title = QStringLiteral("T");
    expectedAlert.body = QStringLiteral("B");
    expectedAlert.soundKey = SoundKey::softChime;
    expectedAlert.urgency = Urgency::normal;
    EXPECT_EQ(minimal, expectedAlert);
    EXPECT_TRUE(minimal.showsOnScreen);

    struct Case { const char *json; const char *why; };
    const Case undecodable[] = {
        {R"({"id":"e1","title":"T","body":"B","soundKey":"cash","urgency":"low"})", "id is not eventId"},
        {R"({"eventId":"e1","body":"B","soundKey":"cash","urgency":"low"})", "no title"},
        {R"({"eventId":"e1","title":"T","body":"B","soundKey":"cash"})", "no urgency"},
        {R"({"eventId":"e1","title":"T","body":"B","soundKey":"horn","urgency":"low"})", "unknown sound"},
        {R"({"eventId":"e1","title":"T","body":"B","soundKey":"cash","urgency":"low","level":"purple"})", "unknown level"},
        {R"({"eventId":"e1","title":"T","body":"B","soundKey":"cash","urgency":"low","style":"wobble"})", "unknown style"},
        {R"({"eventId":"e1","title":"T","body":"B","soundKey":"cash","urgency":"low","durationMs":"10"})", "text duration"},
        {R"({"eventId":"e1","title":"T","body":"B","soundKey":"cash","urgency":"low","firedAt":"2026-12-16"})", "date only"},
        {R"({"eventId":7,"title":"T","body":"B","soundKey":"cash","urgency":"low"})", "numeric id"},
    };
    for (const auto &c : undecodable)
        EXPECT_THROW(decodeAlert(c.json), DecodeError) << c.why;

    const Alert nullLevel = decodeAlert(
        R"({"eventId":"e1","title":"T","body":"B","soundKey":"cash","urgency":"low","level":null,"ruleId":null,"unknown":{"x":1}})");
    EXPECT_FALSE(nullLevel.level);
    EXPECT_FALSE(nullLevel.ruleId);
}

TEST(AlertJson, RoundTripWritesTheCodedKeysInOrder)
{
    const char *full = R"({"eventId":"e9","ruleId":"r1","title":"T","body":"B","soundKey":"wood_tick","audioAssetId":"a1",)"
                       R"("urgency":"high","level":"input","style":"ripple","colors":["#fff","#000000"],"durationMs":0,)"
                       R"("intensity":0.5,"speed":2.0,"firedAt":"2026-12-16T05:56:49.000Z"})";
    Alert a = decodeAlert(full);
    EXPECT_EQ(json::dump(toJson(a)), QByteArray(full));
    a.glyph = QStringLiteral("$");
    a.alarm = true;
    a.receivedUptime = 5;
    // Local fields never travel.
    EXPECT_EQ(json::dump(toJson(a)), QByteArray(full));
    const Alert minimal = decodeAlert(R"({"urgency":"low","soundKey":"cash","body":"B","title":"T","eventId":"e1"})");
    EXPECT_EQ(json::dump(toJson(minimal)),
              QByteArray(R"({"eventId":"e1","title":"T","body":"B","soundKey":"cash","urgency":"low"})"));
}

TEST(AlertPresentation, PresetsAndOverrides)
{
    Alert a = alertWith(QStringLiteral("T"), QStringLiteral("B"));
    a.urgency = Urgency::normal;
    Presentation p = presentationOf(a);
    EXPECT_EQ(p.style, Style::sweep);
    ASSERT_EQ(p.colors.size(), 2);
    EXPECT_EQ(hexOf(p.colors[0]), QStringLiteral("#ff25d07a"));
    EXPECT_EQ(hexOf(p.colors[1]), QStringLiteral("#ff0e7a46"));
    EXPECT_EQ(p.durationMs, 6000);
    EXPECT_DOUBLE_EQ(p.intensity, 0.7);
    EXPECT_DOUBLE_EQ(p.speed, 0.45);

    struct Case { Urgency urgency; std::optional<Level> level; std::optional<qint64> duration; int expectedMs; Style style; };
    const Case cases[] = {
        {Urgency::low, std::nullopt, std::nullopt, 6000, Style::aurora},
        {Urgency::high, std::nullopt, std::nullopt, 20000, Style::scanner},
        {Urgency::high, std::nullopt, 0, 0, Style::scanner},           // warn with 0: until dismissed
        {Urgency::critical, std::nullopt, std::nullopt, 0, Style::heartbeat},
        {Urgency::low, Level::input, std::nullopt, 0, Style::pulse},  // level wins over urgency
        {Urgency::low, Level::critical, 1500, 1500, Style::heartbeat},
        // a server's absurd duration would hold every later alert back: the longest the editor offers
        {Urgency::low, std::nullopt, 600000, 600000, Style::aurora},
        {Urgency::low, std::nullopt, 600001, 600000, Style::aurora},
        {Urgency::low, std::nullopt, std::numeric_limits<qint64>::max(), 600000, Style::aurora},
        {Urgency::low, std::nullopt, -5, -5, Style::aurora},          // below 1: until dismissed
    };
    for (const auto &c : cases) {
        a.urgency = c.urgency;
        a.level = c.level;
        a.durationMs = c.duration;
        p = presentationOf(a);
        EXPECT_EQ(p.durationMs, c.expectedMs);
        EXPECT_EQ(p.style, c.style);
    }

    a = alertWith(QStringLiteral("T"), QStringLiteral("B"));
    a.colors = QStringList{QStringLiteral("nope"), QStringLiteral("abc")};
    a.style = Style::blink;
    a.intensity = 0.1;
    p = presentationOf(a);
    ASSERT_EQ(p.colors.size(), 1);
    EXPECT_EQ(hexOf(p.colors[0]), QStringLiteral("#ffaabbcc"));
    EXPECT_EQ(p.style, Style::blink);
    EXPECT_DOUBLE_EQ(p.intensity, 0.1);
    EXPECT_DOUBLE_EQ(p.speed, 0.45);

    for (const QStringList &unusable : {QStringList{QStringLiteral("x"), QStringLiteral("#12")}, QStringList{}}) {
        a.colors = unusable;
        EXPECT_EQ(presentationOf(a).colors, Presentation::preset(Level::done).colors);
    }
}

TEST(Color, HexTexts)
{
    struct Case { const char *text; const char *argb; };
    const Case cases[] = {
        {"#FF1F3D", "#ffff1f3d"}, {"ff1f3d", "#ffff1f3d"}, {"abc", "#ffaabbcc"}, {"#ABC", "#ffaabbcc"},
        {"  #ff000080\n", "#80ff0000"}, {"+12345", "#ff012345"},
        {"##ff0000", nullptr}, {"abcd", nullptr}, {"#ff00", nullptr}, {"#gg0000", nullptr}, {"", nullptr},
        {"#ff0000ff00", nullptr}, {"-12345", nullptr},
    };
    for (const auto &c : cases) {
        const auto color = colorFromHex(QString::fromLatin1(c.text));
        if (!c.argb) {
            EXPECT_FALSE(color) << c.text;
        } else {
            ASSERT_TRUE(color) << c.text;
            EXPECT_EQ(hexOf(*color), QString::fromLatin1(c.argb)) << c.text;
        }
    }
    const QColor dark = opaqueBacking(*colorFromHex(QStringLiteral("#ff000080")));
    EXPECT_NEAR(dark.redF(), 0.22, 0.002);
    EXPECT_EQ(dark.greenF(), 0.0f);
    EXPECT_EQ(dark.alphaF(), 1.0f);
}

TEST(AlertCapsule, NameAndMessage)
{
    struct Case { const char *title; const char *body; bool fullText; bool alarm; const char *name; const char *message; };
    const Case cases[] = {
        {"Loja · Pedido", "Loja: Pedido · Loja · R$ 10", false, false, "Loja · Pedido", "R$ 10"},
        {"\U0001F525", "Body", false, false, "Tollbeck", "Body"},
        {"Same", "Same", false, false, "Same", ""},
        {"Same", "Same", false, true, "Same", ""},
        {"Name", "", false, true, "Name", ""},
        {"Shop", "Shop: new order", false, false, "Shop", "new order"},
        {"Shop · Orders", "Orders: 3 new · shop!", false, false, "Shop · Orders", "3 new"},
        {"Ação", "acao · Pago", false, false, "Ação", "Pago"},
        {"  \U0001F525 Sale ", "  spaced  body ", true, false, "\U0001F525 Sale", "spaced  body"},
    };
    for (const auto &c : cases) {
        Alert a = alertWith(QString::fromUtf8(c.title), QString::fromUtf8(c.body));
        a.fullText = c.fullText;
        a.alarm = c.alarm;
        EXPECT_EQ(capsuleName(a), QString::fromUtf8(c.name)) << c.title;
        EXPECT_EQ(capsuleMessage(a), QString::fromUtf8(c.message)) << c.title << " / " << c.body;
    }
    Alert alarm = alertWith(QStringLiteral("Server"), QStringLiteral("Down"));
    alarm.alarm = true;
    EXPECT_EQ(capsuleMessage(alarm), QStringLiteral("Down · ") + expected("clique para parar", "click to stop"));
}

TEST(AlertCapsule, PartsAreTrimmedButKeepNewlines)
{
    EXPECT_EQ(Alert::parts(QStringLiteral(" a · \nb\n ·  · c")),
              (QStringList{QStringLiteral("a"), QStringLiteral("\nb\n"), QStringLiteral("c")}));
    EXPECT_TRUE(Alert::parts(QString()).isEmpty());
}

TEST(AlertVocabulary, TextsInTheInterfaceLanguage)
{
    EXPECT_EQ(title(Level::critical), expected("Vermelho", "Red"));
    EXPECT_EQ(meaning(Level::input), expected("Algo está travado, esperando você", "Something is blocked, waiting on you"));
    EXPECT_EQ(title(Style::sweep), expected("Deslize", "Sweep"));
    EXPECT_EQ(title(Style::aurora), QStringLiteral("Aurora"));
    EXPECT_EQ(label(SoundKey::woodTick), expected("Tique", "Wood tick"));
    EXPECT_EQ(meaning(SoundKey::sparkle), expected("Meta alcançada", "A goal reached"));
    // Every case has texts and a raw value that reads back.
    for (Level l : allCases<Level>()) {
        EXPECT_FALSE(title(l).isEmpty());
        EXPECT_EQ(fromRaw<Level>(rawValue(l)), l);
    }
    for (Style s : allCases<Style>())
        EXPECT_FALSE(title(s).isEmpty());
    for (SoundKey k : allCases<SoundKey>())
        EXPECT_FALSE(label(k).isEmpty() || meaning(k).isEmpty());
    EXPECT_EQ(rawValue(SoundKey::softChime), QStringLiteral("soft_chime"));
}

TEST(AlertHistoryItem, AllKeysRequired)
{
    const auto item = json::decode<AlertHistoryItem>(json::parse(
        R"({"id":"h1","ruleId":"r1","title":"T","body":"B","firedAt":"2026-12-16T05:56:49Z","extra":1})"));
    EXPECT_EQ(item.id, QStringLiteral("h1"));
    EXPECT_EQ(item.firedAt.toMSecsSinceEpoch(), 1797400609000);
    for (const char *missing : {"id", "ruleId", "title", "body", "firedAt"}) {
        Json j = json::parse(R"({"id":"h1","ruleId":"r1","title":"T","body":"B","firedAt":"2026-12-16T05:56:49Z"})");
        j.erase(missing);
        EXPECT_THROW(json::decode<AlertHistoryItem>(j), DecodeError) << missing;
    }
}
