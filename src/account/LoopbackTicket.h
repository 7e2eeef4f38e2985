#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QMutex>
#include <QString>
#include <QThread>

#include <memory>
#include <optional>

class LoopbackServer;

// The small HTTP endpoint on 127.0.0.1 that lives for one desktop sign-in. The approval page calls
// "GET /pealmark/approved?ticket=<43 characters>" from the browser once the user has approved; the
// listener keeps the ticket and answers with a page that closes itself. Every other request gets
// "404 Not Found". The listener and its connections run on a thread of their own
// ("app.harkwell.loopback"); the ticket is read and written under one lock.
//
// The owner stops it with cancel(); destroying the object stops it too, so a listener never outlives
// the sign-in that owns it.
class LoopbackTicket
{
public:
    // Makes the listener's thread and socket (not yet listening). Throws std::runtime_error when they
    // cannot be made.
    LoopbackTicket();
    ~LoopbackTicket();
    LoopbackTicket(const LoopbackTicket &) = delete;
    LoopbackTicket &operator=(const LoopbackTicket &) = delete;

    // Starts listening on 127.0.0.1 at a port the system chooses. Completes once: with the port, or
    // absent when the listener could not start or was cancelled first.
    QCoro::Task<std::optional<quint16>> start();

    // Whether a ticket has arrived and not been taken.
    bool hasTicket() const;
    // The last ticket accepted, cleared in the same step.
    std::optional<QString> takeTicket();

    // Stops listening and drops every open connection. Safe to call more than once, from the owner's
    // thread.
    void cancel();
    bool isListening() const;

    // A connection that has sent nothing within this many milliseconds is answered "404 Not Found"
    // and closed; one whose reply is not taken is dropped after the same time again. 5000 by default.
    void setIdleTimeout(int milliseconds);

    // The whole reply to one request: status line, headers and page.
    static QByteArray reply(bool accepted);
    // The page both replies carry.
    static QString page(const QString &title, const QString &text);
    // Whether the first bytes of a request ask for the approval endpoint with a well-formed ticket;
    // the ticket when they do.
    static std::optional<QString> acceptedTicket(const QByteArray &request);

private:
    friend class LoopbackServer;
    void store(const QString &ticket);

    mutable QMutex m_lock;
    std::optional<QString> m_received;
    QThread m_thread;
    LoopbackServer *m_server = nullptr; // lives on m_thread
    bool m_started = false;
    bool m_cancelled = false;
};
