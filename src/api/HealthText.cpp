#include "api/HealthText.h"

#include "platform/Lang.h"
#include "platform/Text.h"

#include <array>
#include <utility>

namespace {

using Pair = std::pair<const char *, const char *>;

// English message, Portuguese text. The first three say the server cannot keep a signed-in page.
constexpr std::array<Pair, 20> known{{
    {"The page opened somewhere else, probably its sign-in. Sign in again from Tollbeck on the Mac.",
     "O site pediu login de novo. Entre de novo aqui pelo Tollbeck."},
    {"This page has no sign-in kept yet. Open it in Tollbeck on the Mac and sign in.",
     "Esta página ainda não tem login guardado. Abra-a aqui e entre."},
    {"The server opened the page, but not what you watch on it. This site is watched from the Mac instead.",
     "O servidor abriu a página, mas não o que você vigia nela; este site é vigiado pelo computador."},
    {"Could not read the source; retrying automatically.", "Não consegui ler a fonte; tentando de novo."},
    {"The expected value is missing; retrying automatically.", "O valor esperado não veio na resposta; tentando de novo."},
    {"Could not evaluate the requested condition; retrying automatically.", "Não consegui avaliar a condição; tentando de novo."},
    {"Waiting for a verified publication; a count alone cannot prove this event.", "Aguardando uma publicação verificada."},
    {"Could not read this account's public posts right now; retrying automatically.",
     "Não consegui ler os posts públicos agora; tentando de novo."},
    {"That is not a public account address.", "Esse endereço não é de uma conta pública."},
    {"The source could not establish the requested condition; retrying.", "A fonte ainda não comprova a condição; tentando de novo."},
    {"Could not reach that server; retrying.", "Não consegui falar com o servidor; tentando de novo."},
    {"That server is no longer connected.", "Esse servidor não está mais conectado."},
    {"This listener has no connected server.", "Este monitor não tem servidor conectado."},
    {"That tool did not return the value this listener watches.", "A ferramenta não devolveu o valor acompanhado."},
    {"The X observer could not load the post.", "Não consegui carregar o post no X."},
    {"The X observer timed out while reading the post.", "O X demorou demais para responder."},
    {"The X embed did not provide an exact reply count.", "O X não informou o número exato de respostas."},
    {"That host could not be found.", "Esse endereço não foi encontrado."},
    {"That address is not reachable.", "Esse endereço não pode ser acessado."},
    {"Source blocks automated readers; watch it in your browser on the Mac or through your phone's notifications.",
     "Este site bloqueia leitores automáticos; acompanhe pelo navegador no computador ou pelas notificações do celular."},
}};

// The capture of a pattern matched at the start of the text.
std::optional<QString> leading(const Text::Regex &pattern, const QString &text)
{
    const auto match = pattern.firstMatch(text);
    if (!match || match->start != 0)
        return std::nullopt;
    return match->captured(1);
}

} // namespace

namespace HealthText {

std::optional<qint64> signInEnded(const std::optional<QString> &message)
{
    if (!message)
        return std::nullopt;
    static const Text::Regex pattern(QStringLiteral("^The site ended the sign-in after ([0-9]+) minutes"));
    const auto digits = leading(pattern, *message);
    if (!digits)
        return std::nullopt;
    bool ok = false;
    const qint64 minutes = digits->toLongLong(&ok);
    return ok ? std::optional<qint64>(minutes) : std::nullopt;
}

bool serverCannotHold(const std::optional<QString> &message)
{
    if (!message)
        return false;
    for (std::size_t i = 0; i < 3; ++i) {
        if (*message == QString::fromUtf8(known[i].first))
            return true;
    }
    return false;
}

QString localized(const QString &message)
{
    if (!L::portuguese())
        return message;
    for (const auto &[english, portuguese] : known) {
        if (message == QString::fromUtf8(english))
            return QString::fromUtf8(portuguese);
    }
    if (const auto minutes = signInEnded(message)) {
        return QStringLiteral("O site encerrou o login depois de ") + QString::number(*minutes)
            + QStringLiteral(" min — cedo demais para vigiar 24/7 pelo site. ")
            + QStringLiteral("Para avisos na hora, use as notificações do app dele no celular Android.");
    }
    if (message.startsWith(QLatin1String("Observation inference is unavailable")))
        return QStringLiteral("O provedor de IA recusou a avaliação (limite ou créditos); tentando de novo em alguns minutos.");
    if (message.startsWith(QLatin1String("Observation inference did not answer")))
        return QStringLiteral("A IA demorou demais para avaliar; tentando de novo.");
    static const Text::Regex refused(QStringLiteral("^Source refused the saved access \\(HTTP ([0-9]{3})\\)"));
    if (const auto code = leading(refused, message))
        return QStringLiteral("A fonte recusou o acesso salvo (HTTP ") + *code + QStringLiteral("); salve uma chave ou token novo.");
    static const Text::Regex returned(QStringLiteral("^Source returned HTTP ([0-9]{3})"));
    if (const auto code = leading(returned, message)) {
        if (message.contains(QLatin1String("waiting before retrying")))
            return QStringLiteral("A fonte respondeu HTTP ") + *code + QStringLiteral(" e pediu uma pausa; a próxima leitura foi adiada.");
        return QStringLiteral("A fonte respondeu HTTP ") + *code + QStringLiteral("; tentando de novo.");
    }
    return message;
}

} // namespace HealthText
