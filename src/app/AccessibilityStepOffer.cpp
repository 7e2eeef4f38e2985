#include "app/AccessibilityStepOffer.h"

#include "platform/AccessibilityStep.h"
#include "platform/UserDefaults.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QMessageBox>
#include <QPushButton>
#include <QtConcurrent>

using AccessibilityStep::agreedKey;
using AccessibilityStep::busTurnedOnKey;

AccessibilityStepOffer &AccessibilityStepOffer::shared()
{
    static QPointer<AccessibilityStepOffer> offer;
    if (!offer) {
        offer = new AccessibilityStepOffer;
        offer->setParent(qApp);
    }
    return *offer;
}

AccessibilityStepOffer::AccessibilityStepOffer()
{
    if (agreed())
        allow();
}

bool AccessibilityStepOffer::agreed()
{
    return AccessibilityStep::agreed();
}

QMessageBox *AccessibilityStepOffer::question() const
{
    return m_question;
}

void AccessibilityStepOffer::offer()
{
    if (m_offered || agreed())
        return;
    m_offered = true;
    ask();
}

void AccessibilityStepOffer::offerAgain()
{
    if (agreed() || m_question)
        return;
    m_offered = true;
    ask();
}

void AccessibilityStepOffer::ask()
{
    auto *box = new QMessageBox;
    box->setObjectName(QStringLiteral("accessibilityStep"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Tollbeck"));
    box->setIcon(QMessageBox::Question);
    box->setTextFormat(Qt::PlainText);
    box->setText(tr("Let Tollbeck read the pages open in your browsers?"));
    box->setInformativeText(tr("Browsers show their pages to this computer's accessibility only when it is on as they start. Tollbeck will turn "
        "the session's accessibility on and add, in ~/.local/share/applications, a launcher for each Chromium-family browser "
        "found, the same as the system's, that starts it with page accessibility on. Quit and restart the browsers already "
        "open. To undo, uncheck “Allow page reading” in Tollbeck's tray menu."));
    QPushButton *allowButton = box->addButton(tr("Allow"), QMessageBox::AcceptRole);
    box->addButton(tr("Not now"), QMessageBox::RejectRole);
    box->setDefaultButton(allowButton);
    connect(box, &QMessageBox::buttonClicked, this, [this, allowButton](QAbstractButton *button) {
        if (button == allowButton)
            allow();
    });
    m_question = box;
    box->show();
}

void AccessibilityStepOffer::allow()
{
    UserDefaults::standard().setValue(agreedKey, true);
    m_busy = true;
    auto *watcher = new QFutureWatcher<AccessibilityStep::Entries>(this);
    connect(watcher, &QFutureWatcher<AccessibilityStep::Entries>::finished, this, [this, watcher] {
        watcher->deleteLater();
        if (watcher->result().busTurnedOn)
            UserDefaults::standard().setValue(busTurnedOnKey, true);
        m_busy = false;
        Q_EMIT changed();
    });
    watcher->setFuture(QtConcurrent::run([] { return AccessibilityStep::make(); }));
    Q_EMIT changed();
}

void AccessibilityStepOffer::undo()
{
    const bool turnBusOff = UserDefaults::standard().boolean(busTurnedOnKey).value_or(false);
    UserDefaults::standard().remove(agreedKey);
    UserDefaults::standard().remove(busTurnedOnKey);
    m_busy = true;
    auto *watcher = new QFutureWatcher<AccessibilityStep::Entries>(this);
    connect(watcher, &QFutureWatcher<AccessibilityStep::Entries>::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_busy = false;
        Q_EMIT changed();
    });
    watcher->setFuture(QtConcurrent::run([turnBusOff] { return AccessibilityStep::undo(turnBusOff); }));
    Q_EMIT changed();
}
