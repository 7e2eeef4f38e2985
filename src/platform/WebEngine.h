#pragma once

#include "platform/DevToolsConnection.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

class QProcess;

// Our web engine: Debian's chromium, started lazily with a profile folder of its own and driven over the
// DevTools protocol through a pipe (no port). It is started once and kept for the run; when it exits or
// crashes, pages see stopped(), and the next start() (made by the engine itself after a back-off, or by
// any caller) brings it back with the same profile, so saved cookies survive.
class WebEngine : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QString profileDir;   // created 0700
        QString program;      // the chromium executable; empty: found on PATH
        QString windowClass = QStringLiteral("HarkwellKept");
        bool restartAfterCrash = true;
    };

    explicit WebEngine(Options options, QObject *parent = nullptr);
    ~WebEngine() override;

    // The one engine of the program, its profile under the data folder.
    static WebEngine &shared();

    // The running browser's connection, starting the browser when needed. Throws DevToolsError
    // (Closed) when it cannot be started.
    QCoro::Task<DevToolsConnection *> connection();

    bool isRunning() const { return m_connection && m_connection->isOpen(); }
    // The browser's process id while it runs (0 otherwise); its windows carry it.
    qint64 processId() const;
    QString windowClass() const { return m_options.windowClass; }

    // Asks the browser to close (it saves its cookies), then ends the process.
    void quit();

    // Opens a page target in the persistent profile at `url`, in a browser window of its own placed off
    // the screen, and attaches to it (flat session). With `window`, that window's X id is looked up on
    // the display (`windowId`; 0 when it did not show).
    struct Page
    {
        QString targetId;
        DevToolsSession session;
        quint32 windowId = 0;
    };
    // `browserContext`: a browsing context made with Target.createBrowserContext, else the browser's own.
    QCoro::Task<Page> openPage(QString url, bool window, QString browserContext = {});
    QCoro::Task<void> closePage(QString targetId);

signals:
    // The browser is up (the first time or after a restart).
    void started();
    // The browser exited or crashed; every page of it is gone.
    void stopped();

private:
    QCoro::Task<void> launch();
    void browserGone();
    QCoro::Task<quint32> newWindow(QList<quint32> before);

    Options m_options;
    QPointer<QProcess> m_process;
    QPointer<DevToolsConnection> m_connection;
    bool m_starting = false;
    bool m_openingWindow = false;
    bool m_quitting = false;
    int m_restarts = 0;
    double m_startedAt = 0;
};
