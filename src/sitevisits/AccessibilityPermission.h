#pragma once

#include <QStringList>

#include <memory>

// Whether this program may read other applications (the accessibility bus answers), and which browsers on
// screen keep their pages to themselves meanwhile. The test is several bus round trips, so the answers are
// the last ones found by a check run off the main thread, renewed at most every 2 s; until the first check
// ends the bus counts as answering and no browser as hiding.
class AccessibilityPermission
{
public:
    struct State
    {
        bool busAnswers = true;
        QStringList hiddenBrowsers; // BrowserExposure::hiddenBrowsers(), looked for only while the bus answers
    };

    AccessibilityPermission();

    // Whether the bus answered at the last check; starts a new check when the last one is 2 s old.
    bool granted();
    // The browsers found hiding their pages at the last check.
    QStringList hiddenBrowsers() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};
