#pragma once

#include "api/Alert.h"
#include "api/Monitor.h"
#include "app/KeptPagesService.h"
#include "platform/Tasks.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <stop_token>

class AppModel;

// Kept pages on the app model: a word of a kept page watched on this computer, the hand-over of a
// signed-in page to the server with its session, the server's verdict on it, a page that moved, and the
// prompts to sign in again when the server's sign-in of a page ends. It answers what the kept pages ask
// (their callbacks hold it weakly).
class KeptPagesController : public QObject
{
    Q_OBJECT
public:
    explicit KeptPagesController(AppModel &app);

    // Prompts for a new sign-in of the kept-page watchers of a listing whose server sign-in ended.
    void askForSignIn(const QList<Monitor> &monitors);

    // Kept-page watchers whose sign-in window was reopened in this episode, and since when (wall-clock
    // seconds) each was seen needing a new sign-in.
    const QSet<QString> &signInAsked() const { return m_signInAsked; }
    const QHash<QString, double> &signInNeededSince() const { return m_signInNeededSince; }

private:
    // Watches a word of a kept page's host on this computer; an error text, or nothing on success.
    std::optional<QString> watchWord(const QString &word, const QString &host);
    // Gives a signed-in kept page to the server: its watcher (made or reused) and its session.
    QCoro::Task<std::optional<QString>> keepOnServer(KeptPageRef page, QString word);
    // Where the server finds a watched thing on a page's lines; nothing on any failure.
    QCoro::Task<std::optional<PageGroundingOutcome>> groundOnPage(QString request, QString host, QStringList lines,
                                                                  QStringList controls);
    // Waits for the server's verdict on a handed-over page and takes the watching back when it fails.
    void verifyHandOver(KeptPageRef page, QString word);
    QCoro::Task<void> verifyTask(QString ruleId, KeptPageRef page, QString host, QString word, std::stop_token token);
    void wireKeptPages();
    Alert keptPageNotice(const QString &title, const QString &body, Level level, qint64 durationMs);

    AppModel &m_app;
    QSet<QString> m_signInAsked;
    QHash<QString, double> m_signInNeededSince;
    // Hand-overs and their checks, side by side; stopped when the controller goes.
    TaskScope m_tasks;
};
