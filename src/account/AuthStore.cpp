#include "account/AuthStore.h"

#include "account/DesktopSignIn.h"
#include "account/Keychain.h"
#include "account/ProtectedStorageError.h"
#include "api/ApiError.h"
#include "api/ServerErrorMessage.h"
#include "api/SurfaceIdentity.h"
#include "platform/Clock.h"
#include "platform/JsonFields.h"
#include "platform/Log.h"
#include "platform/Tasks.h"
#include "platform/Workspace.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <coroutine>
#include <vector>

// Coroutines of the main thread waiting for one moment. Each is resumed once, from the event loop; the
// waiters left when the list goes are resumed too, and find what they waited for gone.
class AuthStore::Wakeups
{
public:
    struct Awaiter
    {
        Wakeups *list;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { list->m_waiting.push_back(handle); }
        void await_resume() const noexcept {}
    };

    Wakeups() = default;
    Wakeups(const Wakeups &) = delete;
    Wakeups &operator=(const Wakeups &) = delete;
    ~Wakeups() { wakeAll(); }

    Awaiter wait() { return Awaiter{this}; }

    void wakeAll()
    {
        const std::vector<std::coroutine_handle<>> waiting = std::exchange(m_waiting, {});
        for (const std::coroutine_handle<> handle : waiting)
            QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }

private:
    std::vector<std::coroutine_handle<>> m_waiting;
};

// The one refresh in flight: every caller that needs a token meanwhile awaits it and receives the same
// session or the same error.
class AuthStore::RefreshFlight
{
public:
    explicit RefreshFlight(quint64 generation)
        : generation(generation)
    {
    }

    void succeed(const Session &fresh)
    {
        session = fresh;
        done = true;
        finished.wakeAll();
    }
    void fail(std::exception_ptr failure)
    {
        error = std::move(failure);
        done = true;
        finished.wakeAll();
    }

    const quint64 generation;
    std::stop_source stop;
    bool done = false;
    std::optional<Session> session;
    std::exception_ptr error;
    Wakeups finished;
};

// Holds the turn on session and storage for one scope.
class AuthStore::Turn
{
public:
    explicit Turn(AuthStore *store)
        : m_store(store)
    {
    }
    ~Turn()
    {
        if (m_store)
            m_store->releaseTurn();
    }
    Turn(const Turn &) = delete;
    Turn &operator=(const Turn &) = delete;

private:
    QPointer<AuthStore> m_store;
};

namespace {

std::exception_ptr cancelled()
{
    return std::make_exception_ptr(CancelledError());
}

// How long the quit waits for the session's refresh token to be saved.
constexpr int quitSaveMs = 5000;

QCoro::Task<void> endWaitWhenSaved(QCoro::Task<bool> saving, QPointer<QEventLoop> wait, std::shared_ptr<bool> done)
{
    co_await std::move(saving);
    *done = true;
    if (wait)
        wait->quit();
}


// The sign-in requests' bodies.
struct SessionRefresh
{
    QString refreshToken;
};

constexpr auto sessionRefreshFields = json::fields(json::field("refreshToken", &SessionRefresh::refreshToken));

struct PairingStart
{
    QString surfaceId;
};

constexpr auto pairingStartFields = json::fields(json::field("surfaceId", &PairingStart::surfaceId));

// Asks whether the pairing is approved, or redeems it with the browser's ticket.
struct PairingCheck
{
    QString deviceCode;
    std::optional<QString> ticket;
};

constexpr auto pairingCheckFields = json::fields(
    json::field("deviceCode", &PairingCheck::deviceCode),
    json::field("ticket", &PairingCheck::ticket));

} // namespace

AuthStore::AuthStore(AppConfig config, QNetworkAccessManager *network, ReadSaved readSaved, WriteSaved writeSaved,
                     OpenVerificationURL openVerificationURL, Clock *clock, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_network(network ? network : new QNetworkAccessManager(this))
    , m_readSaved(std::move(readSaved))
    , m_writeSaved(std::move(writeSaved))
    , m_openVerificationURL(std::move(openVerificationURL))
    , m_clock(clock ? *clock : Clock::system())
    , m_turnFree(std::make_unique<Wakeups>())
{
    if (!m_readSaved)
        m_readSaved = [](QString key) { return Keychain::read(std::move(key)); };
    if (!m_writeSaved)
        m_writeSaved = [](std::optional<QString> value, QString key) { return Keychain::set(std::move(value), std::move(key)); };
    if (!m_openVerificationURL) {
        m_openVerificationURL = [](const QUrl &url) {
            // The address came from the server; it was checked to be https or http on this computer.
            const bool https = url.scheme() == QLatin1String("https");
            Workspace::open(url, https ? Workspace::Origin::Outside : Workspace::Origin::Program);
        };
    }
    // A quit by the user or by SIGTERM/SIGINT (which quits the event loop) saves a renewed session first.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &AuthStore::flushOnQuit);
}

AuthStore::~AuthStore()
{
    if (m_saving.stop_possible())
        m_saving.request_stop();
    if (m_refresh) {
        m_refresh->stop.request_stop();
        m_refresh.reset();
    }
}

std::optional<QString> AuthStore::email() const
{
    return m_current ? m_current->email : std::nullopt;
}

double AuthStore::secondsLeft(const Session &session) const
{
    return double(session.expiresAt.toMSecsSinceEpoch()) / 1000.0 - m_clock.now();
}

QDateTime AuthStore::dateIn(double seconds) const
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround((m_clock.now() + seconds) * 1000.0)), Qt::UTC);
}

QCoro::Task<void> AuthStore::takeTurn()
{
    QPointer<AuthStore> self(this);
    while (self && self->m_turnTaken) {
        co_await m_turnFree->wait();
    }
    if (!self)
        throw CancelledError();
    m_turnTaken = true;
}

void AuthStore::releaseTurn()
{
    m_turnTaken = false;
    m_turnFree->wakeAll();
}

QCoro::Task<QString> AuthStore::accessToken()
{
    if (m_config.devUserSub)
        co_return QString(m_config.devAccessToken); // a copy: co_return moves from lvalues
    // A valid session whose refresh token is saved, or is being saved again after a failure: no turn
    // needed. The first save of a new session is awaited before its token goes out.
    if (m_current && (!m_needsPersistence || savingLater()) && secondsLeft(*m_current) > 60)
        co_return QString(m_current->accessToken);

    QPointer<AuthStore> self(this);
    std::shared_ptr<RefreshFlight> flight;
    {
        co_await takeTurn();
        Turn turn(this);
        if (m_current && secondsLeft(*m_current) > 60) {
            const Session session = *m_current;
            if (m_needsPersistence && !savingLater()) {
                auto saving = save(session);
                co_await saving;
            }
            // Unsaved, the session still works: the save goes on by itself.
            co_return QString(session.accessToken);
        }

        // The session expires within 60 s (or there is none): refresh it.
        const quint64 generation = m_sessionGeneration;
        QString refreshToken;
        if (m_current) {
            refreshToken = m_current->refreshToken;
        } else {
            const ProtectedKeychainStore::ReadResult saved = co_await m_readSaved(refreshKey);
            if (!self)
                throw CancelledError();
            if (saved.isMissing())
                throw ApiError::notSignedIn();
            if (!saved.isValue())
                throw ProtectedStorageError::of(saved);
            refreshToken = saved.text();
        }
        if (m_refresh) {
            flight = m_refresh;
        } else {
            // The refresh may end before detach() returns (a request refused on the spot).
            flight = std::make_shared<RefreshFlight>(generation);
            m_refresh = flight;
            detach(runRefresh(flight, refreshToken), "auth", "session refresh");
        }
    }
    const Session fresh = co_await awaitRefresh(flight);
    co_return QString(fresh.accessToken);
}

QCoro::Task<AuthStore::Session> AuthStore::awaitRefresh(std::shared_ptr<RefreshFlight> flight)
{
    if (!flight->done) {
        co_await flight->finished.wait();
    }
    if (flight->error)
        std::rethrow_exception(flight->error);
    // A copy: the result of a task is moved out to its awaiter, and every caller gets the session.
    Session session = *flight->session;
    co_return session;
}

QCoro::Task<void> AuthStore::runRefresh(std::shared_ptr<RefreshFlight> flight, QString refreshToken)
{
    QPointer<AuthStore> self(this);
    std::optional<Session> fresh;
    std::exception_ptr failure;
    try {
        fresh = co_await refresh(refreshToken, flight->stop.get_token());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        flight->fail(cancelled());
        co_return;
    }
    if (failure) {
        if (m_refresh == flight)
            m_refresh.reset();
        flight->fail(failure);
        co_return;
    }

    try {
        co_await takeTurn();
    } catch (...) {
        flight->fail(cancelled());
        co_return;
    }
    Turn turn(this);
    // Stopped, or a sign-out came in while the request ran: the new session is dropped unsaved.
    if (flight->stop.stop_requested() || m_sessionGeneration != flight->generation) {
        if (m_refresh == flight)
            m_refresh.reset();
        flight->fail(cancelled());
        co_return;
    }
    m_current = *fresh;
    m_needsPersistence = true;
    const bool written = co_await m_writeSaved(fresh->refreshToken, refreshKey);
    if (!self) {
        flight->fail(cancelled());
        co_return;
    }
    if (m_refresh == flight)
        m_refresh.reset();
    // Unsaved, the new session is handed out all the same: the old refresh token is spent, so this
    // session is the only one left, and its save goes on by itself.
    if (written)
        saved(*fresh);
    else
        unsaved();
    flight->succeed(*fresh);
}

QCoro::Task<AuthStore::Session> AuthStore::refresh(QString refreshToken, std::stop_token token)
{
    QPointer<AuthStore> self(this);
    const SessionRefresh refreshBody{refreshToken};
    const Json reply = co_await post(QStringLiteral("/v1/auth/desktop/refresh"), json::writeFields(refreshBody, sessionRefreshFields),
                                     token);
    if (!self)
        throw CancelledError();
    const RefreshReply decoded = json::decode<RefreshReply>(reply);
    Session session;
    session.accessToken = decoded.accessToken;
    session.refreshToken = decoded.refreshToken;
    session.expiresAt = dateIn(decoded.expiresInSeconds);
    session.email = decoded.email ? decoded.email : email();
    co_return session;
}

QCoro::Task<AuthStore::RestoreResult> AuthStore::restore()
{
    if (m_config.devUserSub)
        co_return RestoreResult::restored;
    QPointer<AuthStore> self(this);
    if (m_current) {
        auto saving = saveNow();
        co_await saving;
        if (!self)
            throw CancelledError();
        co_await accessToken();
        co_return RestoreResult::restored;
    }
    const ProtectedKeychainStore::ReadResult saved = co_await m_readSaved(refreshKey);
    if (!self)
        throw CancelledError();
    if (saved.isMissing())
        co_return RestoreResult::signedOut;
    if (!saved.isValue())
        throw ProtectedStorageError::of(saved);
    co_await accessToken();
    co_return RestoreResult::restored;
}

QCoro::Task<void> AuthStore::signOut()
{
    QPointer<AuthStore> self(this);
    co_await takeTurn();
    Turn turn(this);
    const bool deleted = co_await m_writeSaved(std::nullopt, refreshKey);
    if (!self)
        throw CancelledError();
    if (!deleted)
        throw ProtectedStorageError::unavailable();
    ++m_sessionGeneration;
    if (m_refresh) {
        m_refresh->stop.request_stop();
        m_refresh.reset();
    }
    m_current.reset();
    m_needsPersistence = false;
    m_toldUnsaved = false;
    if (m_saving.stop_possible())
        m_saving.request_stop();
    m_saving = std::stop_source(std::nostopstate);
}

QCoro::Task<void> AuthStore::saveNow()
{
    co_await takeTurn();
    Turn turn(this);
    if (!m_current || !m_needsPersistence)
        co_return;
    auto saving = save(*m_current);
    co_await saving;
}

QCoro::Task<void> AuthStore::save(Session session)
{
    QPointer<AuthStore> self(this);
    auto write = m_writeSaved(session.refreshToken, refreshKey);
    const bool written = co_await write;
    if (!self)
        throw CancelledError();
    if (written)
        saved(session);
    else
        unsaved();
}

bool AuthStore::savingLater() const
{
    return m_saving.stop_possible() && !m_saving.stop_requested();
}

void AuthStore::saved(const Session &session)
{
    if (m_current != session)
        return;
    m_needsPersistence = false;
    if (m_saving.stop_possible())
        m_saving.request_stop();
    m_saving = std::stop_source(std::nostopstate);
    if (std::exchange(m_toldUnsaved, false))
        Q_EMIT sessionSaved();
}

void AuthStore::unsaved()
{
    keepSaving();
    m_toldUnsaved = true;
    Q_EMIT sessionUnsaved();
}

void AuthStore::keepSaving()
{
    if (savingLater())
        return; // already trying
    m_saving = std::stop_source();
    detach(saveLater(m_saving.get_token()), "auth", "saving the refresh token again");
}

QCoro::Task<void> AuthStore::saveLater(std::stop_token token)
{
    QPointer<AuthStore> self(this);
    Clock &clock = m_clock;
    for (int attempt = 1;; ++attempt) {
        auto pause = clock.sleep(std::min(60.0, std::pow(2.0, attempt)), token);
        co_await pause;
        if (!self || token.stop_requested())
            co_return;
        try {
            auto turnTaken = takeTurn();
            co_await turnTaken;
        } catch (const CancelledError &) {
            co_return;
        }
        Turn turn(this);
        if (token.stop_requested())
            co_return;
        if (!m_current || !m_needsPersistence) {
            m_saving = std::stop_source(std::nostopstate);
            co_return;
        }
        const Session session = *m_current;
        auto write = m_writeSaved(session.refreshToken, refreshKey);
        const bool written = co_await write;
        if (!self || token.stop_requested())
            co_return;
        if (written) {
            saved(session);
            co_return;
        }
    }
}

QCoro::Task<bool> AuthStore::saveBeforeQuit()
{
    QPointer<AuthStore> self(this);
    // The refresh's request may have reached the server, which then spent the saved token: only the
    // session it answers with is left.
    if (const std::shared_ptr<RefreshFlight> flight = m_refresh) {
        try {
            co_await awaitRefresh(flight);
        } catch (const std::exception &) {
            // The session in memory stays as it was.
        }
        if (!self)
            co_return false;
    }
    co_await takeTurn();
    Turn turn(this);
    if (!m_current || !m_needsPersistence)
        co_return true;
    const Session session = *m_current;
    auto write = m_writeSaved(session.refreshToken, refreshKey);
    const bool written = co_await write;
    if (!self)
        co_return false;
    if (written) {
        saved(session);
        co_return true;
    }
    HKW_ERROR("auth") << "the renewed session could not be saved at quit; the next start asks to sign in again";
    co_return false;
}

void AuthStore::flushOnQuit()
{
    if (!m_refresh && !(m_current && m_needsPersistence))
        return;
    QEventLoop wait;
    const auto done = std::make_shared<bool>(false);
    detach(endWaitWhenSaved(saveBeforeQuit(), QPointer<QEventLoop>(&wait), done), "auth", "saving the session at quit");
    if (*done)
        return;
    QTimer::singleShot(quitSaveMs, &wait, &QEventLoop::quit);
    wait.exec();
    if (!*done)
        HKW_ERROR("auth") << "the renewed session was not saved within the quit's wait; the next start may ask to sign in again";
}

QCoro::Task<AuthStore::Pairing> AuthStore::beginPairing(std::stop_token token)
{
    QPointer<AuthStore> self(this);
    // A new sign-in replaces the one before: its listener stops now.
    if (const auto previous = m_listener.lock())
        previous->cancel();
    m_listener.reset();

    const PairingStart startBody{SurfaceIdentity::current()};
    const Json reply = co_await post(QStringLiteral("/v1/auth/desktop/start"), json::writeFields(startBody, pairingStartFields),
                                     token);
    if (!self)
        throw CancelledError();
    const DesktopStartReply start = json::decode<DesktopStartReply>(reply);
    const std::optional<QUrl> checked = DesktopSignIn::checkedApprovalAddress(start);
    if (!checked)
        throw ApiError::transport(QString::fromLatin1(DesktopSignIn::unusableLink));

    QUrl address = *checked;
    std::shared_ptr<LoopbackTicket> loopback;
    try {
        loopback = std::make_shared<LoopbackTicket>();
    } catch (const std::exception &error) {
        HKW_WARN("auth") << "sign-in goes on without the loopback listener:" << error.what();
    }
    if (loopback) {
        m_listener = loopback;
        const std::optional<quint16> port = co_await loopback->start();
        if (!self || token.stop_requested())
            throw CancelledError(); // the listener stops with the last reference to it
        if (port)
            address = DesktopSignIn::withListenerPort(address, *port);
    }
    m_openVerificationURL(address);

    Pairing pairing;
    pairing.code = start.pairingCode;
    pairing.deviceCode = start.deviceCode;
    pairing.verificationURL = address;
    pairing.interval = start.intervalSeconds;
    pairing.expiresAt = dateIn(start.expiresInSeconds);
    pairing.loopback = loopback;
    co_return pairing;
}

namespace {

// Stops a sign-in's listener when the wait for approval ends, whichever way it ends.
class ListenerStop
{
public:
    explicit ListenerStop(std::shared_ptr<LoopbackTicket> listener)
        : m_listener(std::move(listener))
    {
    }
    ~ListenerStop()
    {
        if (m_listener)
            m_listener->cancel();
    }
    ListenerStop(const ListenerStop &) = delete;
    ListenerStop &operator=(const ListenerStop &) = delete;

private:
    std::shared_ptr<LoopbackTicket> m_listener;
};

} // namespace

QCoro::Task<void> AuthStore::completePairing(Pairing pairing, std::stop_token token)
{
    QPointer<AuthStore> self(this);
    ListenerStop stopListener(pairing.loopback);
    LoopbackTicket *loopback = pairing.loopback.get();
    const double expiresAt = double(pairing.expiresAt.toMSecsSinceEpoch()) / 1000.0;

    for (;;) {
        if (!self)
            throw CancelledError();
        if (!(m_clock.now() < expiresAt))
            throw ApiError::transport(QString::fromLatin1(DesktopSignIn::expiredCode));

        // One interval in quarter seconds; a ticket from the browser ends the wait early.
        const int ticks = DesktopSignIn::ticksPerInterval(pairing.interval);
        for (int tick = 0; tick < ticks; ++tick) {
            if (loopback && loopback->hasTicket())
                break;
            Clock &clock = m_clock;
            const bool slept = co_await clock.sleep(0.25, token);
            if (!self || !slept || token.stop_requested())
                throw CancelledError();
        }

        // A ticket taken here is spent, whatever the answer.
        const std::optional<QString> ticket = loopback ? loopback->takeTicket() : std::nullopt;
        const PairingCheck checkBody{pairing.deviceCode, ticket};
        const Json body = json::writeFields(checkBody, pairingCheckFields);
        const QString path = ticket ? QStringLiteral("/v1/auth/desktop/redeem") : QStringLiteral("/v1/auth/desktop/poll");

        std::optional<Json> reply;
        double backOff = 0;
        try {
            reply = co_await post(path, body, token);
        } catch (const ApiError &error) {
            if (error.kind() != ApiError::Kind::http || (error.status() != 429 && error.status() != 503))
                throw;
            backOff = error.status() == 429 ? 60 : 5;
        }
        if (!self)
            throw CancelledError();
        if (!reply) {
            Clock &clock = m_clock;
            const bool slept = co_await clock.sleep(backOff, token);
            if (!self || !slept || token.stop_requested())
                throw CancelledError();
            continue;
        }

        const DesktopCheckReply check = json::decode<DesktopCheckReply>(*reply);
        const std::optional<PairingStatus> status = fromRaw<PairingStatus>(check.status);
        if (!status)
            throw ApiError::transport(QString::fromLatin1(DesktopSignIn::invalidStatus));
        switch (*status) {
        case PairingStatus::pending:
            continue;
        case PairingStatus::denied:
            throw ApiError::transport(QString::fromLatin1(DesktopSignIn::declined));
        case PairingStatus::expired:
            throw ApiError::transport(QString::fromLatin1(DesktopSignIn::expiredCode));
        case PairingStatus::approved:
            break;
        }
        if (!check.accessToken || !check.refreshToken)
            throw ApiError::transport(QString::fromLatin1(DesktopSignIn::incomplete));
        Session session;
        session.accessToken = *check.accessToken;
        session.refreshToken = *check.refreshToken;
        session.expiresAt = dateIn(check.expiresInSeconds.value_or(3600));
        session.email = check.email;
        co_await installApproved(session, token);
        co_return;
    }
}

QCoro::Task<void> AuthStore::installApproved(Session session, std::stop_token token)
{
    QPointer<AuthStore> self(this);
    co_await takeTurn();
    Turn turn(this);
    if (token.stop_requested())
        throw CancelledError();
    // A refresh of the session this one replaces must not install itself afterwards.
    if (m_refresh) {
        m_refresh->stop.request_stop();
        m_refresh.reset();
    }
    m_current = session;
    m_needsPersistence = true;
    const bool written = co_await m_writeSaved(session.refreshToken, refreshKey);
    if (!self)
        throw CancelledError();
    // Unsaved, the session stays installed and its save goes on by itself.
    if (!written) {
        unsaved();
        throw ProtectedStorageError::unavailable();
    }
    saved(session);
}

QUrl AuthStore::endpoint(const QUrl &base, const QString &path)
{
    QUrl url = base;
    QString basePath = base.path();
    if (!basePath.endsWith(QLatin1Char('/')))
        basePath += QLatin1Char('/');
    url.setPath(basePath + path.mid(1));
    return url;
}

QCoro::Task<Json> AuthStore::post(QString path, Json body, std::stop_token token)
{
    QPointer<AuthStore> self(this);
    // Refresh tokens and approval tickets never travel in the clear to another computer.
    if (const std::optional<QString> problem = m_config.baseURLProblem())
        throw ApiError::transport(*problem);

    QNetworkRequest request(endpoint(m_config.apiBaseURL, path));
    request.setTransferTimeout(60'000);
    request.setRawHeader("content-type", "application/json");
    // A redirect never carries the body (a refresh token, a ticket) to another origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (token.stop_requested())
        throw CancelledError();
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(m_network->post(request, json::dump(body)),
                                                                   [](QNetworkReply *r) { r->deleteLater(); });
    co_await awaitReply(reply.get(), token);
    if (!self || token.stop_requested())
        throw CancelledError();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        throw ApiError::network(tr("Could not reach the server. Check your connection and try again."));
    }
    const int code = status.toInt();
    const QByteArray bytes = reply->readAll();
    if (code < 200 || code > 299)
        throw ApiError::http(code, ServerErrorMessage::decode(bytes, code));
    co_return json::parse(bytes);
}

