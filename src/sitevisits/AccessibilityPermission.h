#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Whether this program may read other applications, as things stand: the accessibility bus answers and no
// browser on screen keeps its pages to itself. The test is several bus round trips, so the answer is the
// last one found by a check run off the main thread, renewed at most every 2 s; until the first check ends
// it is taken as granted.
class AccessibilityPermission
{
public:
    struct State
    {
        bool busAnswers = true;
        QStringList hiddenBrowsers; // BrowserExposure::hiddenBrowsers()
        bool granted() const { return busAnswers && hiddenBrowsers.isEmpty(); }
    };

    AccessibilityPermission();

    // The last answer; starts a new check when the last one is 2 s old.
    bool granted();
    // What the user should do while not granted. `stepMade`: the step that lets browsers show their pages
    // was agreed to.
    QString text(bool stepMade);

    // The status text for a state.
    static QString text(const State &state, bool stepMade);

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};
