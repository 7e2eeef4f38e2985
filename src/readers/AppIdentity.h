#pragma once

#include <QString>

// Which application a process is, in the identifiers the rest of the system (and the account server)
// knows: the desktop-entry id of the program, found from /proc/<pid>/exe against the desktop files of
// the XDG data folders, else the executable's name; then, for the programs the watchers name by their
// historical identifiers (browsers, this program), that identifier.
namespace AppIdentity {

// The identifier of the program running as `pid`; empty when the process cannot be looked at.
QString ofProcess(qint64 pid);

// The identifier that stands for a desktop-entry id ("chromium" -> "org.chromium.Chromium"); the id
// itself when it has no other name.
QString fromDesktopId(const QString &desktopId);
// The desktop-entry id for an identifier; the identifier itself when the table does not hold it.
QString desktopIdOf(const QString &identifier);

} // namespace AppIdentity
