#include "api/ChatLine.h"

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

Json toJson(const ChatLine &line)
{
    Json j = Json::object();
    json::put(j, "speaker", line.speaker);
    json::put(j, "text", line.text);
    return j;
}
