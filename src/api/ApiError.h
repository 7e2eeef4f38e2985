#pragma once

#include <QString>

#include <exception>
#include <string>

// A failure of a call to the account server, as callers and screens see it. Screens show
// errorDescription(); callers that retry look at kind() and status().
class ApiError : public std::exception
{
public:
    enum class Kind { http, transport, network, notSignedIn };

    // The server answered with a status outside 200 to 299; `message` is the server's own text
    // (see ServerErrorMessage) or a fixed text of the operation.
    static ApiError http(int status, QString message);
    // The answer could not be understood.
    static ApiError transport(QString text);
    // No answer: no connection, a time-out, a connection dropped.
    static ApiError network(QString text);
    // Neither a token provider nor a stored token.
    static ApiError notSignedIn();

    Kind kind() const { return m_kind; }
    // The HTTP status of an `http` error, 0 otherwise.
    int status() const { return m_status; }
    // The payload text (message or text); empty for notSignedIn.
    const QString &message() const { return m_message; }

    // The text shown to the user.
    QString errorDescription() const;
    const char *what() const noexcept override { return m_what.c_str(); }

    bool operator==(const ApiError &other) const
    {
        return m_kind == other.m_kind && m_status == other.m_status && m_message == other.m_message;
    }

private:
    ApiError(Kind kind, int status, QString message);

    Kind m_kind;
    int m_status;
    QString m_message;
    std::string m_what;
};

// The caller's stop token was stopped: the operation ended early and its reply, if any, was aborted.
// Every operation of the client that takes a std::stop_token reports cancellation by throwing this,
// never by returning normally, so a caller can tell "stopped" from "done" and from "failed".
class CancelledError : public std::exception
{
public:
    const char *what() const noexcept override { return "cancelled"; }
};
