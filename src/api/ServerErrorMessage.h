#pragma once

#include <QByteArray>
#include <QString>

// The user message of a failed reply.
namespace ServerErrorMessage {

// The server's text is kept to this many characters: more than any view shows of it.
constexpr qsizetype maxLength = 1000;

// The first validation issue ("delivery.volume: too loud"), else a non-empty top-level "message",
// else "The server returned <status>. Try again or check your connection."; at most maxLength characters.
QString decode(const QByteArray &data, int status);

} // namespace ServerErrorMessage
