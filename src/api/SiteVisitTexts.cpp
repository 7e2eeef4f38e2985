#include "api/SiteVisitRequest.h"

#include "platform/Lang.h"
#include "platform/Text.h"

namespace {

QString quoted(const QString &text)
{
    return QStringLiteral("“") + text + QStringLiteral("”");
}

// The first piece of a description cut at full stops and line breaks, trimmed of spaces and tabs.
QString firstPiece(const QString &description)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i <= description.size(); ++i) {
        const bool end = i == description.size();
        const QChar c = end ? QChar() : description.at(i);
        if (!end && c != QLatin1Char('.') && c != QLatin1Char('\n') && c != QLatin1Char('\r') && c != QChar(0x2028)
            && c != QChar(0x2029) && c != QChar(0x85))
            continue;
        if (i > start)
            return Text::trimmedOf(description.mid(start, i - start), QStringLiteral(" \t"));
        start = i + 1;
    }
    return {};
}

} // namespace

QString SiteVisitRequest::title() const
{
    if (name) {
        const QString trimmedName = Text::trimmed(*name);
        if (!trimmedName.isEmpty())
            return trimmedName;
    }
    const bool content = observesContent();
    if (content && contains)
        return L::t("Conteúdo com ", "Content with ") + quoted(*contains);
    if (content && localMatch) {
        if (const std::optional<QString> anchor = localMatch->anchor())
            return L::t("Conteúdo com ", "Content with ") + quoted(*anchor);
    }
    if (content && matchingDescription) {
        const QString piece = firstPiece(*matchingDescription);
        if (!piece.isEmpty())
            return Text::prefix(piece, 80);
    }
    if (contains)
        return L::t("Pesquisas sobre ", "Searches about ") + quoted(*contains);
    const QStringList hostList = hosts();
    if (!hostList.isEmpty())
        return L::t("Visitas a ", "Visits to ") + hostList.join(L::t(" ou ", " or "));
    if (app)
        return L::t(QStringLiteral("App ") + *app, *app + QStringLiteral(" app"));
    return L::t("Conteúdo visível", "Visible content");
}

QString SiteVisitRequest::label() const
{
    if (allApps == true) {
        return QStringLiteral("Conteúdo · ") + (allSites == true ? QStringLiteral("qualquer página/app") : QStringLiteral("qualquer app"))
            + QStringLiteral(" · exceto Tollbeck");
    }
    const QStringList hostList = hosts();
    QString place = hostList.isEmpty() ? QStringLiteral("qualquer site") : hostList.join(QStringLiteral(" ou "));
    if (contains) {
        const qsizetype more = alsoContains ? alsoContains->size() : 0;
        place = more >= 1 ? quoted(*contains) + QStringLiteral(" +") + QString::number(more) + QStringLiteral(" em ") + place
                          : quoted(*contains) + QStringLiteral(" em ") + place;
    }
    if (app && hostList.isEmpty())
        return QStringLiteral("Conteúdo · app ") + *app;
    place += browser ? QStringLiteral(" no ") + *browser : QStringLiteral(" · qualquer navegador");
    if (observesContent())
        return QStringLiteral("Conteúdo · ") + place + (app ? QStringLiteral(" e app ") + *app : QString());
    return place;
}

QString SiteVisitRequest::evidenceLabel() const
{
    return usesVisualDetection() ? L::t("Fotos, vídeos e GIFs", "Photos, videos and GIFs") : L::t("Somente texto", "Text only");
}

QString SiteVisitRequest::evidenceDetail() const
{
    if (watchesWholePage()) {
        return L::t("A página inteira do navegador em primeiro plano, inclusive o que ainda não está na tela, e a janela do app em "
                    "primeiro plano. Imagens fora da tela são baixadas e analisadas neste computador; vídeos só quando visíveis. Sem "
                    "créditos de API.",
                    "The whole page in the foreground browser, including what is not on screen yet, and the foreground app's window. "
                    "Off-screen images are downloaded and analyzed on this computer; videos only when visible. No API credits.");
    }
    if (usesVisualDetection()) {
        return L::t("O que está na tela: a página ou a janela do app em primeiro plano. Análise local, sem enviar capturas nem "
                    "consumir créditos de API.",
                    "What is on screen: the page or app window in the foreground. Local analysis, with no uploaded captures or API "
                    "credits.");
    }
    return L::t("Lê o texto que as páginas e apps disponibilizam. Pode incluir texto fora da área visível. Não reconhece o conteúdo "
                "de imagens ou vídeos.",
                "Reads the text exposed by pages and apps. This can include text outside the visible area. Does not recognize the "
                "contents of images or videos.");
}

SiteVisitRequest SiteVisitRequest::word(const QString &word, const QString &host)
{
    const QString trimmedWord = Text::trimmed(word);
    const QString lowerHost = host.toLower();
    LocalMatch rule;
    rule.anyOf = {LocalMatch::Group{{LocalMatch::Clause{QStringLiteral("text"), QStringLiteral("contains"),
                                                        LocalMatch::Value::makeText(trimmedWord), std::nullopt}}}};
    rule.unit = QStringLiteral("line");
    SiteVisitRequest request;
    request.host = lowerHost;
    request.localMatch = rule;
    request.color = QStringLiteral("#16A34A");
    request.observation = QStringLiteral("page_content");
    request.semanticRequest = L::t(QStringLiteral("Cada “") + trimmedWord + QStringLiteral("” novo em ") + lowerHost,
                                   QStringLiteral("Every new “") + trimmedWord + QStringLiteral("” on ") + lowerHost);
    request.name = quoted(trimmedWord) + L::t(QStringLiteral(" em "), QStringLiteral(" on ")) + lowerHost;
    return request;
}
