#pragma once

#include <QObject>
#include <QPointer>

class QMessageBox;

// The step that lets browsers show their pages to this program (AccessibilityStep), as the user meets it:
// offered once a run when a watcher of this computer first needs it and the user has not agreed yet, asked
// again at start and after each unlock of the screen, and made or undone only on the user's word (the
// question's "Allow", the tray menu's check item). Once agreed, each start makes the step again, so
// browsers installed since get their entry and a desktop that turns the accessibility bus off at login
// gets it back.
class AccessibilityStepOffer : public QObject
{
    Q_OBJECT
public:
    // The one offer of the program.
    static AccessibilityStepOffer &shared();

    // Whether the user agreed to the step (kept in the settings).
    static bool agreed();

    // Asks once a run, when the step is not agreed to.
    void offer();
    // Asks again, when the step is not agreed to and the question is not already shown.
    void offerAgain();
    // The question while it is shown.
    QMessageBox *question() const;

    // Makes or undoes the step in the background; `changed` follows once it is done.
    void allow();
    void undo();
    // Whether a change is still being made.
    bool busy() const { return m_busy; }

Q_SIGNALS:
    void changed();

private:
    AccessibilityStepOffer();
    void ask();

    QPointer<QMessageBox> m_question;
    bool m_offered = false;
    bool m_busy = false;
};
