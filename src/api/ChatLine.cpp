#include "api/ChatLine.h"

#include "platform/JsonFields.h"
#include "platform/Text.h"

QList<ChatLine> ChatLine::chat(const QList<std::pair<bool, QString>> &turns, int limit)
{
    QList<ChatLine> lines;
    for (const auto &[person, text] : turns) {
        const QString kept = Text::prefix(Text::trimmed(text), 2000);
        if (kept.isEmpty())
            continue;
        lines.append(ChatLine{person ? QStringLiteral("person") : QStringLiteral("app"), kept});
    }
    const qsizetype cap = qMax(limit, 1);
    if (lines.isEmpty() || cap >= lines.size())
        return lines;
    QList<ChatLine> cut{lines.first()};
    cut.append(lines.mid(lines.size() - (cap - 1)));
    return cut;
}

constexpr auto chatLineFields = json::fields(
    json::field("speaker", &ChatLine::speaker),
    json::field("text", &ChatLine::text));

Json toJson(const ChatLine &line)
{
    return json::writeFields(line, chatLineFields);
}
