#pragma once

#include "account/LoopbackTicket.h"
#include "account/ProtectedKeychainStore.h"
#include "api/AppConfig.h"
#include "platform/Json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class Clock;
class QNetworkAccessManager;

// The account session of this computer: the current access and refresh tokens in memory, the refresh
// token alone in protected storage under "refreshToken". It hands out every access token, refreshes an
// expiring session with one request shared by all callers, saves every new refresh token before the
// session's access token is handed out, signs out, and signs in by browser approval.
//
// When that save fails, the session stays in memory and keeps working: its access token is handed out
// while the refresh token is saved again by itself with growing pauses (sessionUnsaved() tells, and
// sessionSaved() once it is saved), so a locked keyring does not stop the account's work.
//
// When the program quits, the store waits a few seconds at most for a refresh in flight and for the save
// of its session, and writes an unsaved refresh token once more: the server spends the old token at
// every refresh, so the new one must outlive the run.
//
// A main-thread object whose operations are coroutines. Several may be in flight; the steps that read
// or change the session together with protected storage take turns, one at a time, so a sign-out and a
// refresh never interleave halfway.
//
// Errors: ApiError (the server's or the sign-in's own texts), ProtectedStorageError, DecodeError for an
// unreadable reply, CancelledError when the caller's stop token stops, a sign-out voids a refresh, or
// the store is gone.
class AuthStore : public QObject
{
    Q_OBJECT
public:
    struct Session
    {
        QString accessToken;
        QString refreshToken;
        QDateTime expiresAt;
        std::optional<QString> email;

        bool operator==(const Session &) const = default;
    };

    enum class RestoreResult {
        restored, // a session can be used
        signedOut, // nothing is saved
    };

    // One sign-in by browser approval, from beginPairing() until completePairing() ends.
    struct Pairing
    {
        QString code; // shown while the user approves
        QString deviceCode;
        QUrl verificationURL; // the address opened, with the listener's port
        double interval = 1; // seconds between two checks
        QDateTime expiresAt;
        std::shared_ptr<LoopbackTicket> loopback; // absent when no listener could be made
    };

    using ReadSaved = std::function<QCoro::Task<ProtectedKeychainStore::ReadResult>(QString key)>;
    // Writes one protected key, or deletes it when no value is given; true on success.
    using WriteSaved = std::function<QCoro::Task<bool>(std::optional<QString> value, QString key)>;
    using OpenVerificationURL = std::function<void(const QUrl &)>;

    static inline const QString refreshKey = QStringLiteral("refreshToken");

    // Without `network` the store makes its own. The storage operations default to the process's
    // protected store (Keychain::read, Keychain::set); the opener defaults to Workspace::open.
    explicit AuthStore(AppConfig config, QNetworkAccessManager *network = nullptr, ReadSaved readSaved = {},
                       WriteSaved writeSaved = {}, OpenVerificationURL openVerificationURL = {},
                       Clock *clock = nullptr, QObject *parent = nullptr);
    ~AuthStore() override;

    // The e-mail of the current session.
    std::optional<QString> email() const;

    // A token valid for more than 60 more seconds. In development mode the placeholder token, with no
    // input or output. Otherwise the current session's, refreshed first when 60 s or less remain.
    // Throws ApiError::notSignedIn() with neither a session nor a saved refresh token.
    QCoro::Task<QString> accessToken();

    // Whether a session can be used; a saved refresh token is exchanged for a fresh session at once.
    // A session in memory whose refresh token is unsaved is saved first; when that fails it is still
    // restored (sessionUnsaved() tells).
    QCoro::Task<RestoreResult> restore();

    // Deletes the saved refresh token, voids a running refresh and forgets the session. When the
    // deletion fails it throws ProtectedStorageError and changes nothing.
    QCoro::Task<void> signOut();

    // Starts a sign-in: asks the server for a pairing, starts the loopback listener and opens the
    // approval address in the browser. A listener of an earlier sign-in stops.
    QCoro::Task<Pairing> beginPairing(std::stop_token token = {});
    // Waits for the approval, installs the session and saves its refresh token. The pairing's listener
    // stops on every way out.
    QCoro::Task<void> completePairing(Pairing pairing, std::stop_token token = {});

    // The state, as tests and diagnostics see it.
    std::optional<Session> current() const { return m_current; }
    bool currentNeedsPersistence() const { return m_needsPersistence; }
    quint64 sessionGeneration() const { return m_sessionGeneration; }
    bool isRefreshing() const { return bool(m_refresh); }

    // The address of a request path below the base address, after any path the base has.
    static QUrl endpoint(const QUrl &base, const QString &path);

Q_SIGNALS:
    // Saving the refresh token of the session in memory failed: the session goes on working and the
    // save is tried again by itself. Told at every failed save of a new session and of a retry.
    void sessionUnsaved();
    // The refresh token of the session in memory, unsaved after a failed save, is saved now.
    void sessionSaved();

private:
    class Wakeups;
    class RefreshFlight;
    class Turn;

    QCoro::Task<void> takeTurn();
    void releaseTurn();

    // The quit's part: a refresh in flight is awaited (the server may have spent the saved refresh token
    // already), then an unsaved refresh token of the session in memory is written once more. True when
    // nothing is left unsaved; a write that fails is logged.
    QCoro::Task<bool> saveBeforeQuit();
    // The event loop is ending (a quit by the user or by SIGTERM/SIGINT): waits here, bounded, for
    // saveBeforeQuit().
    void flushOnQuit();

    QCoro::Task<Session> awaitRefresh(std::shared_ptr<RefreshFlight> flight);
    QCoro::Task<void> runRefresh(std::shared_ptr<RefreshFlight> flight, QString refreshToken);
    QCoro::Task<Session> refresh(QString refreshToken, std::stop_token token);
    QCoro::Task<void> installApproved(Session session, std::stop_token token);
    // After a failed save the session stays in memory and its refresh token is saved again by itself,
    // 2, 4, 8, … then every 60 s, until it is saved, or a sign-out or a new session ends the need.
    void keepSaving();
    QCoro::Task<void> saveLater(std::stop_token token);
    // The outcome of saving `session`'s refresh token, under the turn: the need ends on success, the
    // saving goes on by itself on failure; either is told.
    void saved(const Session &session);
    void unsaved();
    bool savingLater() const;
    // Saves an unsaved refresh token of the session in memory now, under the turn.
    QCoro::Task<void> saveNow();
    // With the turn held: writes the session's refresh token, then records it saved or keeps saving it.
    QCoro::Task<void> save(Session session);

    // One JSON request of the sign-in: POST, no bearer token, 60 s; the decoded reply object.
    QCoro::Task<Json> post(QString path, Json body, std::stop_token token);

    double secondsLeft(const Session &session) const;
    QDateTime dateIn(double seconds) const;

    AppConfig m_config;
    QNetworkAccessManager *m_network;
    ReadSaved m_readSaved;
    WriteSaved m_writeSaved;
    OpenVerificationURL m_openVerificationURL;
    Clock &m_clock;

    std::optional<Session> m_current;
    bool m_needsPersistence = false;
    std::shared_ptr<RefreshFlight> m_refresh;
    quint64 m_sessionGeneration = 0;
    bool m_turnTaken = false;
    std::unique_ptr<Wakeups> m_turnFree;
    std::weak_ptr<LoopbackTicket> m_listener; // of the latest sign-in
    std::stop_source m_saving{std::nostopstate};
    bool m_toldUnsaved = false; // sessionUnsaved() was told and no sessionSaved() since
};
