// The model's judges of this computer's watchers: which addresses of a reading and which items of a
// page's content a watcher's local rule announces, and how they fail.

#include "IntakeFixture.h"

#include "api/LocalMatch.h"
#include "readers/BrowserObservation.h"

namespace intake {
namespace {

LocalMatch rule(const char *text)
{
    return json::decode<LocalMatch>(Json::parse(text));
}

const char *onLoja = R"({"anyOf":[{"allOf":[{"field":"host","op":"equals","value":"loja.example.com"}]}]})";

class LocalRuleJudgesTest : public IntakeTest
{
protected:
    void SetUp() override
    {
        IntakeTest::SetUp();
        make();
    }
    QStringList addresses(const SiteVisitRequest &request, const QStringList &current, std::optional<QStringList> previous)
    {
        return runTask(DeviceWatcherSync::judgeAddresses(QPointer<DeviceWatcherSync>(&model->deviceSync()), request, current, std::move(previous)));
    }
    QStringList content(const SiteVisitRequest &request, const QString &current, std::optional<QString> previous)
    {
        return runTask(DeviceWatcherSync::judgeContent(QPointer<DeviceWatcherSync>(&model->deviceSync()), request, current, std::move(previous)));
    }
};

TEST_F(LocalRuleJudgesTest, TheAddressJudgeAnnouncesTheNewlyMatchingAddresses)
{
    const QString a = QStringLiteral("https://loja.example.com/a");
    const QString b = QStringLiteral("https://loja.example.com/b");
    const QString other = QStringLiteral("https://other.example.com/");

    // Neither a phrase nor a rule: every address counts, in its order.
    SiteVisitRequest plain;
    plain.host = QStringLiteral("example.com");
    EXPECT_EQ(addresses(plain, {b, other, a}, std::nullopt), (QStringList{b, other, a}));
    EXPECT_EQ(addresses(plain, {b, a}, QStringList{a, b}), (QStringList{b, a}));

    SiteVisitRequest ruled = plain;
    ruled.localMatch = rule(onLoja);
    EXPECT_EQ(addresses(ruled, {a, other, b}, QStringList{a}), QStringList{b});
    EXPECT_EQ(addresses(ruled, {a, other, b}, std::nullopt), (QStringList{a, b}));
    EXPECT_EQ(addresses(ruled, {a, b}, QStringList{b, a}), QStringList());
}

TEST_F(LocalRuleJudgesTest, WithoutARuleOrOnceTheModelIsGoneTheJudgesFail)
{
    SiteVisitRequest phrase;
    phrase.host = QStringLiteral("loja.example.com");
    phrase.contains = QStringLiteral("pix");
    EXPECT_THROW(addresses(phrase, {QStringLiteral("https://loja.example.com/")}, std::nullopt), BrowserObservation::RuleRequired);
    EXPECT_THROW(content(phrase, QStringLiteral("[]"), QStringLiteral("[]")), BrowserObservation::RuleRequired);
    phrase.contains.reset();
    EXPECT_THROW(content(phrase, QStringLiteral("[]"), QStringLiteral("[]")), BrowserObservation::RuleRequired);

    phrase.localMatch = rule(onLoja);
    const QPointer<DeviceWatcherSync> gone;
    EXPECT_THROW(runTask(DeviceWatcherSync::judgeAddresses(gone, phrase, {}, std::nullopt)), CancelledError);
    EXPECT_THROW(runTask(DeviceWatcherSync::judgeContent(gone, phrase, QStringLiteral("[]"), std::nullopt)), CancelledError);
}

TEST_F(LocalRuleJudgesTest, TheContentJudgeAnnouncesItemsThatNewlyMatch)
{
    SiteVisitRequest request;
    request.host = QStringLiteral("loja.example.com");
    request.observation = QStringLiteral("page_content");
    request.localMatch = rule(R"({"anyOf":[{"allOf":[{"field":"text","op":"contains","value":"pago"}]}]})");
    const QString before = QStringLiteral(R"([{"id":"1","text":"pedido 1 pago"},{"id":"2","text":"pedido 2 aberto"}])");
    const QString after = QStringLiteral(R"([{"id":"1","text":"pedido 1 pago"},{"id":"2","text":"pedido 2 pago"},{"id":"3","text":"pedido 3 pago"}])");
    EXPECT_EQ(content(request, after, before), (QStringList{QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_EQ(content(request, after, std::nullopt), QStringList()) << "nothing without an earlier reading";

    // A rule that cannot be judged fails on any item with an identifier, even with nothing before.
    Json groups = Json::array();
    for (int i = 0; i < 13; ++i)
        groups.push_back(Json{{"allOf", {{{"field", "text"}, {"op", "contains"}, {"value", "pago"}}}}});
    request.localMatch = json::decode<LocalMatch>(Json{{"anyOf", groups}});
    EXPECT_THROW(content(request, after, std::nullopt), BrowserObservation::Unavailable);
    EXPECT_THROW(content(request, after, before), BrowserObservation::Unavailable);
    EXPECT_EQ(content(request, QStringLiteral("[]"), std::nullopt), QStringList());
}

} // namespace
} // namespace intake
