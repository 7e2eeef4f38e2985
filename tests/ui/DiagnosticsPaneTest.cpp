// The diagnostics pane: names, filter, record lines and the save-failure footer.
#include "FakeContentModel.h"
#include "support/ApiTestSupport.h"
#include "support/Coro.h"

#include "alerts/AlertPresentation.h"
#include "api/Alert.h"
#include "platform/Paths.h"
#include "ui/DiagnosticsPane.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

class DiagnosticsPaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir(Paths::dataDir() + QStringLiteral("/Diagnostics")).removeRecursively();
        model.log.selectAccount(QStringLiteral("account-1"));
    }
    void TearDown() override { model.log.waitForWrites(); }

    QStringList texts(DiagnosticsPane &pane, const char *name)
    {
        QStringList list;
        for (QLabel *l : pane.findChildren<QLabel *>(QString::fromLatin1(name)))
            list << l->text();
        return list;
    }

    MemoryDefaultsScope defaults;
    FakeContentModel model;
    const QUuid local = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
    const QString localKey = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
};

QString firstCode()
{
    return Diagnostics::labels().keys().first();
}

TEST_F(DiagnosticsPaneTest, EmptyLogWaitsWhateverIsSelected)
{
    DiagnosticsPane pane(&model);
    pane.show();
    auto *waiting = pane.findChild<QLabel *>(QStringLiteral("diagnosticsWaiting"));
    EXPECT_TRUE(waiting->isVisible());
    EXPECT_EQ(waiting->text(), QStringLiteral("Aguardando a próxima leitura ou alerta."));
    pane.select(QStringLiteral("rule-1"));
    EXPECT_TRUE(waiting->isVisible());
    EXPECT_FALSE(pane.findChild<QLabel *>(QStringLiteral("diagnosticsStorageFailed"))->isVisible());
}

TEST_F(DiagnosticsPaneTest, NamesPickerAndFilter)
{
    model.locals = {{local, QStringLiteral("Painel da loja"), QStringLiteral("Avisa quando o saldo muda.")}};
    model.titles = {{QStringLiteral("rule-b"), QStringLiteral("Pix")}, {QStringLiteral("rule-a"), QStringLiteral("<b>Loja</b>")}};
    const QString code = firstCode();
    model.log.record(code, QStringLiteral("rule-a"), 2, QStringLiteral("0123456789abcdef0123456789abcdef0123"),
                     QStringLiteral("cash"), 420);
    model.clock.advance(10);
    model.log.record(code, localKey, std::nullopt, QStringLiteral("abcde"), QStringLiteral("no-such-sound"));
    model.clock.advance(10);
    model.log.record(code, QStringLiteral("gone"));
    model.clock.advance(10);
    model.log.record(code);

    DiagnosticsPane pane(&model);
    pane.show();
    // Picker: "Todos", then the identifiers in ascending order.
    auto *picker = pane.findChild<QComboBox *>(QStringLiteral("diagnosticsPicker"));
    QStringList items;
    for (int i = 0; i < picker->count(); ++i)
        items << picker->itemData(i).toString() + QLatin1Char('=') + picker->itemText(i);
    EXPECT_EQ(items, (QStringList{"all=Todos", localKey + "=Painel da loja", "rule-a=<b>Loja</b>", "rule-b=Pix"}));

    // Everything, newest first.
    ASSERT_EQ(pane.shownEntries().size(), 4);
    EXPECT_EQ(pane.shownEntries().first().monitorID, std::nullopt);
    EXPECT_EQ(texts(pane, "recordWatcher"),
              (QStringList{"Aplicativo / entrega", "Aplicativo / entrega", "Painel da loja", "<b>Loja</b>"}));
    EXPECT_EQ(texts(pane, "recordSound"), (QStringList{"Som: Indisponível", "Som: " + label(SoundKey::cash)}));
    EXPECT_EQ(texts(pane, "recordTrace"), (QStringList{"Alerta abcde", "Alerta 01234567"}));
    EXPECT_EQ(texts(pane, "recordElapsed"), QStringList{"Até esta etapa: 420 ms"});
    EXPECT_EQ(texts(pane, "recordCount"), QStringList{"2"});
    EXPECT_EQ(texts(pane, "recordLabel").first(), Diagnostics::labels().value(code));
    for (QLabel *l : pane.findChildren<QLabel *>(QStringLiteral("recordWatcher")))
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
    EXPECT_FALSE(pane.findChild<QWidget *>(QStringLiteral("ruleDetails"))->isVisible());

    // One watcher: only its records; a watcher of this computer with a rule shows the folded details.
    picker->setCurrentIndex(picker->findData(localKey));
    EXPECT_EQ(pane.selected(), localKey);
    ASSERT_EQ(pane.shownEntries().size(), 1);
    EXPECT_TRUE(pane.findChild<QWidget *>(QStringLiteral("ruleDetails"))->isVisible());
    EXPECT_FALSE(pane.findChild<QLabel *>(QStringLiteral("ruleDetailsText"))->isVisible());

    // A watcher with no records: an empty list and no text.
    pane.select(QStringLiteral("rule-b"));
    EXPECT_TRUE(pane.shownEntries().isEmpty());
    EXPECT_FALSE(pane.findChild<QLabel *>(QStringLiteral("diagnosticsWaiting"))->isVisible());
    EXPECT_FALSE(pane.findChild<QWidget *>(QStringLiteral("ruleDetails"))->isVisible());

    // A selected watcher that disappears stays selected, and its records are still listed.
    pane.select(QStringLiteral("rule-a"));
    model.set([&] { model.titles.clear(); });
    EXPECT_EQ(pane.selected(), QStringLiteral("rule-a"));
    EXPECT_EQ(pane.shownEntries().size(), 1);

    // The log is followed live.
    pane.select(QStringLiteral("all"));
    model.clock.advance(10);
    model.log.record(code, QStringLiteral("rule-b"));
    EXPECT_EQ(pane.shownEntries().size(), 5);
}

TEST_F(DiagnosticsPaneTest, LocalWatcherWithoutRuleHasNoDetails)
{
    model.locals = {{local, QStringLiteral("Painel"), std::nullopt}};
    DiagnosticsPane pane(&model, localKey);
    pane.show();
    EXPECT_FALSE(pane.findChild<QWidget *>(QStringLiteral("ruleDetails"))->isVisible());
}

} // namespace
