// The volume command of a watcher of this computer and the plain-text form of a copied conversation.

#include "app/ConversationTranscript.h"
#include "app/VolumeCommand.h"

#include "Language.h"

#include <gtest/gtest.h>

TEST(VolumeCommand, ReadsLoweringRaisingLevelsAndMuting)
{
    struct Case
    {
        const char *message;
        double current;
        std::optional<double> volume;
    };
    const Case cases[] = {
        {"abaixe o volume", 0.8, 0.4},
        {"turn down the volume", 0.8, 0.4},
        {"som mais alto", 0.8, 1.0},
        {"LOUDER SOUND", 0.8, 1.0},
        {"aumente pela metade", 0.8, 1.0},
        {"diminua pela metade", 0.8, 0.4},
        {"volume 30%", 0.8, 0.3},
        {"volume 30 por cento", 0.8, 0.3},
        {"volume 30", 0.8, 0.3},
        {"volume 7", 0.8, 0.07},
        {"volume 12,5%", 0.8, 0.13},
        {"diminua 25%", 0.8, 0.6},
        {"diminua para 25%", 0.8, 0.25},
        {"lower it to 25 percent", 0.8, 0.25},
        {"abaixe 20%", 0.8, 0.64},
        {"abaixe para 20%", 0.8, 0.2},
        {"aumente 50%", 0.5, 0.75},
        {"volume 150%", 0.8, 1.0},
        {"diminua 100%", 0.8, 0.0},
        {"silencie", 0.8, 0.0},
        {"sem som", 0.8, 0.0},
        {"Mute", 0.8, 0.0},
        {"SILÊNCIO", 0.8, 0.0},
        {"ÁUDIO mais baixo", 0.8, 0.4},
        {"abaixe", 0.8, std::nullopt},
        {"metade", 0.8, std::nullopt},
        {"volume pela metade", 0.8, std::nullopt},
        {"turn it down", 0.8, std::nullopt},
        {"volume 1234", 0.8, std::nullopt},
        {"aumente o limite para 50%", 0.8, std::nullopt},
        {"mute quando o preço cair", 0.8, std::nullopt},
        {"volume mute quando o preço cair", 0.8, 0.0},
        {"volume do limite para 50%", 0.8, 0.5},
        {"avise quando vender", 0.8, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(VolumeCommand::read(QString::fromUtf8(c.message), c.current), c.volume);
    }
}

TEST(VolumeCommand, DescribesTheChange)
{
    EXPECT_EQ(VolumeCommand::describe(0.8, 0.13),
              expected("Volume deste monitor: 13% (antes 80%). Só ele muda; os outros continuam como estão.",
                       "This watcher's volume: 13% (was 80%). Only this one changes; the others stay as they are."));
    EXPECT_EQ(VolumeCommand::describe(1.0, 1.0),
              expected("Este monitor já está no volume máximo (100%). Para ouvir mais alto, aumente o volume do sistema.",
                       "This watcher is already at full volume (100%). To hear it louder, raise the system volume."));
    EXPECT_EQ(VolumeCommand::describe(0.5, 0),
              expected("Este monitor ficou sem som (antes 50%). Diga “volume 100%” para voltar; os outros continuam como estão.",
                       "This watcher is now silent (was 50%). Say “volume 100%” to bring it back; the others stay as they are."));
}

TEST(ConversationTranscript, TitleAndNonBlankLinesTrimmedWithTheirSpeaker)
{
    const QList<TranscriptLine> lines{{true, QStringLiteral("  avise vendas\n")}, {false, QStringLiteral(" \n ")},
                                      {false, QStringLiteral("Pronto.")}};
    EXPECT_EQ(ConversationTranscript::plainText(lines, QStringLiteral(" Conversation with “Vendas” ")),
              QStringLiteral("Conversation with “Vendas”\n\nYou: avise vendas\n\nTollbeck: Pronto."));
    EXPECT_EQ(ConversationTranscript::plainText(lines, std::nullopt), QStringLiteral("You: avise vendas\n\nTollbeck: Pronto."));
    EXPECT_EQ(ConversationTranscript::plainText({}, QStringLiteral("  ")), QString());
}
