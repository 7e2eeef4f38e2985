#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The step, agreed to once by the user, after which the browsers started from the desktop show their pages
// to the accessibility interface. Firefox does so as soon as the session's accessibility bus is on;
// Chromium and the browsers built on it also need to be started with --force-renderer-accessibility, which
// only their launcher can add. So the step turns the bus on (org.a11y.Status IsEnabled, never
// ScreenReaderEnabled, which starts the screen reader on some desktops) and gives each Chromium-family
// browser found a user-level launcher entry, a copy of the system's whose Exec lines carry the flag and
// which is marked as written by this program. A user's own entry of the same name is never touched.
namespace AccessibilityStep {

inline const QString flag = QStringLiteral("--force-renderer-accessibility");
// The key that marks an entry written by this program.
inline const QString marker = QStringLiteral("X-Tollbeck-Accessibility");

// Whether the user agreed to the step, and whether it turned the session's bus on (kept in the settings).
inline const QString agreedKey = QStringLiteral("hkw.accessibilityStep");
inline const QString busTurnedOnKey = QStringLiteral("hkw.accessibilityStep.busTurnedOn");
bool agreed();

// The desktop ids of the browsers whose launchers the step covers.
const QStringList &browserEntries();

// The entry this program writes for a browser's system entry `systemEntry`: every Exec line carries the
// flag, D-Bus activation (which ignores Exec) is off, and the main group holds the marker.
QString userEntry(const QString &systemEntry);
// Whether an entry's text was written by this program.
bool isOurs(const QString &entry);

struct Entries
{
    QStringList written;    // desktop ids given a launcher entry of ours
    QStringList theirs;     // desktop ids whose user entry is the user's own, left as it is
    QStringList removed;    // entries of ours removed
    bool failed = false;    // an entry could not be written or removed, or the bus not switched
    bool busTurnedOn = false; // the bus was off and the step turned it on
};
// Gives every covered browser found in `systemFolders` its entry of ours in `userFolder`, leaving the
// user's own entries alone, and removes the entries of ours whose browser is gone.
Entries writeEntries(const QString &userFolder, const QStringList &systemFolders);
// Removes the entries of ours from `userFolder`; the user's own stay.
Entries removeEntries(const QString &userFolder);

// The folders of the desktop's launcher entries: the user's ($XDG_DATA_HOME/applications) and the system's.
QString userFolder();
QStringList systemFolders();

// The session's accessibility bus switch; nothing when the bus does not answer.
std::optional<bool> busEnabled();
bool setBusEnabled(bool on);

// Makes the step: the entries and the bus switch. Blocking (files and one bus call): off the main thread,
// once the user agreed.
Entries make();
// Undoes it: removes the entries of ours, and turns the bus off again when `turnBusOff` (the step had
// turned it on).
Entries undo(bool turnBusOff);

} // namespace AccessibilityStep
