#pragma once

#include "api/ConversationTurn.h"
#include "api/KeptPageRecords.h"
#include "keptpages/KeptTab.h"
#include "keptpages/KeptTabState.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <QCoroTask>

#include <functional>
#include <optional>

class Clock;
class WebEngine;

// One web page the user signs in to inside the program and that stays open so that this computer can
// watch it: a tab of the web engine's persistent profile, our scripts in it, and what the rest of the
// program reads of it (its text, the address it shows, whether it left its kept address). Main thread.
class KeptPage : public QObject
{
    Q_OBJECT
public:
    using TabState = KeptTabState;
    enum class Step { signIn, findPage, found };

    KeptPage(QUuid id, QUrl url, std::optional<TabState> restoring, WebEngine &engine, Clock &clock,
             QObject *parent = nullptr);
    ~KeptPage() override;

    const QUuid id;
    QUrl url;                               // the kept address
    std::optional<QUrl> current;            // the address shown now
    QString title;
    bool canGoBack = false;
    bool moved = false;                     // settled elsewhere than `url` while out of sight
    std::function<void()> movedAway;        // run each time `moved` turns true
    std::optional<QString> pendingWord;     // the word the hand-over guidance looks for
    std::optional<QString> pendingRequest;
    std::optional<QString> handOverStatus;
    QStringList terms;                      // the words watched on this page
    bool standby = false;                   // handed to the server, waiting for its verdict
    QList<ConversationTurn> conversation;
    std::function<void()> readyToHandOver;
    Step step = Step::signIn;
    std::optional<QString> text;            // the page text last accepted
    std::optional<QString> tabStorageJSON;  // the latest tab-storage snapshot
    bool inSight = false;
    // ---- the hand-over ----
    std::optional<LocalMatch> pendingMatch;     // the local rule the server found for the word
    std::optional<QString> pendingOperation;
    std::optional<QString> serverRuleId;        // the page's server watcher, once its session is uploaded
    QList<PageSessionStep> steps;               // the user's recorded presses, at most 12
    QMap<QString, PageSessionStorage> storage;  // web storage recorded per origin
    // ---- the guidance ----
    bool grounding = false;
    QSet<QString> groundedPlaces;
    QSet<QString> answeredHere;
    int agentSteps = 0;
    double steadySince;
    QString lastSeen;
    bool sawPassword = false;
    // Asks the server where the watched thing shows: (request, host, lines, controls).
    std::function<QCoro::Task<std::optional<PageGroundingOutcome>>(QString, QString, QStringList, QStringList)> groundOnPage;
    // False while the browser is away (crashed, restarting): the page shows itself unavailable.
    bool available() const;
    // Its tab is being opened (at start, or again after the browser came back).
    bool opening() const { return m_opening; }
    // Opens the page's tab again, in a new browser window (its window did not show, or the tab is gone).
    void reopen();

    bool choosesPage() const { return m_choosesPage; }
    // Also remembers the choice for the site of the kept address.
    void setChoosesPage(bool choose);

    // One step of the manager's 2 s loop.
    void tick(bool inSight);
    void beginHandOver();
    void keepCurrent();
    // Loads an address the user typed ("https://" added when it has no scheme); only http and https.
    void go(const QString &typed);
    void reload();
    void goBack();
    // Ends the page for good: its tab closes.
    void close();

    // Records the web storage of the document shown now under its origin.
    QCoro::Task<void> captureStorage();
    // The session the server needs to load the kept address: cookies of its site, web storage of at most
    // 8 origins of its site, the browser's user agent. Never fail: what cannot be read is left out.
    QCoro::Task<QList<PageSessionCookie>> sessionCookies();
    QCoro::Task<QList<PageSessionStorage>> sessionStorage();
    QCoro::Task<std::optional<QString>> userAgent();

    // The guidance: one look at the sign-in state (run by the tick while a word is pending).
    void checkSignedIn();
    // One press the click recorder posted (a JSON text {place, label}).
    void recordStep(const QString &payload);
    // Presses again, once per place and guidance, what the user pressed here before; true when asked.
    bool answerKnownNotice(const QUrl &at);
    // Asks the server where the word shows on this page, once per place and guidance.
    void groundIfNeeded(const QUrl &on, const QString &word);

    KeptTab *tab() const { return m_tab; }
    // The X window of the page's own browser window (0 while the page is not open or it did not show).
    quint32 browserWindow() const { return m_tab ? m_browserWindow : 0; }
    // Where the page shows: same host and same path but for one trailing "/".
    static bool samePlace(const QUrl &a, const QUrl &b);
    // The typed text as an address to load, or nothing.
    static std::optional<QUrl> typedAddress(const QString &typed);

signals:
    // Any of the shown fields changed.
    void changed();
    // The user pressed a mouse button in the page.
    void pressed();

private:
    QCoro::Task<void> open();
    void opened();
    void browserGone();
    void received(std::optional<QString> reading);
    void checkMove();
    void noteTabStorage();
    QCoro::Task<void> readText(QStringList words);
    QCoro::Task<void> keepSignedIn();
    QCoro::Task<void> snapshotTab();
    QCoro::Task<void> load(QUrl url, bool bypassCache);
    QCoro::Task<void> captureAfterLoad();
    QCoro::Task<void> lookForSignIn(QString word, QUrl at);
    QCoro::Task<void> groundTask(QUrl on, QString key, QString word, QStringList lines);
    QCoro::Task<void> replayNotice(QStringList labels);
    void keepSignedInReport(const QJsonValue &done);
    void setStatus(const QString &status);

    struct Settling
    {
        double since;
        std::optional<QString> last;
    };

    WebEngine &m_engine;
    Clock &m_clock;
    std::optional<TabState> m_restoring;
    QPointer<KeptTab> m_tab;
    QString m_targetId;
    quint32 m_browserWindow = 0;
    bool m_opening = false;
    bool m_closed = false;
    bool m_choosesPage = false;
    bool m_reading = false;
    bool m_notingTab = false;
    double m_loadedAt;
    std::optional<Settling> m_settling;
};
