// The conversation views on a fake model: the dock's parts, the bubbles, the thinking row, the
// composer's send rule, placeholder and examples, and the credential form.
#include "FakeConversationModel.h"
#include "support/ApiTestSupport.h"
#include "support/Coro.h"
#include "support/Language.h"

#include "platform/DesktopSettings.h"
#include "ui/Controls.h"
#include "ui/Theme.h"
#include "ui/conversation/Composer.h"
#include "ui/conversation/ConversationArea.h"
#include "ui/conversation/ConversationDock.h"
#include "ui/conversation/CredentialEntry.h"
#include "ui/conversation/ThinkingGlyph.h"
#include "ui/conversation/TranscriptBubble.h"
#include "ui/conversation/TranscriptList.h"

#include <QAccessible>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>

namespace {

class ConversationViewsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        area = std::make_unique<ConversationArea>(&model);
        area->setStyleSheet(Theme::shared().styleSheet());
        area->resize(480, 700);
        area->show();
        spin();
    }
    ConversationDock *dock() const { return area->dock(); }
    Composer *composer() const { return area->composer(); }
    // Key presses carrying each character (QTest's own clicks know only ASCII).
    void type(const QString &text)
    {
        composer()->field()->setFocus();
        for (QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(composer()->field(), &press);
        }
    }

    MemoryDefaultsScope defaults;
    FakeConversationModel model;
    std::unique_ptr<ConversationArea> area;
};

CredentialRequest stripeKey()
{
    CredentialRequest request;
    request.service = QStringLiteral("Stripe");
    request.name = QStringLiteral("STRIPE_KEY");
    request.allowedOrigin = QStringLiteral("https://api.stripe.com");
    request.whereToFind = QStringLiteral("Painel → Desenvolvedores → Chaves");
    return request;
}

TEST_F(ConversationViewsTest, DockShowsOnlyWhatTheConversationStateAsksFor)
{
    EXPECT_TRUE(dock()->isHidden()) << "nothing to show takes no space";

    // A server watcher's conversation while its saved lines load.
    model.set([](auto &m) {
        m.focus = ConversationModel::FocusedWatcher{QStringLiteral("r1"), QStringLiteral("Vendas no Stripe com um nome bem comprido")};
        m.loading = true;
    });
    EXPECT_FALSE(dock()->isHidden());
    EXPECT_TRUE(dock()->header()->isVisible());
    EXPECT_EQ(dock()->title()->text(), QStringLiteral("Vendas no Stripe com um nome bem comprido"));
    EXPECT_FALSE(dock()->title()->wordWrap());
    EXPECT_EQ(dock()->statusText()->text(), expected("Abrindo a conversa…", "Opening the conversation…"));
    EXPECT_FALSE(dock()->transcript()->isVisible());
    EXPECT_FALSE(dock()->copyButton()->isEnabled());

    // A watcher of this computer, with a status and lines.
    model.set([](auto &m) {
        m.focus.reset();
        m.loading = false;
        m.siteVisitID = QUuid::createUuid();
        m.status = QStringLiteral("Sem mensagens salvas.");
    });
    model.setLines({FakeConversationModel::person(QStringLiteral("mude para azul"))});
    spin();
    EXPECT_EQ(dock()->title()->text(), expected("Conversa sobre este monitor", "Conversation about this watcher"));
    EXPECT_EQ(dock()->statusText()->text(), QStringLiteral("Sem mensagens salvas."));
    EXPECT_TRUE(dock()->transcript()->isVisible());
    EXPECT_TRUE(dock()->copyButton()->isEnabled());

    // A new request: plain title; the offers, the webhook address and the undo button come and go.
    model.set([](auto &m) {
        m.siteVisitID.reset();
        m.status.reset();
        m.word = QStringLiteral("venda");
        m.hook = QStringLiteral("https://hooks.example.com/a/very/long/path/that/does/not/fit/in/the/row/at/all/") + QString(80, QLatin1Char('x'));
        m.undoable = QStringLiteral("rule-9");
    });
    EXPECT_EQ(dock()->title()->text(), expected("Conversa", "Conversation"));
    EXPECT_FALSE(dock()->statusRow()->isVisible());
    EXPECT_TRUE(dock()->privateCard()->isVisible());
    EXPECT_TRUE(dock()->privateCard()->findChild<QLabel *>()); // the title
    bool wordShown = false;
    for (QLabel *label : dock()->privateCard()->findChildren<QLabel *>())
        wordShown |= label->text() == expected("Palavra exata “venda” nas respostas do assistente.", "Exact word “venda” in the assistant's replies.");
    EXPECT_TRUE(wordShown);
    auto *address = dock()->hookRow()->findChild<QLabel *>(QStringLiteral("hookAddress"));
    ASSERT_TRUE(address);
    EXPECT_TRUE(address->text().contains(QStringLiteral("…"))) << "cut in the middle";
    EXPECT_TRUE(address->text().startsWith(QStringLiteral("https://hooks")));

    dock()->hookRow()->findChild<QPushButton *>(QStringLiteral("copyHook"))->click();
    dock()->privateCard()->findChild<QPushButton *>(QStringLiteral("authorizePrivateChat"))->click();
    dock()->undoButton()->click();
    EXPECT_FALSE(dock()->undoButton()->isVisible()) << "gone with the click";
    dock()->closeButton()->click();
    EXPECT_EQ(model.calls, (QStringList{QStringLiteral("copyHook"), QStringLiteral("authorizePrivateChat"), QStringLiteral("undo"),
                                        QStringLiteral("close")}));
}

TEST_F(ConversationViewsTest, AccountOfferNamesTheProviderAndFollowsTheConnection)
{
    const std::pair<const char *, const char *> names[] = {
        {"youtube", "YouTube"}, {"mercadolivre", "Mercado Livre"}, {"stripe", "Stripe"}, {"tiktok", "TikTok"}, {"hotmart", "hotmart"}};
    for (const auto &[provider, shown] : names)
        EXPECT_EQ(ConversationDock::providerName(QString::fromLatin1(provider)), QString::fromLatin1(shown));

    AccountAuthorizationOffer offer;
    offer.provider = QStringLiteral("youtube");
    offer.available = true;
    offer.connections = {{QStringLiteral("c-1"), QStringLiteral("Canal da Ana")}};
    model.set([&](auto &m) { m.offer = offer; });
    QStringList texts;
    for (QPushButton *button : dock()->authorizationOffer()->findChildren<QPushButton *>())
        texts << button->text();
    EXPECT_EQ(texts, (QStringList{expected("Usar Canal da Ana", "Use Canal da Ana"), expected("Conectar YouTube", "Connect YouTube")}));
    dock()->authorizationOffer()->findChildren<QPushButton *>().first()->click();
    dock()->authorizationOffer()->findChild<QPushButton *>(QStringLiteral("connectAccount"))->click();
    EXPECT_EQ(model.calls, (QStringList{QStringLiteral("authorizeAccount:c-1:0"), QStringLiteral("authorizeAccount:-:0")}));

    model.set([](auto &m) {
        m.authorizing = true;
        m.offerStatus = QStringLiteral("Aguardando o navegador…");
    });
    const auto buttons = dock()->authorizationOffer()->findChildren<QPushButton *>();
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_FALSE(buttons[0]->isEnabled());
    EXPECT_FALSE(buttons[1]->isEnabled());
    EXPECT_EQ(buttons[2]->text(), expected("Cancelar", "Cancel"));
    EXPECT_TRUE(buttons[2]->isEnabled());
    EXPECT_TRUE(dock()->authorizationOffer()->findChild<QLabel *>(QStringLiteral("authorizationStatus")));
}

TEST_F(ConversationViewsTest, BubblesShowEachLineAsPlainTextAndKeepTheirIdentity)
{
    const auto question = FakeConversationModel::person(QStringLiteral("<b>me avise</b> &amp; já"));
    auto answer = FakeConversationModel::app(QString(40, QLatin1Char('w')) + QStringLiteral(" ") + QString(600, QLatin1Char('a')));
    model.setLines({question, answer});
    spin();
    TranscriptList *list = dock()->transcript();
    ASSERT_EQ(list->bubbles().size(), 2);
    TranscriptBubble *person = list->bubble(question.id);
    TranscriptBubble *app = list->bubble(answer.id);
    EXPECT_EQ(person->textLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(person->textLabel()->text(), QStringLiteral("<b>me avise</b> &amp; já"));
    EXPECT_TRUE(person->textLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    // The person's bubble at the right edge, the application's at the left; neither closer than 48 to the other edge.
    EXPECT_EQ(person->bubbleRect().right(), person->width() - 1);
    EXPECT_EQ(app->bubbleRect().left(), 0);
    EXPECT_LE(app->bubbleRect().width(), app->width() - TranscriptBubble::gap);
    EXPECT_GT(app->height(), 60) << "a long line wraps and is never cut";
    EXPECT_GE(app->textLabel()->height(), app->textLabel()->heightForWidth(app->textLabel()->width()));

    // A changed line updates its bubble; a new line adds one; the others stay the same widgets.
    answer.text = QStringLiteral("Pronto.");
    const auto next = FakeConversationModel::person(QStringLiteral("obrigado"));
    model.setLines({question, answer, next});
    spin();
    EXPECT_EQ(list->bubble(question.id), person);
    EXPECT_EQ(list->bubble(answer.id), app);
    EXPECT_EQ(app->textLabel()->text(), QStringLiteral("Pronto."));
    ASSERT_EQ(list->bubbles().size(), 3);
    EXPECT_EQ(list->bubbles().last()->line(), next);

    model.setLines({next});
    spin();
    EXPECT_EQ(list->bubbles().size(), 1);
    EXPECT_EQ(list->bubbles().first()->line(), next);
}

TEST_F(ConversationViewsTest, ThinkingRowFollowsTheRunningTurn)
{
    model.setLines({FakeConversationModel::person(QStringLiteral("me avise"))});
    model.set([](auto &m) { m.interpreting = true; });
    spin(250);
    ThinkingGlyph *glyph = dock()->transcript()->thinking();
    EXPECT_TRUE(dock()->transcript()->thinkingShown());
    EXPECT_TRUE(glyph->isVisible());
    EXPECT_EQ(glyph->text(), expected("Entendendo e procurando a fonte…", "Understanding and finding the source…"));
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(glyph);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->text(QAccessible::Name), expected("Lendo seu pedido", "Reading your request"));
    EXPECT_EQ(element->childCount(), 0) << "one element, its parts hidden";
    EXPECT_TRUE(glyph->animating());
    EXPECT_LE(1000.0 / ThinkingGlyph::frameInterval, 30.0);
    EXPECT_EQ(composer()->sendButton()->symbol(), QStringLiteral("hourglass"));

    DesktopSettings::shared().setPortalValues(true, false);
    EXPECT_FALSE(glyph->showsBars());
    EXPECT_FALSE(glyph->animating()) << "still under reduced motion";
    DesktopSettings::shared().setPortalValues(false, false);
    EXPECT_TRUE(glyph->animating());

    // The turn ends: the row fades out, then leaves the list.
    model.set([](auto &m) { m.interpreting = false; });
    EXPECT_TRUE(dock()->transcript()->thinkingShown());
    EXPECT_TRUE(qobject_cast<QGraphicsOpacityEffect *>(glyph->parentWidget()->graphicsEffect()));
    ASSERT_TRUE(spinUntil([&] { return !dock()->transcript()->thinkingShown(); }));
    EXPECT_FALSE(glyph->animating()) << "no redraws while hidden";
    EXPECT_EQ(composer()->sendButton()->symbol(), QStringLiteral("arrow.up"));
}

TEST(ThinkingGlyphTest, BarsTravelAsAWave)
{
    const double t = (M_PI / 2) / 5; // 5·t = π/2
    EXPECT_DOUBLE_EQ(ThinkingGlyph::barHeight(0, t), 16.0);
    for (int i = 1; i < 4; ++i)
        EXPECT_LT(ThinkingGlyph::barHeight(i, t), ThinkingGlyph::barHeight(i - 1, t));
    EXPECT_NEAR(ThinkingGlyph::barHeight(0, t + M_PI / 5), 6.0, 1e-9);
    // The phase is the wall clock's: seconds since 1 January 2001.
    const double expectedNow = double(QDateTime::currentSecsSinceEpoch() - 978307200);
    EXPECT_NEAR(ThinkingGlyph::referenceSeconds(), expectedNow, 2.0);
}

TEST_F(ConversationViewsTest, CopyShowsTheCheckMarkOnlyWithLines)
{
    dock()->copy();
    EXPECT_TRUE(model.calls.isEmpty()) << "nothing to copy";
    model.setLines({FakeConversationModel::app(QStringLiteral("Oi"))});
    dock()->copyButton()->click();
    EXPECT_EQ(model.calls, QStringList{QStringLiteral("copyTranscript")});
    EXPECT_TRUE(dock()->copied());
    EXPECT_EQ(dock()->copyButton()->symbol(), QStringLiteral("checkmark"));
    EXPECT_EQ(dock()->copyButton()->tint(), Theme::good());
    EXPECT_TRUE(spinUntil([&] { return !dock()->copied(); }));
    EXPECT_EQ(dock()->copyButton()->symbol(), QStringLiteral("doc.on.doc"));
    EXPECT_FALSE(dock()->copyButton()->tint());
}

TEST_F(ConversationViewsTest, ComposerSendsOnlyWhenEveryConditionHolds)
{
    struct Case
    {
        const char *what;
        QString draft;
        std::function<void(FakeConversationModel &)> state;
        bool sends;
        bool editable;
    };
    CredentialRequest key = stripeKey();
    const Case cases[] = {
        {"a request", QStringLiteral("me avise"), [](auto &) {}, true, true},
        {"spaces and line breaks only", QStringLiteral("  \n "), [](auto &) {}, false, true},
        {"a turn running", QStringLiteral("me avise"), [](auto &m) { m.interpreting = true; }, false, true},
        {"draft storage not ready", QStringLiteral("me avise"), [](auto &m) { m.storageReady = false; }, false, false},
        {"a protected-storage error", QStringLiteral("me avise"), [](auto &m) { m.storageError = QString(); }, false, false},
        {"a credential form open", QStringLiteral("me avise"), [key](auto &m) { m.credential = key; }, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        model.set([](auto &m) {
            m.interpreting = false;
            m.storageReady = true;
            m.storageError.reset();
            m.credential.reset();
            m.calls.clear();
        });
        composer()->setDraft(c.draft);
        model.set(c.state);
        EXPECT_EQ(composer()->canSend(), c.sends);
        EXPECT_EQ(composer()->sendButton()->isEnabled(), c.sends);
        EXPECT_EQ(composer()->field()->isEnabled(), c.editable);
        QTest::keyClick(composer()->field(), Qt::Key_Return);
        composer()->sendButton()->click();
        EXPECT_EQ(model.calls.size(), c.sends ? 1 : 0);
        EXPECT_EQ(composer()->draft().isEmpty(), c.sends);
        EXPECT_EQ(model.chatDraft, !c.sends && c.draft.trimmed().size() > 0);
    }
}

TEST_F(ConversationViewsTest, ComposerEmptiesTheFieldFirstAndSendsTheTextAsTyped)
{
    QString fieldAtAsk = QStringLiteral("unset");
    model.onAsk = [&] { fieldAtAsk = composer()->draft(); };
    type(QStringLiteral("  me avise\u00a0a cada venda  "));
    QTest::keyClick(composer()->field(), Qt::Key_Return, Qt::ShiftModifier);
    type(QStringLiteral("<b>já</b> "));
    EXPECT_TRUE(model.chatDraft);
    QTest::keyClick(composer()->field(), Qt::Key_Return);
    EXPECT_EQ(model.calls, QStringList{QStringLiteral("ask:  me avise\u00a0a cada venda  \n<b>já</b> ")});
    EXPECT_EQ(fieldAtAsk, QString());
    EXPECT_TRUE(composer()->draft().isEmpty());
    EXPECT_FALSE(model.chatDraft);
}

TEST_F(ConversationViewsTest, ComposerPlaceholderAndExamples)
{
    EXPECT_EQ(Composer::examples().size(), 19);
    EXPECT_TRUE(Composer::examples().contains(composer()->placeholder()));
    EXPECT_EQ(composer()->exampleButton()->text(), expected("Usar este exemplo", "Use this example"));
    EXPECT_TRUE(composer()->exampleButton()->isVisible());
    EXPECT_TRUE(composer()->placeholderLabel()->isVisible());
    EXPECT_TRUE(composer()->rotating());

    // Each rotation offers another example, after a short fade that the placeholder paints itself.
    EXPECT_EQ(composer()->placeholderLabel()->graphicsEffect(), nullptr);
    for (int i = 0; i < 4; ++i) {
        const QString before = composer()->suggestion();
        composer()->rotate();
        EXPECT_FALSE(composer()->suggestionVisible());
        ASSERT_TRUE(spinUntil([&] { return composer()->placeholderLabel()->opacity() < 0.5; }));
        ASSERT_TRUE(spinUntil([&] { return composer()->suggestionVisible(); }));
        ASSERT_TRUE(spinUntil([&] { return composer()->placeholderLabel()->opacity() == 1.0; }));
        EXPECT_NE(composer()->suggestion(), before);
        EXPECT_EQ(composer()->placeholderLabel()->text(), composer()->suggestion());
    }

    // A watcher of this computer: its placeholder, and the example still offered.
    model.set([](auto &m) { m.siteVisitID = QUuid::createUuid(); });
    EXPECT_EQ(composer()->placeholder(), expected("Diga o que mudar neste monitor…", "Say what to change about this watcher…"));
    EXPECT_TRUE(composer()->exampleButton()->isVisible());
    composer()->exampleButton()->click();
    EXPECT_EQ(composer()->draft(), composer()->suggestion());
    EXPECT_TRUE(model.calls.isEmpty()) << "the example does not send";
    EXPECT_FALSE(composer()->placeholderLabel()->isVisible());

    // A server watcher: its name between the quotation marks, no example, no rotation.
    composer()->setDraft(QString());
    model.set([](auto &m) {
        m.siteVisitID.reset();
        m.focus = ConversationModel::FocusedWatcher{QStringLiteral("r1"), QStringLiteral("Vendas")};
    });
    EXPECT_EQ(composer()->placeholderLabel()->text(), expected("Mude “Vendas”…", "Change “Vendas”…"));
    EXPECT_FALSE(composer()->exampleButton()->isVisible());
    composer()->rotate();
    EXPECT_TRUE(composer()->suggestionVisible());

    // Spaces only: no placeholder, no example, no rotation.
    model.set([](auto &m) { m.focus.reset(); });
    composer()->setDraft(QStringLiteral("   "));
    EXPECT_FALSE(composer()->placeholderLabel()->isVisible());
    EXPECT_FALSE(composer()->exampleButton()->isVisible());
    composer()->rotate();
    EXPECT_TRUE(composer()->suggestionVisible());
}

// A frame of the placeholder's fade is what a painter draws with that opacity, whatever the text's
// coverage and the ground's colour.
TEST(ComposerPlaceholderFade, AFrameIsWhatAPainterDrawsAtThatOpacity)
{
    QImage ground(64, 24, QImage::Format_RGB32);
    for (int y = 0; y < ground.height(); ++y)
        for (int x = 0; x < ground.width(); ++x)
            ground.setPixel(x, y, qRgb(x * 4, 255 - y * 10, (x * y) % 256));
    QImage text(ground.size(), QImage::Format_ARGB32_Premultiplied);
    text.fill(Qt::transparent);
    {
        QPainter painter(&text);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(40, 90, 200, 220), 3));
        painter.drawEllipse(QRectF(4, 3, 50, 17));
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
        painter.setPen(QColor(200, 30, 60));
        painter.drawText(text.rect(), Qt::AlignCenter, QStringLiteral("ag"));
    }
    for (const qreal opacity : {0.0, 0.13, 0.5, 0.87, 1.0}) {
        QImage expected = ground.copy();
        {
            QPainter painter(&expected);
            painter.setOpacity(opacity);
            painter.drawImage(QPointF(0, 0), text);
        }
        QImage frame(ground.size(), QImage::Format_RGB32);
        ComposerPlaceholder::blend(ground, text, opacity, frame);
        int worst = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                const QRgb a = frame.pixel(x, y), b = expected.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        EXPECT_LE(worst, 2) << "at opacity " << opacity;
    }
}

TEST_F(ConversationViewsTest, KeyboardFocusMovesToTheFieldWhenAnotherWatcherIsOpened)
{
    area->activateWindow();
    auto *elsewhere = new QLineEdit(area.get());
    elsewhere->show();
    elsewhere->setFocus();
    spin();
    ASSERT_FALSE(composer()->field()->hasFocus());
    model.set([](auto &m) { m.focus = ConversationModel::FocusedWatcher{QStringLiteral("r2"), QStringLiteral("Outro")}; });
    EXPECT_TRUE(composer()->field()->hasFocus());
    elsewhere->setFocus();
    model.set([](auto &m) { m.loading = true; }); // no change of focus
    EXPECT_FALSE(composer()->field()->hasFocus());
}

TEST_F(ConversationViewsTest, ModelMenuOffersTheTiers)
{
    EXPECT_EQ(composer()->modelMenu()->text(), expected("Sem modelo de IA configurado", "No AI model configured"));
    EXPECT_FALSE(composer()->modelMenu()->isEnabled());
    model.set([](auto &m) {
        m.models = {{ModelTier::fast, QStringLiteral("DeepSeek Flash · default")}, {ModelTier::smart, QStringLiteral("DeepSeek V4 Pro")}};
        m.modelName = QStringLiteral("DeepSeek Flash");
    });
    EXPECT_EQ(composer()->modelMenu()->text(), expected("IA do chat: DeepSeek Flash", "Chat AI: DeepSeek Flash"));
    EXPECT_TRUE(composer()->modelMenu()->isEnabled());
    const auto actions = composer()->modelMenu()->menu()->actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_FALSE(actions[0]->icon().isNull()) << "the current tier carries the check mark";
    EXPECT_TRUE(actions[1]->icon().isNull());
    EXPECT_EQ(actions[4]->text(), expected("Monitoramento: sem chamadas à IA", "Monitoring: no AI calls"));
    actions[1]->trigger();
    EXPECT_EQ(model.calls, QStringList{QStringLiteral("selectModel:1")});
    model.set([](auto &m) { m.interpreting = true; });
    EXPECT_FALSE(composer()->modelMenu()->isEnabled());
}

TEST_F(ConversationViewsTest, CredentialEntrySavesThroughTheModelAndClears)
{
    CredentialRequest request = stripeKey();
    request.permissions = QStringList{QStringLiteral("read_charges"), QStringLiteral("read_customers")};
    request.documentationUrl = QStringLiteral("https://stripe.com/docs/keys");
    model.set([&](auto &m) { m.credential = request; });
    CredentialEntry *entry = dock()->credentialEntry();
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->isVisible());
    EXPECT_FALSE(composer()->field()->isEnabled());
    EXPECT_EQ(entry->findChild<QLabel *>(QStringLiteral("credentialTitle"))->text(), expected("Conectar Stripe", "Connect Stripe"));
    EXPECT_EQ(entry->findChild<QLabel *>(QStringLiteral("credentialPermissions"))->text(),
              expected("Permissões: read_charges, read_customers", "Permissions: read_charges, read_customers"));
    EXPECT_TRUE(entry->findChild<QPushButton *>(QStringLiteral("credentialDocumentation")));
    QLineEdit *field = entry->keyField();
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field->placeholderText(), expected("Chave ou token pessoal", "API key or personal token"));
    EXPECT_FALSE(entry->alternativeButton()->isVisible());
    EXPECT_TRUE(entry->cancelButton()->isVisible());

    // Texts that yield no key keep the save button disabled.
    for (const QString &text : {QString(), QStringLiteral("   "), QStringLiteral("sk_a\nsk_b"), QStringLiteral("STRIPE_KEY="),
                                QString(4097, QLatin1Char('k'))}) {
        field->setText(text);
        EXPECT_FALSE(entry->saveButton()->isEnabled()) << text.left(20).toStdString();
    }
    field->clear();
    QTest::keyClicks(field, QStringLiteral("STRIPE_KEY=\"sk_live_123\""));
    EXPECT_TRUE(entry->saveButton()->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(model.calls.isEmpty()) << "Return neither saves nor clears";
    EXPECT_EQ(field->text(), QStringLiteral("STRIPE_KEY=\"sk_live_123\""));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(field);
    EXPECT_FALSE(accessible->text(QAccessible::Name).contains(QStringLiteral("sk_live")));
    EXPECT_FALSE(accessible->text(QAccessible::Value).contains(QStringLiteral("sk_live")));

    // A request of the same name and origin keeps what was typed.
    CredentialRequest same = request;
    same.label = QStringLiteral("Chave secreta");
    model.set([&](auto &m) { m.credential = same; });
    EXPECT_EQ(dock()->credentialEntry(), entry);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Chave secreta"));
    EXPECT_EQ(field->text(), QStringLiteral("STRIPE_KEY=\"sk_live_123\""));

    entry->saveButton()->click();
    EXPECT_EQ(model.calls, QStringList{QStringLiteral("save:STRIPE_KEY=\"sk_live_123\"")});
    EXPECT_TRUE(field->text().isEmpty());

    // Saving: disabled and "Saving…"; a failure is shown in the danger colour.
    model.set([](auto &m) {
        m.saving = true;
        m.alternative = true;
    });
    EXPECT_EQ(entry->saveButton()->text(), expected("Salvando…", "Saving…"));
    EXPECT_FALSE(field->isEnabled());
    EXPECT_FALSE(entry->cancelButton()->isEnabled());
    EXPECT_FALSE(entry->alternativeButton()->isEnabled());
    model.set([](auto &m) {
        m.saving = false;
        m.savingStatus = QStringLiteral("Não consegui salvar a credencial.");
    });
    EXPECT_TRUE(entry->statusLabel()->isVisible());
    EXPECT_EQ(entry->statusLabel()->property("tone").toString(), QStringLiteral("danger"));
    entry->alternativeButton()->click();
    entry->cancelButton()->click();
    EXPECT_EQ(model.calls.mid(1), (QStringList{QStringLiteral("useAlternative"), QStringLiteral("cancelCredential")}));

    // Another origin: a new form with an empty field.
    QTest::keyClicks(field, QStringLiteral("sk_1"));
    CredentialRequest other = request;
    other.allowedOrigin = QStringLiteral("https://other.stripe.com");
    model.set([&](auto &m) { m.credential = other; });
    ASSERT_TRUE(dock()->credentialEntry());
    EXPECT_NE(dock()->credentialEntry(), entry);
    EXPECT_TRUE(dock()->credentialEntry()->keyField()->text().isEmpty());

    model.set([](auto &m) { m.credential.reset(); });
    EXPECT_FALSE(dock()->credentialEntry());
    EXPECT_TRUE(composer()->field()->isEnabled());
}

TEST_F(ConversationViewsTest, CredentialEntryLeavesOutEmptyHelp)
{
    model.set([](auto &m) {
        m.credential = stripeKey();
        m.credential->whereToFind.clear();
        m.credential->permissions = QStringList{};
    });
    CredentialEntry *entry = dock()->credentialEntry();
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->findChild<QLabel *>(QStringLiteral("credentialWhere")));
    EXPECT_FALSE(entry->findChild<QLabel *>(QStringLiteral("credentialPermissions")));
    EXPECT_FALSE(entry->findChild<QPushButton *>(QStringLiteral("credentialDocumentation")));
    EXPECT_TRUE(entry->cancelButton()->isVisible());
}

} // namespace
