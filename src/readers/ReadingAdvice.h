#pragma once

#include <QString>
#include <QStringList>

// What the user should do when pages and windows of other programs cannot be read, in the interface
// language. `stepMade`: the step that lets browsers show their pages was agreed to (AccessibilityStep).
namespace ReadingAdvice {

// The accessibility bus does not answer.
QString busSilent(bool stepMade);
// The named browsers ("Chromium", "Firefox") keep their pages to themselves until restarted.
QString restart(const QStringList &browsers, bool stepMade);

} // namespace ReadingAdvice
