#pragma once

#include "StubServer.h"

#include <QHash>
#include <QObject>
#include <QString>

// Desktop sign-in by browser approval and the session refresh, as the account server speaks them, in
// memory on a StubServer:
//   POST /v1/auth/desktop/start   {"surfaceId"}             -> pairing code, device code, approval address
//   GET  /desktop/approve?code=…  (the browser)             -> approves and hands the ticket to the
//                                                              loopback listener named in the fragment
//   POST /v1/auth/desktop/poll    {"deviceCode"}            -> "pending", "approved" with tokens, "denied", "expired"
//   POST /v1/auth/desktop/redeem  {"deviceCode", "ticket"}  -> the same, the ticket taken once
//   POST /v1/auth/desktop/refresh {"refreshToken"}          -> new tokens (the old refresh token is spent)
// Tests can still replace any of these routes with scripted answers.
class SignInRoutes : public QObject
{
    Q_OBJECT
public:
    explicit SignInRoutes(StubServer *server, QObject *parent = nullptr);

    // Approves a pairing as the signed-in user would in the browser; returns the one-time ticket the
    // approval page gives the loopback listener (empty for an unknown device code).
    QString approve(const QString &deviceCode, const QString &email = QStringLiteral("dev@example.com"));
    void deny(const QString &deviceCode);

    QString lastDeviceCode() const { return m_lastDeviceCode; }
    // A refresh token that the refresh route accepts, for an account with that e-mail.
    QString issueRefreshToken(const QString &email = QStringLiteral("dev@example.com"));

    // The sessions handed out (refresh tokens by their SHA-256, never the tokens), as JSON, and back.
    // restore() throws DecodeError for a document state() did not write.
    Json state() const;
    void restore(const Json &state);

    double intervalSeconds = 2;
    double expiresInSeconds = 600;
    double accessLifetime = 3600;
    // How long a refresh's answer takes to leave once the server has renewed the session (and spent the
    // refresh token it was given).
    int refreshAnswerDelayMs = 0;

Q_SIGNALS:
    // A session was handed out or spent.
    void changed();

private:
    static QString digest(const QString &token);

    struct Pairing
    {
        QString code;
        QString status = QStringLiteral("pending");
        QString ticket;
        QString email;
    };

    StubReply check(const StubRequest &request, bool redeem);
    Json approvedReply(const QString &email);

    StubServer *m_server;
    QHash<QString, Pairing> m_pairings;  // by device code
    QHash<QString, QString> m_refreshTokens; // SHA-256 of a refresh token -> e-mail
    QString m_lastDeviceCode;
};
