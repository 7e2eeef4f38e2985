// The plan pill and the plans sheet, from a stub catalogue.
#include "FakeContentModel.h"
#include "support/ApiTestSupport.h"
#include "support/Coro.h"
#include "support/Language.h"

#include "ui/HeaderBar.h"
#include "ui/PlansSheet.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

PlanCatalog catalogue()
{
    PlanCatalog c;
    c.currency = QStringLiteral("brl");
    PlanCatalog::Plan free{QStringLiteral("free"), QStringLiteral("Grátis"), {3, 0, 20, 1, 7}, std::nullopt};
    PlanCatalog::Plan plus{QStringLiteral("pro"), QStringLiteral("Plus"), {1500, 1, 200, 0, 1}, PlanCatalog::Prices{1990, 19900}};
    PlanCatalog::Plan pro{QStringLiteral("power"), QStringLiteral("Pro"), {50, 5, std::nullopt, std::nullopt, 365},
                          PlanCatalog::Prices{4990, 49900}};
    c.plans = {free, plus, pro};
    return c;
}

UsageStatus usageOn(const char *plan, bool billing, qint64 active = 2, qint64 limit = 3)
{
    UsageStatus u;
    u.plan = QString::fromLatin1(plan);
    u.activeRules = active;
    u.billingAvailable = billing;
    u.limits.activeRules = limit;
    return u;
}

class PlansTest : public ::testing::Test
{
protected:
    MemoryDefaultsScope defaults;
    FakeContentModel model;
};

TEST_F(PlansTest, PlanNames)
{
    EXPECT_EQ(PlansSheet::fallbackName(QStringLiteral("pro")), QStringLiteral("Plus"));
    EXPECT_EQ(PlansSheet::fallbackName(QStringLiteral("power")), QStringLiteral("Pro"));
    EXPECT_EQ(PlansSheet::fallbackName(QStringLiteral("free")), expected("Grátis", "Free"));
    EXPECT_EQ(PlansSheet::fallbackName(QStringLiteral("team")), expected("Grátis", "Free"));

    EXPECT_EQ(PlanPill::planName(model), expected("Planos", "Plans"));
    model.use = usageOn("pro", true);
    EXPECT_EQ(PlanPill::planName(model), QStringLiteral("Plus")); // no catalogue
    PlanCatalog withoutPro = catalogue();
    withoutPro.plans.removeAt(1);
    model.catalog = withoutPro;
    EXPECT_EQ(PlanPill::planName(model), QStringLiteral("Plus"));
    model.catalog = catalogue();
    model.catalog->plans[1].name = QString();
    EXPECT_EQ(PlanPill::planName(model), QString()); // a catalogue name is used even when empty
    model.use = usageOn("power", true);
    model.catalog.reset();
    EXPECT_EQ(PlanPill::planName(model), QStringLiteral("Pro"));

    EXPECT_EQ(PlansSheet::currentLine(usageOn("pro", true, 1500, 2000), std::nullopt),
              expected("Você está no Plus: 1500 de 2000 monitores ativos.", "You are on Plus: 1500 of 2000 watchers active."));
}

TEST_F(PlansTest, PricesInBrazilianReais)
{
    const PlanCatalog c = catalogue();
    // ICU puts a no-break space between the symbol and the amount in Portuguese.
    EXPECT_EQ(PlansSheet::price(c.plans[1], c.currency, false), expected("R$\u00A019,90/mês", "R$19.90/month"));
    EXPECT_EQ(PlansSheet::price(c.plans[1], QStringLiteral("BRL"), true), expected("R$\u00A0199,00/ano", "R$199.00/year"));
    EXPECT_EQ(PlansSheet::price(c.plans[0], c.currency, false), expected("Grátis", "Free"));
}

TEST_F(PlansTest, BenefitLines)
{
    const PlanCatalog c = catalogue();
    EXPECT_EQ(PlansSheet::benefits(c.plans[0].limits),
              testInPortuguese() ? QStringList({"3 monitores", "20 pedidos pelo chat/mês", "1 aparelho", "histórico de 7 dias"})
                                 : QStringList({"3 watchers", "20 chat setups/month", "1 device", "7-day history"}));
    EXPECT_EQ(PlansSheet::benefits(c.plans[1].limits),
              testInPortuguese()
                  ? QStringList({"1.500 monitores", "1 página no servidor 24h", "200 pedidos pelo chat/mês", "0 aparelhos",
                                 "histórico de 1 dias"})
                  : QStringList({"1,500 watchers", "1 server page 24/7", "200 chat setups/month", "0 devices", "1-day history"}));
    EXPECT_EQ(PlansSheet::benefits(c.plans[2].limits),
              testInPortuguese() ? QStringList({"50 monitores", "5 páginas no servidor 24h", "histórico de 365 dias"})
                                 : QStringList({"50 watchers", "5 server pages 24/7", "365-day history"}));
}

QPushButton *actionOf(PlansSheet &sheet, const char *plan)
{
    auto *card = sheet.findChild<QWidget *>(QStringLiteral("planCard_") + QString::fromLatin1(plan));
    return card ? card->findChild<QPushButton *>(QStringLiteral("planAction")) : nullptr;
}

TEST_F(PlansTest, SheetCardsAndButtons)
{
    PlansSheet sheet(&model);
    sheet.show();
    // Nothing loaded: a progress indicator, no usage line, and the sheet reloads when shown.
    EXPECT_TRUE(sheet.findChild<QWidget *>(QStringLiteral("plansLoading")));
    EXPECT_FALSE(sheet.findChild<QLabel *>(QStringLiteral("plansCurrentLine"))->isVisible());
    EXPECT_TRUE(spinUntil([&] { return model.calls.contains(QStringLiteral("refreshPlan")); }));

    // Catalogue but no usage: priced cards offer "Get", disabled.
    model.set([&] { model.catalog = catalogue(); });
    spin();
    EXPECT_EQ(actionOf(sheet, "free"), nullptr);
    ASSERT_TRUE(actionOf(sheet, "pro"));
    EXPECT_EQ(actionOf(sheet, "pro")->text(), expected("Assinar Plus", "Get Plus"));
    EXPECT_FALSE(actionOf(sheet, "pro")->isEnabled());

    // Free plan, billing available: the free card is current and has no button; others are enabled.
    model.set([&] { model.use = usageOn("free", true); });
    spin();
    EXPECT_TRUE(sheet.findChild<QWidget *>(QStringLiteral("planCard_free"))->findChild<QLabel *>(QStringLiteral("planBadge")));
    EXPECT_EQ(actionOf(sheet, "free"), nullptr);
    EXPECT_TRUE(actionOf(sheet, "pro")->isEnabled());
    EXPECT_EQ(actionOf(sheet, "power")->text(), expected("Assinar Pro", "Get Pro"));
    EXPECT_EQ(sheet.findChild<QLabel *>(QStringLiteral("plansCurrentLine"))->text(),
              expected("Você está no Grátis: 2 de 3 monitores ativos.", "You are on Grátis: 2 of 3 watchers active."));

    // Paid plan without billing: manage stays enabled, change is disabled.
    model.set([&] { model.use = usageOn("pro", false); });
    spin();
    EXPECT_EQ(actionOf(sheet, "pro")->text(), expected("Gerenciar assinatura", "Manage subscription"));
    EXPECT_TRUE(actionOf(sheet, "pro")->isEnabled());
    EXPECT_EQ(actionOf(sheet, "power")->text(), expected("Trocar de plano", "Change plan"));
    EXPECT_FALSE(actionOf(sheet, "power")->isEnabled());
    EXPECT_EQ(actionOf(sheet, "free"), nullptr);

    // Every button leads to the billing page through the model.
    QTest::mouseClick(actionOf(sheet, "pro"), Qt::LeftButton);
    EXPECT_TRUE(model.calls.contains(QStringLiteral("openBilling")));

    // Yearly prices.
    auto *price = sheet.findChild<QWidget *>(QStringLiteral("planCard_pro"))->findChild<QLabel *>(QStringLiteral("planPrice"));
    EXPECT_EQ(price->text(), expected("R$\u00A019,90/mês", "R$19.90/month"));
    QTest::mouseClick(sheet.findChild<QPushButton *>(QStringLiteral("plansYearly")), Qt::LeftButton);
    spin();
    price = sheet.findChild<QWidget *>(QStringLiteral("planCard_pro"))->findChild<QLabel *>(QStringLiteral("planPrice"));
    EXPECT_EQ(price->text(), expected("R$\u00A0199,00/ano", "R$199.00/year"));

    // Closing clears the flag.
    model.plans = true;
    QTest::mouseClick(sheet.findChild<QPushButton *>(QStringLiteral("plansClose")), Qt::LeftButton);
    EXPECT_FALSE(model.plans);
}

TEST_F(PlansTest, TheSheetGrowsToItsCardsWhenTheCatalogueArrives)
{
    PlansSheet sheet(&model);
    sheet.show();
    ASSERT_TRUE(sheet.findChild<QWidget *>(QStringLiteral("plansLoading")));
    model.set([&] {
        model.use = usageOn("free", true);
        model.catalog = catalogue();
    });
    spin();
    // The sheet is as tall as its content needs at its width: nothing is squeezed or cut off.
    EXPECT_GE(sheet.height(), sheet.heightForWidth(sheet.width()));
    // Every card, its buy button and the close button lie wholly inside the sheet.
    const auto inside = [&](QWidget *widget) {
        return widget && widget->isVisible() && sheet.rect().contains(QRect(widget->mapTo(&sheet, QPoint(0, 0)), widget->size()));
    };
    for (const char *plan : {"free", "pro", "power"})
        EXPECT_TRUE(inside(sheet.findChild<QWidget *>(QStringLiteral("planCard_") + QString::fromLatin1(plan)))) << plan;
    EXPECT_TRUE(inside(actionOf(sheet, "pro")));
    EXPECT_TRUE(inside(actionOf(sheet, "power")));
    EXPECT_TRUE(inside(sheet.findChild<QPushButton *>(QStringLiteral("plansClose"))));
}

TEST_F(PlansTest, PillOpensThePlans)
{
    model.set([&] { model.conn = Connection::listening(); });
    HeaderBar header(&model);
    header.show();
    auto *pill = header.findChild<PlanPill *>(QStringLiteral("planPill"));
    EXPECT_EQ(pill->text(), expected("Planos", "Plans"));
    EXPECT_EQ(pill->toolTip(), expected("Seu plano e os outros planos", "Your plan and the other plans"));
    QTest::mouseClick(pill, Qt::LeftButton);
    EXPECT_EQ(model.calls, QStringList{QStringLiteral("openPlans")});
    model.set([&] { model.use = usageOn("power", true); });
    EXPECT_EQ(pill->text(), QStringLiteral("Pro"));
}

} // namespace
