#include "app/ConversationTranscript.h"

#include "platform/Text.h"

#include <QStringList>

QString ConversationTranscript::plainText(const QList<TranscriptLine> &lines, const std::optional<QString> &title)
{
    QStringList parts;
    if (title) {
        const QString heading = Text::trimmed(*title);
        if (!heading.isEmpty())
            parts.append(heading);
    }
    for (const TranscriptLine &line : lines) {
        const QString text = Text::trimmed(line.text);
        if (!text.isEmpty())
            parts.append((line.fromPerson ? QStringLiteral("You: ") : QStringLiteral("Tollbeck: ")) + text);
    }
    return parts.join(QStringLiteral("\n\n"));
}
