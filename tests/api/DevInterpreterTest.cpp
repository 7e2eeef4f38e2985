// The development server's interpreter: each example the composer offers, and plain requests for every
// kind of watcher the program knows, become the reply the program acts on, read by the real client.

#include "ApiTestSupport.h"
#include "Coro.h"
#include "DevInterpreter.h"
#include "DevServer.h"
#include "RunTask.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

namespace {

class DevInterpreterTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.isListening()); }

    // What the program makes of the reply: "server <provider>", "here <what it watches>",
    // "clarification" or "refusal".
    QString kindOf(const QString &message)
    {
        const IntentReply reply = runTask(client->interpret(message, ModelTier::fast, {}, {}));
        if (const auto *listener = reply.as<IntentReply::Listener>())
            return QStringLiteral("server ") + QString::fromStdString(listener->intent.raw["source"]["provider"].get<std::string>());
        if (const auto *visit = reply.as<IntentReply::SiteVisit>()) {
            const SiteVisitRequest &r = visit->request;
            if (r.usesVisualDetection())
                return QStringLiteral("here images");
            if (visit->choosesPage == true)
                return QStringLiteral("here kept page");
            if (r.allApps == true)
                return QStringLiteral("here notifications");
            if (r.app)
                return QStringLiteral("here app");
            if (r.allSites == true)
                return QStringLiteral("here any page");
            if (r.observesContent())
                return QStringLiteral("here page");
            if (r.contains)
                return QStringLiteral("here searches");
            return QStringLiteral("here visits");
        }
        if (reply.as<IntentReply::Clarification>())
            return DevInterpreter::reply(message, QStringLiteral("pt-BR"))["kind"] == "refusal" ? QStringLiteral("refusal")
                                                                                                : QStringLiteral("clarification");
        return QStringLiteral("other");
    }

    // The reply's first line as the program shows it, whatever its kind.
    QString summaryOf(const QString &message, const QStringList &context = {})
    {
        const IntentReply reply = runTask(client->interpret(message, ModelTier::fast, context, {}));
        if (const auto *visit = reply.as<IntentReply::SiteVisit>())
            return visit->summary;
        if (const auto *listener = reply.as<IntentReply::Listener>())
            return listener->summary;
        if (const auto *question = reply.as<IntentReply::Clarification>())
            return question->text;
        return QString();
    }

    MemoryDefaultsScope defaults;
    StubServer server;
    DevServer dev{&server};
    std::unique_ptr<ApiClient> client = clientOf(server);
};

TEST_F(DevInterpreterTest, EachExampleOfTheComposerMakesItsKindOfWatcher)
{
    // The composer's examples, in its order; a request that names no post, video or repository is asked
    // back for its address.
    const struct
    {
        const char *request;
        const char *kind;
    } examples[] = {
        {"me avise a cada venda no Stripe", "server stripe"},
        {"toque um som quando entrar dinheiro na conta", "clarification"},
        {"toque som de festa a cada assinatura nova na Hotmart", "server inbound"},
        {"me avise a cada 10 vendas no Stripe", "server stripe"},
        {"me avise a cada 100 curtidas nesse vídeo do YouTube", "clarification"},
        {"me avise a cada 10 respostas nesse meu post do X", "clarification"},
        {"me avise a cada 50 novos inscritos no meu canal", "server youtube"},
        {"avise quando esse vídeo bater 10 mil views", "clarification"},
        {"me avise a cada 25 respostas nesse post", "clarification"},
        {"me avise a cada 25 estrelas nesse repositório do GitHub", "clarification"},
        {"me avise a cada cadastro novo no meu site", "server site"},
        {"avise na primeira visita do dia no meu site", "server site"},
        {"me avise quando alguém preencher o formulário de contato", "server site"},
        {"me lembre a cada 30 minutos de beber água", "server system"},
        {"me alerte às 9 da manhã nos dias úteis", "server system"},
        {"me avise a cada 2 horas em azul", "server system"},
        {"me avise quando meu webhook receber um evento", "server inbound"},
        {"conecte na minha API e avise quando o status mudar", "clarification"},
        {"me avise em vermelho se o deploy falhar", "server inbound"},
    };
    for (const auto &example : examples)
        EXPECT_EQ(kindOf(QString::fromUtf8(example.request)).toStdString(), example.kind) << example.request;
}

TEST_F(DevInterpreterTest, PlainRequestsForEveryKindOfWatcher)
{
    const struct
    {
        const char *request;
        const char *kind;
    } requests[] = {
        {"tell me when the page 127.0.0.1:8000 mentions 'sale'", "here page"},
        {"me avise quando a página loja.example.com mencionar “promoção”", "here page"},
        {"tell me when I open youtube.com", "here visits"},
        {"avise quando eu pesquisar por 'passagens'", "here searches"},
        {"tell me when any page mentions 'invoice'", "here any page"},
        {"tell me when the Slack app shows 'deploy'", "here app"},
        {"me avise quando uma notificação mencionar 'boleto'", "here notifications"},
        {"keep shop.example.com signed in and tell me when it shows 'new order'", "here kept page"},
        {"tell me when images on reddit.com show nudity", "here images"},
        {"tell me every 25 replies to https://x.com/ana/status/1234567890", "server http"},
        {"tell me when https://github.com/ana/tools reaches 100 stars", "server http"},
        {"tell me when my webhook gets an event", "server inbound"},
        {"tell me when 'sale' shows up", "clarification"},
        {"hmm", "clarification"},
        {"call me when the deploy fails", "refusal"},
        {"tell me when Safari shows 'sale'", "refusal"},
    };
    for (const auto &request : requests)
        EXPECT_EQ(kindOf(QString::fromUtf8(request.request)).toStdString(), request.kind) << request.request;
}

// The page watcher the program stores and judges: its host without the port, and the quoted word as the
// local rule's word.
TEST_F(DevInterpreterTest, APageWatcherLooksForTheQuotedWordOnThePagesHost)
{
    const IntentReply reply = runTask(client->interpret(QStringLiteral("tell me when the page 127.0.0.1:8000 mentions 'sale'"), ModelTier::fast, {}, {}));
    const auto *visit = reply.as<IntentReply::SiteVisit>();
    ASSERT_TRUE(visit);
    EXPECT_EQ(visit->request.host, QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(visit->request.localMatch);
    EXPECT_EQ(visit->request.localMatch->anchor(), QStringLiteral("sale"));
    EXPECT_TRUE(visit->request.isSupported());
}

// Replies come in the language of the request, whatever the interface's.
TEST_F(DevInterpreterTest, RepliesInTheLanguageOfTheRequest)
{
    const auto summary = [this](const char *request) { return summaryOf(QString::fromUtf8(request)); };
    EXPECT_TRUE(summary("tell me when the page example.com mentions 'sale'").startsWith(QStringLiteral("I will")));
    EXPECT_TRUE(summary("me avise quando a página example.com mencionar 'sale'").startsWith(QStringLiteral("Vou")));
    EXPECT_TRUE(summary("me avise a cada venda no Stripe").startsWith(QStringLiteral("Vou")));
    EXPECT_TRUE(summary("tell me at every Stripe sale").startsWith(QStringLiteral("I will")));
    EXPECT_TRUE(summary("me avise a cada 25 respostas nesse post").startsWith(QStringLiteral("Qual post")));
    EXPECT_TRUE(summary("tell me every 25 replies to this post").startsWith(QStringLiteral("Which post")));
    // A sentence it cannot place is asked back in its own language, whatever the interface's.
    EXPECT_TRUE(summary("me mostra a cotação do dólar").startsWith(QStringLiteral("Não entendi"))) << summary("me mostra a cotação do dólar").toStdString();
    EXPECT_TRUE(summary("what about the weather").startsWith(QStringLiteral("I could not"))) << summary("what about the weather").toStdString();
}

// The examples the README gives for the composer: each makes the kind of watcher the README names,
// answered in the example's language.
TEST_F(DevInterpreterTest, EachExampleOfTheReadmeMakesTheKindItNames)
{
    QFile file(QStringLiteral(HKW_README_PATH));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString readme = QString::fromUtf8(file.readAll());
    const struct
    {
        const char *sentence;
        const char *kind;
        const char *reply;
    } examples[] = {
        {"tell me when the page 127.0.0.1:8000 mentions 'sale'", "here page", "I will tell you when the page 127.0.0.1"},
        {"me avise quando uma notificação mencionar 'boleto'", "here notifications", "Vou avisar quando uma notificação"},
        {"tell me when the Slack app shows 'deploy'", "here app", "I will tell you when a window of Slack"},
        {"me avise a cada venda no Stripe", "server stripe", "Vou avisar a cada venda"},
        {"me lembre a cada 30 minutos de beber água", "server system", "Combinado"},
        {"me avise quando meu webhook receber um evento", "server inbound", "Pronto"},
        {"call me when the deploy fails", "refusal", "I cannot call"},
        {"tell me when Safari shows 'sale'", "refusal", "Safari does not run"},
    };
    for (const auto &example : examples) {
        const QString sentence = QString::fromUtf8(example.sentence);
        SCOPED_TRACE(example.sentence);
        if (std::string_view(example.kind) != "refusal")
            EXPECT_TRUE(readme.contains(QLatin1Char('`') + sentence + QLatin1Char('`'))) << "the README no longer gives this example";
        EXPECT_EQ(kindOf(sentence).toStdString(), example.kind);
        EXPECT_TRUE(summaryOf(sentence).startsWith(QString::fromUtf8(example.reply))) << summaryOf(sentence).toStdString();
    }
}

// A new sentence is judged on its own: what an earlier line was refused for is not carried into it, and
// earlier lines count only where they asked something back that this line answers.
TEST_F(DevInterpreterTest, ANewSentenceIsJudgedOnItsOwn)
{
    const QStringList refused{QStringLiteral("tell me when Safari shows 'sale'")};
    EXPECT_EQ(kindOf(QStringLiteral("what about the weather")), QStringLiteral("clarification"));
    EXPECT_TRUE(summaryOf(QStringLiteral("what about the weather"), refused).startsWith(QStringLiteral("I could not tell what to watch")));
    const IntentReply page = runTask(client->interpret(QStringLiteral("tell me when the page shop.example mentions 'sale'"), ModelTier::fast,
                                                       {QStringLiteral("me avise a cada venda no Stripe")}, {}));
    ASSERT_TRUE(page.as<IntentReply::SiteVisit>());
    EXPECT_EQ(page.as<IntentReply::SiteVisit>()->request.host, QStringLiteral("shop.example"));
}

// Pictures are judged for nudity only: a picture of anything else is asked back, saying what can be
// watched, instead of becoming a nudity watcher the user never asked for.
TEST_F(DevInterpreterTest, APictureOfAnythingButNudityIsAskedBack)
{
    for (const char *request : {"tell me when a photo of a dog shows on the page 127.0.0.1:8000", "me avise quando aparecer uma foto de gato em loja.example"}) {
        SCOPED_TRACE(request);
        EXPECT_EQ(kindOf(QString::fromUtf8(request)), QStringLiteral("clarification"));
        const QString text = summaryOf(QString::fromUtf8(request));
        EXPECT_TRUE(text.contains(QStringLiteral("nudity")) || text.contains(QStringLiteral("nudez"))) << text.toStdString();
    }
    EXPECT_EQ(kindOf(QStringLiteral("tell me when images on reddit.com show nudity")), QStringLiteral("here images"));
}

// The question asked back is answered in the next line: the request and its answer together make the
// watcher.
TEST_F(DevInterpreterTest, AnAnswerToTheQuestionCompletesTheRequest)
{
    const IntentReply reply = runTask(client->interpret(QStringLiteral("https://x.com/ana/status/1234567890"), ModelTier::fast,
                                                        {QStringLiteral("me avise a cada 10 respostas nesse meu post do X")}, {}));
    const auto *listener = reply.as<IntentReply::Listener>();
    ASSERT_TRUE(listener);
    EXPECT_EQ(listener->intent.raw["source"]["targetId"], "1234567890");
    EXPECT_EQ(listener->intent.raw["trigger"]["increment"], 10);
}

// A webhook watcher gets its own address; anything posted there is an alert of that watcher on the
// stream and in the history.
TEST_F(DevInterpreterTest, AWebhookWatchersAddressRaisesItsAlerts)
{
    const IntentReply reply = runTask(client->interpret(QStringLiteral("me avise quando meu webhook receber um evento"), ModelTier::fast, {}, {}));
    ASSERT_TRUE(reply.as<IntentReply::Listener>());
    const CreatedListener created = runTask(client->createListener(reply.as<IntentReply::Listener>()->intent, std::nullopt, {}));
    ASSERT_TRUE(created.hookUrl);
    EXPECT_TRUE(created.hookUrl->startsWith(server.url().toString() + QStringLiteral("/hooks/")));

    auto stream = runTask(client->alertStream(std::nullopt));
    ASSERT_TRUE(server.waitForStreams(1));
    QNetworkAccessManager network;
    QNetworkRequest post{QUrl(*created.hookUrl)};
    post.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *answer = network.post(post, R"({"message":"Pedido #12"})");
    const auto event = runTask(stream->next());
    ASSERT_TRUE(event && event->alert);
    EXPECT_EQ(event->alert->ruleId, std::optional<QString>(created.id));
    EXPECT_EQ(event->alert->body, QStringLiteral("Pedido #12"));
    EXPECT_EQ(runTask(client->alertHistory()).first().ruleId, created.id);
    spinUntil([answer] { return answer->isFinished(); });
    answer->deleteLater();

    // A removed watcher's address answers nothing.
    runTask(client->deleteListener(created.id));
    QNetworkReply *late = network.post(post, "{}");
    spinUntil([late] { return late->isFinished(); });
    EXPECT_EQ(late->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
    late->deleteLater();
}

} // namespace
