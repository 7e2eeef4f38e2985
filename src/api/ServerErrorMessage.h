#pragma once

#include <QByteArray>
#include <QString>

// The user message of a failed reply.
namespace ServerErrorMessage {

// The first validation issue ("delivery.volume: too loud"), else a non-empty top-level "message",
// else "The server returned <status>. Try again or check your connection.".
QString decode(const QByteArray &data, int status);

} // namespace ServerErrorMessage
