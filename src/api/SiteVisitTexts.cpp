#include "api/SiteVisitRequest.h"

#include "platform/Text.h"

#include <QCoreApplication>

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
        return QCoreApplication::translate("SiteVisitTexts", "Content with %1").arg(quoted(*contains));
    if (content && localMatch) {
        if (const std::optional<QString> anchor = localMatch->anchor())
            return QCoreApplication::translate("SiteVisitTexts", "Content with %1").arg(quoted(*anchor));
    }
    if (content && matchingDescription) {
        const QString piece = firstPiece(*matchingDescription);
        if (!piece.isEmpty())
            return Text::prefix(piece, 80);
    }
    if (contains)
        return QCoreApplication::translate("SiteVisitTexts", "Searches about %1").arg(quoted(*contains));
    const QStringList hostList = hosts();
    if (!hostList.isEmpty())
        return QCoreApplication::translate("SiteVisitTexts",
                                           "Visits to %1").arg(hostList.join(QCoreApplication::translate("SiteVisitTexts", " or ")));
    if (app)
        return QCoreApplication::translate("SiteVisitTexts", "%1 app").arg(*app);
    return QCoreApplication::translate("SiteVisitTexts", "Visible content");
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
    return usesVisualDetection() ? QCoreApplication::translate("SiteVisitTexts", "Photos, videos and GIFs")
                                 : QCoreApplication::translate("SiteVisitTexts", "Text only");
}

QString SiteVisitRequest::evidenceDetail() const
{
    if (watchesWholePage()) {
        return QCoreApplication::translate("SiteVisitTexts",
                                           "The whole page in the foreground browser, including what is not on screen yet, and the foreground app's window. "
                    "Off-screen images are downloaded and analyzed on this computer; videos only when visible. No API credits.");
    }
    if (usesVisualDetection()) {
        return QCoreApplication::translate("SiteVisitTexts",
                                           "What is on screen: the page or app window in the foreground. Local analysis, with no uploaded captures or API "
                    "credits.");
    }
    return QCoreApplication::translate("SiteVisitTexts",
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
    request.semanticRequest = QCoreApplication::translate("SiteVisitTexts", "Every new “%1” on %2").arg(trimmedWord, lowerHost);
    request.name = QCoreApplication::translate("SiteVisitTexts", "%1 on %2").arg(quoted(trimmedWord), lowerHost);
    return request;
}
