// The conversation's state on the model: the draft written after every change of the lines, and the
// interpreter model tier kept per account.

#include "alerts/SoundPlayer.h"

#include "ConversationFixture.h"
#include "app/SessionController.h"

using namespace conversation;

TEST_F(ConversationTest, EveryNewLineWritesTheWholeConversationAsTheDraft)
{
    connect();
    model->conversation().appendAppLine(QStringLiteral("primeira"));
    model->conversation().appendAppLine(QStringLiteral("segunda"), QStringLiteral("EX-1"));
    ASSERT_TRUE(draftEndsWith(QStringLiteral("segunda")));

    const Json draft = storedDraft();
    ASSERT_EQ(draft.size(), 2u);
    const QList<ChatTurn> &lines = model->conversation().transcript();
    EXPECT_EQ(draft[0]["id"], lines[0].id.toString(QUuid::WithoutBraces).toUpper().toStdString());
    EXPECT_EQ(draft[0]["speaker"], "app");
    EXPECT_EQ(draft[0]["text"], "primeira");
    EXPECT_FALSE(draft[0].contains("exchangeId"));
    EXPECT_EQ(draft[1]["exchangeId"], "EX-1");
    // One write per change, in order.
    EXPECT_EQ(vault->writes.count(QStringLiteral("set ") + draftKey), 2);
}

TEST_F(ConversationTest, ARefusedDraftWriteStopsSavingAndShowsTheStorageError)
{
    connect();
    vault->unavailable = true;
    model->conversation().appendAppLine(QStringLiteral("primeira"));
    ASSERT_TRUE(spinUntil([&] { return model->session().protectedStorageError().has_value(); }));
    EXPECT_EQ(model->session().protectedStorageError(), QStringLiteral("Saved data is unavailable. Allow access, then try again."));
    EXPECT_FALSE(model->conversation().draftStorageReady());
    // The line stays on screen; later lines are not written.
    vault->unavailable = false;
    const int writes = int(vault->writes.size());
    model->conversation().appendAppLine(QStringLiteral("segunda"));
    spin(50);
    EXPECT_EQ(model->conversation().transcript().size(), 2);
    EXPECT_EQ(vault->writes.size(), writes);
}

TEST_F(ConversationTest, TheModelMenuAndTheChosenTierFollowTheAccountsModels)
{
    struct Case
    {
        const char *fast;
        const char *smart;
        QStringList names;
    };
    const QList<Case> cases{
        {"deepseek-flash", "deepseek-v4-pro",
         {expected("DeepSeek Flash · padrão", "DeepSeek Flash · default"), QStringLiteral("DeepSeek V4 Pro")}},
        {"deepseek-flash", "deepseek-flash", {expected("DeepSeek Flash · padrão", "DeepSeek Flash · default")}},
        {"m-1", "m-2", {expected("m-1 · padrão", "m-1 · default"), QStringLiteral("m-2")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.smart);
        model.reset();
        UserDefaults::standard().remove(ConversationController::modelTierKeyPrefix + QStringLiteral("dev-user"));
        server.route("GET", QStringLiteral("/v1/me"),
                     StubReply::json(Json{{"id", "dev-user"}, {"intentModels", {{"fast", c.fast}, {"smart", c.smart}}}}));
        connect();
        QStringList names;
        for (const auto &entry : model->conversation().availableModelNames())
            names.append(entry.second);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(model->conversation().interpretationModel(), ConversationController::modelDisplayName(QString::fromUtf8(c.fast)));

        model->conversation().selectModel(ModelTier::smart);
        const bool offered = c.names.size() == 2;
        EXPECT_EQ(model->conversation().modelTier(), offered ? ModelTier::smart : ModelTier::fast);
        EXPECT_EQ(UserDefaults::standard().value(ConversationController::modelTierKeyPrefix + QStringLiteral("dev-user")),
                  offered ? QVariant(QStringLiteral("smart")) : QVariant());
        if (offered) {
            EXPECT_EQ(model->conversation().interpretationModel(), ConversationController::modelDisplayName(QString::fromUtf8(c.smart)));
        }
    }
}

TEST_F(ConversationTest, NoTierIsChosenWhileSignedOut)
{
    make();
    model->conversation().selectModel(ModelTier::smart);
    EXPECT_EQ(model->conversation().modelTier(), ModelTier::fast);
    EXPECT_FALSE(model->conversation().interpretationModel());
    EXPECT_TRUE(model->conversation().availableModelNames().isEmpty());
}

TEST_F(ConversationTest, AssigningTheSameLinesAgainHandsTheStoreTheSameDraftAgain)
{
    connect();
    model->conversation().appendAppLine(QStringLiteral("primeira"));
    ASSERT_TRUE(draftEndsWith(QStringLiteral("primeira")));
    const auto writes = [&] { return vault->writes.count(QStringLiteral("set ") + draftKey); };
    const qsizetype before = writes();
    model->conversation().closeCurrentConversation();
    model->conversation().closeCurrentConversation();
    ASSERT_TRUE(spinUntil([&] { return writes() == before + 2; }));
    EXPECT_EQ(vault->values.value(draftKey), QStringLiteral("[]"));
}
