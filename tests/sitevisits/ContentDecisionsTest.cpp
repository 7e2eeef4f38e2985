// The decisions of content watching that need nothing but their arguments: read intervals, the wording of
// image findings, which remembered page makes room, the page-text budget, and which lines of a reading are
// new enough to announce.

#include "support/Language.h"
#include "support/QtPrinters.h"

#include "sitevisits/ContentDecisions.h"
#include "sitevisits/PageContent.h"

#include <gtest/gtest.h>

using namespace ContentDecisions;

namespace {

const LocalMatch pedidoRule = json::decode<LocalMatch>(
    Json::parse(R"({"anyOf":[{"allOf":[{"field":"text","op":"contains_any","value":["pedido"]}]}]})"));

OpenPage shopPage()
{
    OpenPage p;
    p.url = *Url::parse(QStringLiteral("https://shop.example/orders"));
    p.app = QStringLiteral("Chromium");
    p.bundleIdentifier = QStringLiteral("chromium.desktop");
    return p;
}

QString sourceOf(const char *text)
{
    return PageContentObservation(shopPage(), QString::fromUtf8(text)).source();
}

Json stateAt(double at, qsizetype sourceBytes = 2)
{
    return toJson(PageContentState{QString(sourceBytes, QLatin1Char('x')), at, std::nullopt, std::nullopt});
}

} // namespace

TEST(ContentDecisions, ReadIntervalsSlowDownForQuietPages)
{
    const struct
    {
        bool visual, captured;
        int quiet;
        bool front;
        double interval;
    } cases[] = {
        {false, false, 0, false, 0.5}, {false, false, 3, false, 0.5}, {false, false, 4, false, 1},
        {false, false, 8, false, 2},   {false, false, 11, false, 2},  {false, false, 12, false, 4},
        {false, false, 100, false, 4}, {false, false, 12, true, 2},   {false, true, 100, false, 0.5},
        {true, false, 100, false, 1.1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.quiet);
        EXPECT_DOUBLE_EQ(readInterval(c.visual, c.captured, c.quiet, c.front), c.interval);
    }
}

TEST(ContentDecisions, ImageFindingsAreWordedInOneOrder)
{
    const QString video = QStringLiteral("\U0001F3AC");
    const QString gif = QStringLiteral("\U0001F39E\uFE0F");
    const QString photo = QStringLiteral("\U0001F4F7");
    const QString fallback = QStringLiteral("\U0001F51E");
    EXPECT_EQ(visualReason({VisualKind::photo, VisualKind::video}, false), video + QLatin1Char(' ') + photo);
    EXPECT_EQ(visualReason({VisualKind::gif}, true), gif + expected(" fora da tela", " off screen"));
    EXPECT_EQ(visualReason({}, true), fallback);
    EXPECT_EQ(visualReason({VisualKind::text}, false), fallback);
    EXPECT_EQ(visualReason({VisualKind::text, VisualKind::video}, false), video);
}

TEST(ContentDecisions, StatusLinesOfTextAndImageWatchers)
{
    EXPECT_EQ(textStatus(true, false), expected("Monitorando o texto acessível nas páginas e apps selecionados.",
                                                "Monitoring accessible text in the selected pages and apps."));
    EXPECT_EQ(textStatus(true, true), expected("Monitorando o texto disponível; algumas páginas ou apps não expõem texto acessível.",
                                               "Monitoring available text; some pages or apps do not expose accessible text."));
    EXPECT_EQ(textStatus(false, false), std::nullopt);
    EXPECT_EQ(visualStatus(true, 0, 8, false), expected("Conteúdo explícito na tela · até 1 aviso(s) enquanto continuar.",
                                                        "Explicit content on screen · up to 1 alert(s) while it stays."));
    EXPECT_EQ(visualStatus(true, std::nullopt, 20.9, false),
              expected("Conteúdo explícito na tela · alertando a cada 20 s até você sair.",
                       "Explicit content on screen · alerting every 20 s until you leave."));
}

TEST(ContentDecisions, TheOldestClosedPagesMakeRoomForPagesAndForText)
{
    // Closed pages' states are kept packed: they age and count as the text they hold, packed or not.
    const auto packedIf = [](bool packed, std::map<QString, StoredPageState> states) {
        if (packed)
            for (auto &[id, state] : states) {
                state.pack();
                EXPECT_TRUE(state.isPacked());
            }
        return states;
    };
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "as stored");
        std::map<QString, StoredPageState> pages = packedIf(packed, {{QStringLiteral("a"), stateAt(10 * 3600, 1000)},
                                                                     {QStringLiteral("b"), stateAt(9 * 3600, 1000)},
                                                                     {QStringLiteral("c"), stateAt(9 * 3600, 1000)},
                                                                     {QStringLiteral("d"), stateAt(1, 1000)}});
        // "d" is older but still open; of the two 09:00 states the first met wins.
        EXPECT_EQ(oldestClosedPage(pages, {QStringLiteral("d")}), QStringLiteral("b"));
        EXPECT_EQ(oldestClosedPage(pages, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}),
                  std::nullopt);
        EXPECT_EQ(oldestClosedPage({}, {}), std::nullopt);
        pages[QStringLiteral("damaged")] = Json::parse(R"({"observedAt":"x"})");
        EXPECT_EQ(oldestClosedPage(pages, {}), QStringLiteral("damaged"));

        // "a" (older) and "b" fill the budget but for ten bytes.
        const std::map<QString, StoredPageState> kept = packedIf(packed, {{QStringLiteral("a"), stateAt(1, pageTextBudget / 2)},
                                                                          {QStringLiteral("b"), stateAt(2, pageTextBudget / 2 - 10)}});
        const QString small(10, QLatin1Char('y'));
        const QSet<QString> bothOpen{QStringLiteral("a"), QStringLiteral("b")};
        struct Case
        {
            const char *name;
            QString pageID;
            QString source;
            QSet<QString> open;
            std::optional<QStringList> evicted;
        };
        const Case cases[] = {
            {"fits", "c", small, bothOpen, QStringList()},
            {"one byte over, every page open", "c", small + QLatin1Char('y'), bothOpen, std::nullopt},
            {"the state it replaces does not count", "a", small.repeated(100), bothOpen, QStringList()},
            {"multi-byte text counts in stored bytes", "c", QStringLiteral("çççççç"), bothOpen, std::nullopt},
            {"the oldest closed page makes room", "c", small.repeated(100), {}, QStringList{"a"}},
            {"only closed pages make room", "c", small.repeated(100), {QStringLiteral("a")}, QStringList{"b"}},
            {"as many closed pages as it takes", "c", QString(pageTextBudget - 100, QLatin1Char('z')), {}, QStringList{"a", "b"}},
            {"too big even alone", "c", QString(pageTextBudget + 1, QLatin1Char('z')), {}, std::nullopt},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(textRoom(kept, c.pageID, c.source, c.open), c.evicted);
        }
    }
}

TEST(ContentDecisions, OnlyUnseenNewRuleLinesMakeAMatch)
{
    LineIdentity::SeenLines seen;
    const QString scope = QStringLiteral("shop.example");
    auto judge = [&](const QString &source, const std::optional<QString> &previous, const std::optional<QStringList> &announced,
                     const QString &text) {
        LineVerdict v = judgeLines(pedidoRule, source, previous, announced, seen, scope, text, false);
        LineIdentity::seeLines(seen, v.seenKeys, 1);
        return v;
    };

    // The first reading sets the baseline: its rule lines are known and seen, nothing is announced.
    const QString first = sourceOf("Pedidos\nNovo pedido #1041 pago\nPedido #1000 entregue");
    const LineVerdict baseline = judge(first, std::nullopt, std::nullopt, QString());
    EXPECT_FALSE(baseline.matched);
    ASSERT_TRUE(baseline.announced);
    EXPECT_EQ(baseline.announced->size(), 2);
    EXPECT_EQ(seen.size(), 2);

    // A slightly changed line is the old one.
    const QString edited = sourceOf("Pedidos\nNovo pedido #1042 pago\nPedido #1000 entregue");
    EXPECT_FALSE(judge(edited, first, baseline.announced, QString()).matched);

    // A really new line matches and shows as the page wrote it.
    const QString text = QStringLiteral("Pedidos\n  Pedido #2001 aguardando PIX \nNovo pedido #1042 pago");
    const LineVerdict fresh = judge(PageContentObservation(shopPage(), text).source(), edited, baseline.announced, text);
    EXPECT_TRUE(fresh.matched);
    EXPECT_EQ(fresh.shown, QStringLiteral("Pedido #2001 aguardando PIX"));
    EXPECT_EQ(fresh.announced->size(), baseline.announced->size() + 2);

    // A new line already seen on the same site (another tab) joins the known lines without an alert.
    const QString otherTab = sourceOf("Pedidos\nPedido #2001 aguardando PIX");
    const LineVerdict again = judge(otherTab, first, std::nullopt, QString());
    EXPECT_FALSE(again.matched);
    EXPECT_TRUE(again.announced->contains(LineIdentity::lineDigest(QStringLiteral("pedido 2001 aguardando pix"))));

    // Without a previous reading nothing matches, however new.
    EXPECT_FALSE(judgeLines(pedidoRule, sourceOf("Pedido 9"), std::nullopt, std::nullopt, {}, scope, QString(), true).matched);
}

TEST(ContentDecisions, WithoutRuleLinesTheJudgesAnswerDecidesAndKnownLinesAreBounded)
{
    const QStringList known{QStringLiteral("aaaaaaaaaaaa")};
    const LineVerdict noRule = judgeLines(std::nullopt, sourceOf("x"), sourceOf("y"), known, {}, QString(), QString(), true);
    EXPECT_TRUE(noRule.matched);
    EXPECT_EQ(noRule.announced, known);
    EXPECT_TRUE(noRule.seenKeys.isEmpty());

    const LineVerdict nothing = judgeLines(pedidoRule, sourceOf("nada"), sourceOf("y"), std::nullopt, {}, QString(), QString(), true);
    EXPECT_TRUE(nothing.matched);
    EXPECT_EQ(nothing.announced, std::nullopt);

    QStringList many;
    for (int i = 0; i < 200; ++i)
        many.append(QStringLiteral("%1").arg(i, 12, 10, QLatin1Char('0')));
    many.append(many.first()); // listed twice: kept once
    const LineVerdict capped = judgeLines(pedidoRule, sourceOf("pedido novo"), sourceOf("y"), many, {}, QStringLiteral("s"), QString(), false);
    EXPECT_TRUE(capped.matched);
    ASSERT_EQ(capped.announced->size(), 200);
    EXPECT_EQ(capped.announced->first(), many.at(1));
    EXPECT_EQ(capped.announced->last(), LineIdentity::lineDigest(QStringLiteral("pedido novo")));
}
