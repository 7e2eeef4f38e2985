#pragma once

#include <QList>
#include <QString>

#include <optional>

// One line of a copied conversation.
struct TranscriptLine
{
    bool fromPerson = false;
    QString text;

    bool operator==(const TranscriptLine &) const = default;
};

// The plain-text form of a copied conversation.
namespace ConversationTranscript {

// The title (when it has something besides white space) and then "You: " or "Tollbeck: " before each
// trimmed non-blank line, one empty line between parts; empty when there is nothing.
QString plainText(const QList<TranscriptLine> &lines, const std::optional<QString> &title);

} // namespace ConversationTranscript
