#pragma once

#include <QString>
#include <QStringList>

#include <utility>

// The JavaScript a kept page puts into its browser tab. All of it runs in the tab's isolated world of
// ours (KeptPageScripts::world): it shares the document with the page but none of the page's globals, so
// the page can neither see our binding nor change what our scripts answer. Values are spliced in as
// JSON literals.
namespace KeptPageScripts {

// The isolated world's name, and the binding the click recorder posts to.
inline constexpr auto world = "harkwell-kept";
inline constexpr auto stepBinding = "pealmarkStep";
// The binding told of each mouse press in the page (its window then takes the keyboard).
inline constexpr auto pressBinding = "pealmarkPress";

// Installed on every new document: records clicks on buttons and links as {place, label} JSON texts
// posted to the binding, unless a visible text field holds something (that click is a sign-in).
QString clickRecorder();
// Installed on every new document: select lists drawn inside the page (not as pop-up windows of the
// browser's own), and each mouse press told to the press binding.
QString shownPage();
// Installed on every new document when a session was saved: puts the saved session-storage entries
// back for that origin, never over an item the page set itself.
QString sessionRestore(const QString &origin, const QList<std::pair<QString, QString>> &entries);

// Evaluated: the page's text, each list entry that mentions a word joined on one line.
QString pageText(const QStringList &words);
// Evaluated: [any credential field in the document, the body's text holds the word].
QString signInState(const QString &word);
// Evaluated: ticks remember-me boxes and answers stay-signed-in notices; answers [{kind, label}].
QString keepSignedIn();
// Evaluated: presses the first of the labels pressed before here that the page offers; answers it or "".
QString knownNotice(const QStringList &labels);
// Evaluated: JSON text {typing, controls}.
QString controls();
// Evaluated: presses the visible control with that label; answers true, false, or "refused" for a
// control that would submit a form or whose label or form sends, pays, transfers, deletes, confirms or
// signs out. Only navigation is pressed for the user.
QString press(const QString &label);
// Whether a label says the press sends, pays, transfers, deletes, confirms or signs out (any letter
// case, with or without accents, Portuguese or English).
bool refusesPress(const QString &label);
// Evaluated: JSON text {origin, local, session} of the document's web storage.
QString storageCapture();
// Evaluated: JSON text [origin, session-storage entries] for the tab storage.
QString tabSnapshot();

} // namespace KeptPageScripts
