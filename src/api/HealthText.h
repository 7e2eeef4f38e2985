#pragma once

#include <QString>
#include <optional>

// The server's English health messages of watchers: the few the program acts on, and their Portuguese
// texts.
namespace HealthText {

// The minutes after which a site ended a sign-in ("The site ended the sign-in after 15 minutes…").
std::optional<qint64> signInEnded(const std::optional<QString> &message);
// The server says it cannot keep watching a page signed in on this computer.
bool serverCannotHold(const std::optional<QString> &message);
// The message in the interface language: translated when Portuguese is chosen and the message is known.
QString localized(const QString &message);

} // namespace HealthText
