#include "DevInterpreter.h"

#include "platform/Text.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

using Pattern = QRegularExpression;

// The request as the rules read it.
struct Request
{
    QString original; // as typed
    QString folded;   // lower case, no accents
    QString bare;     // folded, quoted words left out (so a quoted "a.b" is not an address)
    bool portuguese = false;

    // Patterns are tried on the folded request without its quoted words: a word to look for never
    // decides what kind of watcher is asked for.
    bool has(const char *pattern) const { return Pattern(QString::fromUtf8(pattern)).match(bare).hasMatch(); }
    QString capture(const char *pattern, int group = 1) const
    {
        return Pattern(QString::fromUtf8(pattern)).match(bare).captured(group);
    }
    // The same on the request as typed, letter case and accents kept.
    QString captureTyped(const char *pattern, int group = 1) const
    {
        return Pattern(QString::fromUtf8(pattern), Pattern::CaseInsensitiveOption | Pattern::UseUnicodePropertiesOption)
            .match(original)
            .captured(group);
    }
    QString text(const char *pt, const char *en) const { return QString::fromUtf8(portuguese ? pt : en); }
};

QString fold(const QString &text)
{
    return Text::fold(text).toLower();
}

const Pattern &quotedPattern()
{
    static const Pattern pattern(QStringLiteral("[\"“”'‘’]([^\"“”'‘’]{1,80})[\"“”'‘’]"));
    return pattern;
}

// How much more Portuguese than English `text` reads (quoted words left out): its words of either
// language, and the letters only Portuguese writes. Words both languages write ("me", "a") count for
// neither.
int portugueseLead(const QString &text)
{
    static const Pattern pt(QStringLiteral("\\b(avise|avisa|avisar|quando|toque|lembre|alerte|conecte|pagina|cada|mencion\\w*|notificac\\w*|"
                                           "nao|de|da|do|das|dos|na|no|nas|nos|uma|um|em|se|com|meu|minha|nesse|nessa|esse|essa|isso|"
                                           "alguem|aparecer|qualquer|o|os|que|quero|saber|para|por|pelo|pela|ao|mim|voce|seu|sua|"
                                           "eu|ele|ela|e|ou|mostrar|mostra|foto|fotos|imagem|imagens|preco|cachorro|gato|janela|aplicativo)\\b"));
    static const Pattern en(QStringLiteral("\\b(tell|when|notify|alert|let|know|every|page|remind|the|on|in|an|my|this|that|"
                                           "mentions?|shows?|any|of|for|if|at|is|are|what|which|to|and|with|from|you|i|about|"
                                           "photos?|pictures?|images?|price|dog|cat|window|app|please|want)\\b"));
    static const Pattern letters(QStringLiteral("[ãõçâêôáéíóúà]"));
    const QString unquoted = QString(text).remove(quotedPattern()).toLower();
    const QString folded = fold(unquoted);
    const auto count = [](const Pattern &pattern, const QString &in) {
        int n = 0;
        for (auto it = pattern.globalMatch(in); it.hasNext(); it.next())
            ++n;
        return n;
    };
    return count(pt, folded) + 2 * count(letters, unquoted) - count(en, folded);
}

// The first word or phrase between quotation marks, as typed.
QString quoted(const QString &original)
{
    return quotedPattern().match(original).captured(1).trimmed();
}

// The word the request looks for: quoted, else the word after "mentions", "com a palavra", ….
QString wordOf(const Request &r)
{
    if (const QString q = quoted(r.original); !q.isEmpty())
        return q;
    return r.captureTyped("\\b(?:mentions?|mentioning|contains?|containing|says|shows?|with the word|menciona\\w*|mencione|contiver|tiver|"
                     "mostrar|aparecer|com a palavra|a palavra|the word|menção a|mencao a)\\s+([\\w$%#@-]+)");
}

// The host of the first address or host name, lower case, without "www."; empty when there is none.
QString hostOf(const Request &r)
{
    static const Pattern pattern(QStringLiteral("(?:https?://)?((?:\\d{1,3}\\.){3}\\d{1,3}|(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\\.)+[a-z]{2,})"
                                                "(?::\\d+)?(?:/\\S*)?"));
    QString host = pattern.match(r.bare).captured(1);
    if (host.startsWith(QLatin1String("www.")))
        host = host.mid(4);
    return host;
}

// The first address written with its scheme, as typed.
QString addressOf(const Request &r)
{
    static const Pattern pattern(QStringLiteral("https?://\\S+"));
    QString address = pattern.match(r.original).captured(0);
    while (address.endsWith(QLatin1Char('.')) || address.endsWith(QLatin1Char(',')) || address.endsWith(QLatin1Char(')')))
        address.chop(1);
    return address;
}

// "10", "10 mil", "10k" after "a cada"/"every"/"bater"/"reaches"; 0 when absent.
qint64 countOf(const Request &r)
{
    const Pattern pattern(QStringLiteral("\\b(?:a cada|cada|every|bater|atingir|chegar a|reach(?:es)?|hits?)\\s+(\\d+)\\s*(mil|k|thousand)?"));
    const auto match = pattern.match(r.bare);
    if (!match.hasMatch())
        return 0;
    return match.captured(1).toLongLong() * (match.captured(2).isEmpty() ? 1 : 1000);
}

QString colourOf(const Request &r)
{
    if (r.has("\\b(vermelh\\w*|red)\\b"))
        return QStringLiteral("#DC2626");
    if (r.has("\\b(verde|green)\\b"))
        return QStringLiteral("#16A34A");
    if (r.has("\\b(amarel\\w*|yellow)\\b"))
        return QStringLiteral("#CA8A04");
    if (r.has("\\b(roxo|purple)\\b"))
        return QStringLiteral("#7C3AED");
    return QStringLiteral("#2563EB");
}

// ---- replies ----

Json clarification(const QString &question)
{
    return Json{{"kind", "clarification"}, {"message", question.toStdString()}};
}

Json refusal(const QString &why)
{
    return Json{{"kind", "refusal"}, {"message", why.toStdString()}};
}

Json rule(const QString &word, const char *field = "text")
{
    return Json{{"anyOf", Json::array({Json{{"allOf", Json::array({Json{{"field", field}, {"op", "contains"}, {"value", word.toStdString()}}})}}})}};
}

// A watcher of this computer offered to the user.
Json here(Json request, const QString &summary, std::optional<bool> choosesPage = std::nullopt)
{
    request["kind"] = "browser_site_visit";
    if (choosesPage)
        request["choosesPage"] = *choosesPage;
    return Json{{"kind", "connection_offer"}, {"message", summary.toStdString()}, {"connection", std::move(request)}};
}

Json contentWatcher(const Request &r, const QString &word)
{
    return Json{{"observation", "page_content"},
                {"semanticRequest", r.original.trimmed().toStdString()},
                {"localMatch", rule(word)},
                {"color", colourOf(r).toStdString()},
                {"soundKey", "soft_chime"}};
}

// A server watcher to create.
Json listener(const Request &r, const QString &name, Json source, Json trigger, const QString &summary, const char *sound = "soft_chime")
{
    Json delivery{{"soundKey", sound}, {"urgency", r.has("\\b(vermelh\\w*|red|falh\\w*|fail\\w*|urgente|urgent)\\b") ? "high" : "normal"}};
    if (colourOf(r) != QLatin1String("#2563EB") || r.has("\\b(azul|blue)\\b"))
        delivery["colors"] = Json::array({colourOf(r).toStdString()});
    return Json{{"kind", "confirmation"},
                {"message", summary.toStdString()},
                {"intent", {{"name", name.toStdString()}, {"source", std::move(source)}, {"trigger", std::move(trigger)}, {"delivery", delivery}}}};
}

Json everyEvent()
{
    return Json{{"mode", "every_event"}};
}

Json increments(const char *metric, qint64 count)
{
    if (count <= 1)
        return Json{{"mode", "every_event"}, {"metric", metric}};
    return Json{{"mode", "every_increment"}, {"metric", metric}, {"increment", count}};
}

// ---- the rules, in the order they are tried ----

std::optional<Json> refused(const Request &r)
{
    if (r.has("\\bsafari\\b"))
        return refusal(r.text("O Safari não existe neste computador. Posso vigiar páginas no Chromium ou no Firefox.",
                              "Safari does not run on this computer. I can watch pages in Chromium or Firefox."));
    if (r.has("\\b(ligue|ligar|me liga|telefonema|call me|phone call|sms|torpedo|text message|whatsapp|e-?mail)\\b"))
        return refusal(r.text("Não consigo ligar nem mandar mensagens. Eu aviso aqui neste computador, com a faixa e o som.",
                              "I cannot call or send messages. I alert you here on this computer, with the band and a sound."));
    return std::nullopt;
}

std::optional<Json> images(const Request &r)
{
    const bool nudity = r.has("\\b(nudez|nudity|nude|nus|nsfw|pelad\\w*|adult\\w*|explicit\\w*|porn\\w*|sexo|sexual)\\b");
    if (!nudity && !r.has("\\b(imagens?|images?|fotos?|photos?|pictures?|figuras?|videos?|gifs?)\\b"))
        return std::nullopt;
    const QString host = hostOf(r);
    // The one judge of pictures on this computer recognises nudity and nothing else.
    if (!nudity) {
        const QString where = host.isEmpty() ? r.text("uma página", "a page") : host;
        return clarification(r.text("Nas imagens eu só reconheço nudez. Quer que eu avise quando ", "In pictures I can only recognise nudity. Should I tell you when ")
                             + where + r.text(" mostrar nudez, ou que eu procure uma palavra no texto da página? Escreva a palavra entre aspas.",
                                              " shows nudity, or look for a word in the page's text? Put the word in quotes."));
    }
    Json request{{"observation", "page_content"},
                 {"visualDetector", "nudity"},
                 {"semanticRequest", r.original.trimmed().toStdString()},
                 {"color", colourOf(r).toStdString()},
                 {"soundKey", "soft_chime"}};
    if (!host.isEmpty())
        request["host"] = host.toStdString();
    else
        request["allSites"] = true;
    const QString where = host.isEmpty() ? r.text("em qualquer site", "on any site") : r.text("em ", "on ") + host;
    return here(std::move(request), r.text("Vou analisar as imagens na tela ", "I will check the images on screen ") + where
                                        + r.text(", aqui mesmo, e avisar quando houver nudez.", ", right here, and tell you when they show nudity."));
}

// The application named in the request ("do Slack", "the Slack app", "from Slack"), as typed.
QString appOf(const Request &r)
{
    static const Pattern named(QStringLiteral("\\b(?:d[oa]|no|na|from|in|of|app|aplicativo|janela do|window of)\\s+([A-Z][\\w.+-]*)"));
    static const Pattern before(QStringLiteral("\\b(?:the\\s+)?([A-Z][\\w.+-]*)\\s+(?:app|window)\\b"));
    if (const QString name = named.match(r.original).captured(1); !name.isEmpty() && name != QLatin1String("X"))
        return name;
    return before.match(r.original).captured(1);
}

std::optional<Json> notifications(const Request &r)
{
    if (!r.has("\\b(notifica\\w*|notifications?|banners?)\\b"))
        return std::nullopt;
    const QString word = wordOf(r);
    if (word.isEmpty())
        return clarification(r.text("Qual palavra devo procurar nas notificações? Escreva-a entre aspas.",
                                    "Which word should I look for in the notifications? Put it in quotes."));
    Json request = contentWatcher(r, word);
    const QString app = appOf(r);
    if (!app.isEmpty())
        request["app"] = app.toStdString();
    else
        request["allApps"] = true;
    const QString from = app.isEmpty() ? r.text("de qualquer app", "from any app") : r.text("do ", "from ") + app;
    return here(std::move(request), r.text("Vou avisar quando uma notificação ", "I will tell you when a notification ") + from
                                        + r.text(" mencionar “", " mentions “") + word + QStringLiteral("”."));
}

std::optional<Json> application(const Request &r)
{
    if (!r.has("\\b(app|aplicativo|application|janela|window|programa|program)\\b"))
        return std::nullopt;
    const QString app = appOf(r);
    const QString word = wordOf(r);
    if (app.isEmpty())
        return clarification(r.text("Qual aplicativo devo vigiar? Diga o nome dele, por exemplo “o app Slack”.",
                                    "Which application should I watch? Say its name, for example “the Slack app”."));
    if (word.isEmpty())
        return clarification(r.text("Que palavra devo procurar nas janelas do ", "Which word should I look for in the windows of ") + app
                             + r.text("? Escreva-a entre aspas.", "? Put it in quotes."));
    Json request = contentWatcher(r, word);
    request["app"] = app.toStdString();
    return here(std::move(request), r.text("Vou avisar quando uma janela do ", "I will tell you when a window of ") + app
                                        + r.text(" mostrar “", " shows “") + word + QStringLiteral("”."));
}

std::optional<Json> keptPage(const Request &r)
{
    if (!r.has("\\b(mantenha|manter|deixe|keep|stay)\\b.*\\b(logad\\w*|conectad\\w*|signed in|logged in|aberta|open)\\b"))
        return std::nullopt;
    const QString host = hostOf(r);
    const QString word = wordOf(r);
    if (host.isEmpty())
        return clarification(r.text("Qual página devo manter aberta? Diga o endereço dela.", "Which page should I keep open? Give its address."));
    if (word.isEmpty())
        return clarification(r.text("O que devo procurar em ", "What should I look for on ") + host + r.text("? Escreva entre aspas.", "? Put it in quotes."));
    Json request = contentWatcher(r, word);
    request["host"] = host.toStdString();
    return here(std::move(request),
                r.text("Vou abrir ", "I will open ") + host
                    + r.text(" aqui no Tollbeck para você entrar; depois ela fica aberta e eu aviso quando mostrar “",
                             " here in Tollbeck for you to sign in; it then stays open and I tell you when it shows “")
                    + word + QStringLiteral("”."),
                true);
}

std::optional<Json> searches(const Request &r)
{
    if (!r.has("\\b(pesquis\\w*|busca\\w*|buscar|procur\\w*|search\\w*|googl\\w*)\\b"))
        return std::nullopt;
    QString subject = quoted(r.original);
    if (subject.isEmpty())
        subject = r.captureTyped("\\b(?:por|sobre|for|about)\\s+([\\w$%#@-]+(?:\\s+[\\w$%#@-]+)?)");
    if (subject.isEmpty())
        return clarification(r.text("Qual assunto das pesquisas devo vigiar? Escreva-o entre aspas.",
                                    "Which search subject should I watch for? Put it in quotes."));
    Json request{{"contains", fold(subject).toStdString()},
                 {"semanticRequest", r.original.trimmed().toStdString()},
                 {"localMatch", rule(subject, "query")},
                 {"color", colourOf(r).toStdString()},
                 {"soundKey", "soft_chime"}};
    if (const QString host = hostOf(r); !host.isEmpty())
        request["host"] = host.toStdString();
    return here(std::move(request), r.text("Vou avisar quando houver uma pesquisa sobre “", "I will tell you when there is a search about “")
                                        + subject + QStringLiteral("”."));
}

// Counts of a post, a video or a repository: a server watcher once its address is known.
std::optional<Json> counts(const Request &r)
{
    const qint64 count = countOf(r);
    const QString address = addressOf(r);
    const QString host = hostOf(r);
    if (r.has("\\b(respostas?|replies|reply)\\b") && r.has("\\b(post|tweet|x)\\b")) {
        static const Pattern status(QStringLiteral("^https://(?:www\\.)?(?:x|twitter)\\.com/([A-Za-z0-9_]{1,15})/status/(\\d+)"));
        const auto match = status.match(address);
        if (!match.hasMatch())
            return clarification(r.text("Qual post? Cole o endereço dele (https://x.com/…/status/…).",
                                        "Which post? Paste its address (https://x.com/…/status/…)."));
        Json source{{"provider", "http"},
                    {"label", "X"},
                    {"targetUrl", address.toStdString()},
                    {"targetId", match.captured(2).toStdString()},
                    {"http", {{"url", address.toStdString()}, {"reader", "x_embed"}, {"intervalSeconds", 60}}}};
        return listener(r, r.text("Respostas no post de @", "Replies to @") + match.captured(1) + r.text("", "'s post"), std::move(source),
                        increments("replies", count), r.text("Vou contar as respostas desse post.", "I will count the replies to that post."));
    }
    if (r.has("\\b(video|videos|views|visualizac\\w*|curtidas?|likes?)\\b")) {
        if (!host.endsWith(QLatin1String("youtube.com")) && host != QLatin1String("youtu.be"))
            return clarification(r.text("Qual vídeo? Cole o endereço dele no YouTube.", "Which video? Paste its YouTube address."));
        const char *metric = r.has("\\b(curtidas?|likes?)\\b") ? "likes" : "views";
        Json trigger = r.has("\\b(bater|atingir|chegar|reach\\w*|hits?)\\b")
            ? Json{{"mode", "threshold_once"}, {"metric", metric}, {"direction", "up"}, {"threshold", count}}
            : increments(metric, count);
        return listener(r, r.text("Vídeo no YouTube", "YouTube video"), Json{{"provider", "youtube"}, {"targetUrl", address.toStdString()}},
                        std::move(trigger), r.text("Vou acompanhar esse vídeo.", "I will follow that video."));
    }
    if (r.has("\\b(estrelas?|stars?|github|repositorio|repository|repo)\\b")) {
        static const Pattern repository(QStringLiteral("^https://github\\.com/([\\w.-]+)/([\\w.-]+)"));
        const auto match = repository.match(address);
        if (!match.hasMatch())
            return clarification(r.text("Qual repositório? Cole o endereço dele (https://github.com/dono/nome).",
                                        "Which repository? Paste its address (https://github.com/owner/name)."));
        const QString api = QStringLiteral("https://api.github.com/repos/%1/%2").arg(match.captured(1), match.captured(2));
        Json source{{"provider", "http"},
                    {"label", "GitHub"},
                    {"targetUrl", address.toStdString()},
                    {"http", {{"url", api.toStdString()}, {"valuePath", "stargazers_count"}, {"intervalSeconds", 300}}}};
        return listener(r, r.text("Estrelas de ", "Stars of ") + match.captured(1) + QLatin1Char('/') + match.captured(2), std::move(source),
                        increments("stargazers_count", count), r.text("Vou contar as estrelas do repositório.", "I will count the repository's stars."));
    }
    return std::nullopt;
}

// A page's text, a site's visits, or any site's text.
std::optional<Json> pages(const Request &r)
{
    const QString host = hostOf(r);
    const QString word = wordOf(r);
    if (host.isEmpty()) {
        if (!word.isEmpty() && r.has("\\b(qualquer|todo|toda|any|every)\\s+(site|pagina|pagina web|pagina da web|website|page|web page)\\b")) {
            Json request = contentWatcher(r, word);
            request["allSites"] = true;
            return here(std::move(request), r.text("Vou avisar quando qualquer página mostrar “", "I will tell you when any page shows “") + word
                                                + QStringLiteral("”."));
        }
        return std::nullopt;
    }
    if (!word.isEmpty()) {
        Json request = contentWatcher(r, word);
        request["host"] = host.toStdString();
        return here(std::move(request), r.text("Vou avisar quando a página ", "I will tell you when the page ") + host
                                            + r.text(" mostrar “", " shows “") + word + QStringLiteral("”."));
    }
    return here(Json{{"host", host.toStdString()}, {"color", colourOf(r).toStdString()}, {"soundKey", "soft_chime"}},
                r.text("Vou avisar quando você abrir ", "I will tell you when you open ") + host + QLatin1Char('.'));
}

std::optional<Json> schedules(const Request &r)
{
    const auto every = Pattern(QStringLiteral("\\b(?:a cada|cada|every)\\s+(\\d+)\\s*(minutos?|min|horas?|h|hours?|minutes?|segundos?|seconds?)\\b"))
                           .match(r.bare);
    const auto at = Pattern(QStringLiteral("\\b(?:as|at)\\s+(\\d{1,2})(?::(\\d{2}))?\\s*(?:h|horas?|da manha|da tarde|da noite|am|pm|o'?clock)?"))
                        .match(r.bare);
    if (!every.hasMatch() && !(at.hasMatch() && r.has("\\b(alert\\w*|avis\\w*|lembr\\w*|remind\\w*|tell)\\b")))
        return std::nullopt;
    QString topic = r.captureTyped("\\b(?:de|para|to)\\s+((?:beber|tomar|fazer|drink|take|stretch|check)\\s+\\w+)");
    QString name = topic.isEmpty() ? r.text("Lembrete", "Reminder") : topic.left(1).toUpper() + topic.mid(1);
    Json trigger{{"mode", "schedule"}};
    QString when;
    if (every.hasMatch()) {
        const QString unit = every.captured(2);
        const qint64 n = every.captured(1).toLongLong();
        const qint64 seconds = unit.startsWith(QLatin1Char('h')) ? n * 3600 : unit.startsWith(QLatin1Char('s')) ? n : n * 60;
        trigger["everySeconds"] = seconds;
        when = r.text("a cada ", "every ") + every.captured(1) + QLatin1Char(' ') + unit;
    } else {
        int hour = at.captured(1).toInt();
        if (r.has("\\b(pm|da tarde|da noite)\\b") && hour < 12)
            hour += 12;
        const QString time = QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(at.captured(2).isEmpty() ? QStringLiteral("00") : at.captured(2));
        trigger["atTime"] = time.toStdString();
        if (r.has("\\b(dias uteis|weekdays?|working days)\\b"))
            trigger["daysOfWeek"] = Json::array({1, 2, 3, 4, 5});
        when = r.text("às ", "at ") + time;
    }
    return listener(r, name, Json{{"provider", "system"}}, std::move(trigger), r.text("Combinado: vou avisar ", "Done: I will alert you ") + when + QLatin1Char('.'));
}

std::optional<Json> accounts(const Request &r)
{
    if (r.has("\\bstripe\\b")) {
        const qint64 count = countOf(r);
        return listener(r, r.text("Vendas no Stripe", "Stripe sales"), Json{{"provider", "stripe"}, {"label", "Stripe"}}, increments("sales", count),
                        count > 1 ? r.text("Vou avisar a cada ", "I will tell you every ") + QString::number(count) + r.text(" vendas no Stripe.", " Stripe sales.")
                                  : r.text("Vou avisar a cada venda no Stripe.", "I will tell you at every Stripe sale."),
                        "cash");
    }
    if (r.has("\\b(inscrit\\w*|subscribers?)\\b") && r.has("\\b(canal|channel|youtube)\\b")) {
        const qint64 count = countOf(r);
        return listener(r, r.text("Inscritos no canal", "Channel subscribers"), Json{{"provider", "youtube"}, {"label", "YouTube"}},
                        increments("subscribers", count), r.text("Vou contar os novos inscritos do seu canal.", "I will count your channel's new subscribers."));
    }
    if (r.has("\\b(dinheiro|money|pagamentos?|payments?|pix|transferenc\\w*)\\b"))
        return clarification(r.text("De onde vem esse dinheiro? Diga a plataforma (Stripe, Hotmart, …) ou peça um webhook.",
                                    "Where does that money come from? Name the platform (Stripe, Hotmart, …) or ask for a webhook."));
    if (r.has("\\bapi\\b")) {
        const QString address = addressOf(r);
        if (!address.startsWith(QLatin1String("https://")))
            return clarification(r.text("Qual é o endereço da sua API? Cole o endereço https que devo consultar.",
                                        "What is your API's address? Paste the https address I should check."));
        return listener(r, r.text("Status da API", "API status"),
                        Json{{"provider", "http"}, {"targetUrl", address.toStdString()},
                             {"http", {{"url", address.toStdString()}, {"valuePath", "status"}, {"intervalSeconds", 60}}}},
                        Json{{"mode", "change"}, {"metric", "status"}}, r.text("Vou consultar a API e avisar quando o status mudar.", "I will check the API and tell you when its status changes."));
    }
    return std::nullopt;
}

// Watchers fed by incoming requests: each gets its own webhook address.
std::optional<Json> webhooks(const Request &r)
{
    if (r.has("\\b(meu site|minha loja|my site|my website|my shop|my store|formulario|contact form|form|cadastros?|sign ?ups?|registrations?)\\b")) {
        QString name = r.text("Eventos do site", "Site events");
        Json trigger = everyEvent();
        if (r.has("\\b(formulario|form)\\b"))
            name = r.text("Formulário de contato", "Contact form");
        else if (r.has("\\b(cadastros?|sign ?ups?|registrations?)\\b"))
            name = r.text("Cadastros no site", "Site sign-ups");
        else if (r.has("\\b(visitas?|visits?|visitors?)\\b")) {
            name = r.text("Primeira visita do dia", "First visit of the day");
            trigger = Json{{"mode", "first_event_of_day"}};
        }
        return listener(r, name, Json{{"provider", "site"}}, std::move(trigger),
                        r.text("Pronto. Seu site avisa com um POST no endereço abaixo.", "Done. Your site tells me with a POST to the address below."));
    }
    static const char *const platforms = "\\b(hotmart|kiwify|eduzz|shopify|mercado pago|deploy|webhook|vendas?|sales?|pedidos?|orders?)\\b";
    if (!r.has(platforms))
        return std::nullopt;
    QString subject = r.capture(platforms);
    QString name;
    const char *sound = "soft_chime";
    if (r.has("\\bdeploy\\b")) {
        name = r.has("\\b(falh\\w*|fail\\w*|quebr\\w*|break\\w*)\\b") ? r.text("Deploy falhou", "Deploy failed") : QStringLiteral("Deploy");
    } else if (r.has("\\b(assinatura\\w*|subscription\\w*)\\b")) {
        name = r.text("Assinaturas", "Subscriptions");
        if (r.has("\\b(hotmart|kiwify|eduzz)\\b"))
            name += r.text(" na ", " on ") + r.capture("\\b(hotmart|kiwify|eduzz)\\b").left(1).toUpper() + r.capture("\\b(hotmart|kiwify|eduzz)\\b").mid(1);
    } else if (r.has("\\b(vendas?|sales?|pedidos?|orders?)\\b")) {
        name = r.text("Vendas", "Sales");
        sound = "cash";
    } else {
        name = subject == QLatin1String("webhook") ? r.text("Seu webhook", "Your webhook") : subject.left(1).toUpper() + subject.mid(1);
    }
    if (r.has("\\b(festa|party|comemora\\w*|celebrat\\w*)\\b"))
        sound = "sparkle";
    return listener(r, name, Json{{"provider", "inbound"}}, everyEvent(),
                    r.text("Pronto. Mande um POST para o endereço abaixo a cada evento.", "Done. Send a POST to the address below for each event."), sound);
}

Json answer(const QString &message, bool portuguese)
{
    Request r;
    r.original = message;
    r.folded = fold(message);
    r.bare = fold(QString(message).remove(quotedPattern()));
    r.portuguese = portuguese;
    if (message.trimmed().isEmpty())
        return clarification(r.text("O que você quer ouvir?", "What do you want to hear about?"));

    for (auto rule : {refused, images, notifications, keptPage, searches, counts, pages, application, schedules, accounts, webhooks}) {
        if (std::optional<Json> made = rule(r))
            return *made;
    }
    if (const QString word = wordOf(r); !word.isEmpty())
        return clarification(r.text("Onde devo procurar “", "Where should I look for “") + word
                             + r.text("”? Diga o endereço da página, o nome do app ou “nas notificações”.",
                                      "”? Give the page's address, the application's name or “in notifications”."));
    return clarification(r.text("Não entendi o que vigiar. Diga, por exemplo: “me avise quando a página exemplo.com mencionar ‘promoção’”.",
                                "I could not tell what to watch. Say, for example: “tell me when the page example.com mentions ‘sale’”."));
}

} // namespace

namespace DevInterpreter {

Json reply(const QString &message, const QStringList &context, const QString &locale)
{
    // The reply's language is the sentence's; the earlier lines, then the interface's, only when it
    // does not tell.
    const QString earlier = context.join(QLatin1Char(' '));
    int lead = portugueseLead(message);
    if (lead == 0)
        lead = portugueseLead(earlier);
    const bool portuguese = lead != 0 ? lead > 0 : locale.startsWith(QLatin1String("pt"));

    const Json alone = answer(message, portuguese);
    if (context.isEmpty())
        return alone;
    // The earlier lines count only where they asked something back: this line may be the answer. What
    // they were refused for is never carried into it.
    if (answer(earlier, portuguese)["kind"] != "clarification")
        return alone;
    const Json together = answer(earlier + QLatin1Char(' ') + message, portuguese);
    if (together["kind"] == "refusal" || (together["kind"] == "clarification" && alone["kind"] != "clarification"))
        return alone;
    return together;
}

} // namespace DevInterpreter
