#include "companions/PrivateChatCenter.h"

#include "account/Keychain.h"
#include "platform/AccessibilityStep.h"
#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Tasks.h"
#include "platform/Text.h"
#include "platform/Workspace.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <openssl/crypto.h>

#include <cmath>

namespace {

// Compares a secret with a candidate without letting the time taken tell how much of it matched.
bool sameSecret(const QString &secret, const QString &candidate)
{
    const QByteArray a = secret.toUtf8();
    const QByteArray b = candidate.toUtf8();
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), std::size_t(a.size())) == 0;
}

QString newUpperUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// A companion's grant: two fresh UUIDs, 72 characters.
QString newToken()
{
    return newUpperUuid() + newUpperUuid();
}

bool copyFolder(const QString &from, const QString &to)
{
    QDir source(from);
    if (!QDir().mkpath(to))
        return false;
    const QFileInfoList entries = source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir() && !entry.isSymLink()) {
            if (!copyFolder(entry.filePath(), target))
                return false;
        } else if (entry.isFile() && !QFile::copy(entry.filePath(), target)) {
            return false;
        }
    }
    return true;
}

PrivateChatSavedState::Read fromStore(const ProtectedKeychainStore::ReadResult &result)
{
    PrivateChatSavedState::Read read;
    if (result.isValue()) {
        read.kind = PrivateChatSavedState::Read::Kind::value;
        read.text = result.text();
    } else if (result.isMissing()) {
        read.kind = PrivateChatSavedState::Read::Kind::missing;
    } else {
        read.kind = PrivateChatSavedState::Read::Kind::unavailable;
    }
    return read;
}

bool askObserveHere(const PrivateChatRequest &request)
{
    QMessageBox box;
    box.setTextFormat(Qt::PlainText);
    box.setText(QCoreApplication::translate("PrivateChatCenter", "Observe this conversation on this computer?"));
    const QString word = QStringLiteral("\u201C") + request.word + QStringLiteral("\u201D");
    box.setInformativeText(QCoreApplication::translate(
        "PrivateChatCenter",
        "Tollbeck will read displayed conversation text, including your messages, for %1. No second login or extension. Keep "
        "the conversation selected in its browser window and this computer awake. Hidden or unloaded content cannot be "
        "checked. Desktop accessibility must be turned on.")
                               .arg(word));
    QPushButton *authorize = box.addButton(QCoreApplication::translate("PrivateChatCenter",
                                                                       "Authorize observation"), QMessageBox::AcceptRole);
    box.addButton(QCoreApplication::translate("PrivateChatCenter", "Cancel"), QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == authorize;
}

QCoro::Task<void> answerWith(QCoro::Task<BrowserBridgeReply> reply, BrowserBridge::Answer answer)
{
    const BrowserBridgeReply answered = co_await std::move(reply);
    answer(answered);
}

// Logs why the companion's folder could not be installed; the centre works without it.
QCoro::Task<void> installCompanion(QCoro::Task<std::variant<QString, QString>> installing)
{
    const std::variant<QString, QString> installed = co_await std::move(installing);
    if (installed.index() == 1)
        HKW_WARN("companion") << "the browser companion's folder was not installed:" << std::get<1>(installed);
}

// Copies the folder `source` to `destination` through a staging folder beside it, keeping the installed
// folder until the new one is in place.
std::variant<QString, QString> copyCompanion(const QString &source, const QString &destination)
{
    using Result = std::variant<QString, QString>;
    if (!QFileInfo::exists(source + QStringLiteral("/manifest.json")))
        return Result(std::in_place_index<1>, QStringLiteral("the companion's folder is missing from the resources"));
    const QString root = QFileInfo(destination).absolutePath();
    if (!Paths::ensurePrivateDir(root))
        return Result(std::in_place_index<1>, QStringLiteral("the data folder cannot be made"));
    const QString staging = root + QStringLiteral("/.companion-") + newUpperUuid();
    const QString backup = root + QStringLiteral("/.companion-previous-") + newUpperUuid();
    if (!copyFolder(source, staging)) {
        QDir(staging).removeRecursively();
        return Result(std::in_place_index<1>, QStringLiteral("the companion's folder could not be copied"));
    }
    const bool hadPrevious = QFileInfo::exists(destination);
    if (hadPrevious && !QDir().rename(destination, backup)) {
        QDir(staging).removeRecursively();
        return Result(std::in_place_index<1>, QStringLiteral("the installed companion could not be moved aside"));
    }
    if (!QDir().rename(staging, destination)) {
        if (hadPrevious)
            QDir().rename(backup, destination);
        QDir(staging).removeRecursively();
        return Result(std::in_place_index<1>, QStringLiteral("the companion could not be put in place"));
    }
    QDir(backup).removeRecursively();
    return Result(std::in_place_index<0>, destination);
}

QString companionUnavailable()
{
    return QCoreApplication::translate("PrivateChatCenter", "Browser connection could not start. Restart Tollbeck and try again.");
}

} // namespace

PrivateChatCenter::PrivateChatCenter()
    : PrivateChatCenter(Dependencies{})
{
}

PrivateChatCenter::PrivateChatCenter(Dependencies dependencies)
    : m_clock(dependencies.clock ? *dependencies.clock : Clock::system())
    , m_deps(std::move(dependencies))
{
    if (!m_deps.read) {
        m_deps.read = [](const QString &key) {
            Keychain::LockedStore &shared = Keychain::storage();
            std::lock_guard lock(shared.lock);
            return fromStore(shared.store.read(key));
        };
    }
    if (!m_deps.write) {
        m_deps.write = [](const std::optional<QString> &value, const QString &key) {
            Keychain::LockedStore &shared = Keychain::storage();
            std::lock_guard lock(shared.lock);
            return shared.store.set(value, key);
        };
    }
    if (!m_deps.confirmObserveHere)
        m_deps.confirmObserveHere = askObserveHere;
    if (!m_deps.openAddress)
        // The companion runs in a browser of the Chromium family: the approval opens in one.
        m_deps.openAddress = [](const QUrl &url) {
            return Workspace::openIn(url, Workspace::Origin::Program, AccessibilityStep::browserEntries());
        };
    if (m_deps.companionSource.isEmpty())
        m_deps.companionSource = Bundle::resource(QStringLiteral("BrowserCompanion"));
    if (m_deps.companionDestination.isEmpty())
        m_deps.companionDestination = Paths::dataDir() + QStringLiteral("/BrowserCompanion");
    m_storageThread = m_deps.storageThread ? m_deps.storageThread : &Keychain::worker();

    m_bridge = std::move(m_deps.bridge);
    if (!m_bridge && !m_deps.noBridge)
        m_bridge = BrowserBridge::fromResources();
    if (m_bridge) {
        const std::weak_ptr<bool> alive = m_alive;
        m_bridge->onReady = [this, alive](bool ready) {
            if (alive.expired())
                return;
            if (!ready)
                HKW_WARN("companion") << "the browser companion's bridge could not listen on port" << m_bridge->port();
            m_ready = ready;
        };
        m_bridge->onRequest = [this, alive](const BrowserBridgeRequest &request, BrowserBridge::Answer answer) {
            if (alive.expired())
                answer(BrowserBridgeReply::error(403, QStringLiteral("Not connected")));
            else
                detach(answerWith(handle(request, [answer] { return answer.waiting(); }), answer), "companion",
                       "answering the browser companion");
        };
        m_bridge->start();
    }
    detach(installCompanion(prepareCompanion()), "companion", "installing the browser companion");
    startFreshness();
}

PrivateChatCenter::~PrivateChatCenter()
{
    m_alive.reset();
    if (m_bridge) {
        m_bridge->onRequest = nullptr;
        m_bridge->onReady = nullptr;
    }
}

double PrivateChatCenter::now() const
{
    return m_clock.now();
}

void PrivateChatCenter::setStatus(const QUuid &id, const QString &text)
{
    m_statuses.insert(id, text);
    changed();
}

PrivateChatRecord *PrivateChatCenter::find(const QUuid &id)
{
    for (PrivateChatRecord &record : m_records) {
        if (record.id == id)
            return &record;
    }
    return nullptr;
}

PrivateChatRecord *PrivateChatCenter::findByToken(const QString &token)
{
    PrivateChatRecord *found = nullptr;
    for (PrivateChatRecord &record : m_records) {
        if (!found && record.active && record.browserToken && sameSecret(*record.browserToken, token))
            found = &record;
    }
    return found;
}

bool PrivateChatCenter::companionPresent() const
{
    return m_lastCompanionContact && now() - *m_lastCompanionContact < presenceWindow;
}

void PrivateChatCenter::dropTicketsOf(const QUuid &id)
{
    for (auto it = m_tickets.begin(); it != m_tickets.end();)
        it = it->record == id ? m_tickets.erase(it) : std::next(it);
}

std::optional<QString> PrivateChatCenter::status(const QUuid &id) const
{
    const auto it = m_statuses.constFind(id);
    if (it == m_statuses.cend())
        return std::nullopt;
    return *it;
}

QList<PrivateChatsService::Record> PrivateChatCenter::records() const
{
    QList<Record> out;
    for (const PrivateChatRecord &stored : m_records) {
        Record record;
        record.id = stored.id;
        record.request = stored.request;
        record.nativeObservation = stored.nativeObservation;
        record.active = stored.active;
        record.matches = int(std::min<qint64>(stored.matches, std::numeric_limits<int>::max()));
        if (stored.lastVerifiedAt)
            record.lastVerifiedAt = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(*stored.lastVerifiedAt * 1000)), Qt::UTC);
        if (stored.conversation) {
            QList<Message> messages;
            for (const PrivateChatMessage &m : *stored.conversation)
                messages.append(Message{m.fromPerson, m.text, m.exchangeId});
            record.conversation = messages;
        }
        out.append(record);
    }
    return out;
}

std::optional<PrivateChatRequest> PrivateChatCenter::parse(const QString &text, const QStringList &context) const
{
    return PrivateChatRequest::parse(text, context);
}

// ---- the account's document ----

void PrivateChatCenter::Turns::release()
{
    if (m_waiting.empty()) {
        m_busy = false;
        return;
    }
    const std::coroutine_handle<> next = m_waiting.front();
    m_waiting.pop_front();
    // Woken from the event loop, not from inside the change that ends here.
    QMetaObject::invokeMethod(&m_context, [next] { next.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<void> PrivateChatCenter::settled()
{
    co_await m_turns.take();
    const Turns::Held turn(&m_turns, m_alive);
}

void PrivateChatCenter::selectAccount(const std::optional<QString> &account)
{
    if (account == m_account)
        return;
    ++m_generation;
    m_records.clear();
    m_history.clear();
    m_statuses.clear();
    m_tickets.clear();
    m_deliveredTickets.clear();
    m_lastReading.clear();
    m_lastOpened.clear();
    m_account = account;
    m_storageError.reset();
    m_storageReady = false;
    changed();
    if (account)
        detach(load(account, m_generation), "companion", "loading the private conversations");
}

QCoro::Task<void> PrivateChatCenter::load(std::optional<QString> account, quint64 generation)
{
    const std::weak_ptr<bool> alive = m_alive;
    co_await m_turns.take();
    const Turns::Held turn(&m_turns, m_alive);
    if (alive.expired() || generation != m_generation || !account)
        co_return;
    const PrivateChatSavedState::Reader read = m_deps.read;
    // The future is named: GCC 12 destroys a lambda made inside a co_await expression twice.
    auto reading = QtConcurrent::run(m_storageThread, [read, account] { return PrivateChatSavedState::load(*account, read); });
    const auto loaded = co_await reading;
    if (alive.expired() || generation != m_generation)
        co_return;
    if (const auto *error = std::get_if<PrivateChatSavedState::LoadError>(&loaded)) {
        m_storageError = *error == PrivateChatSavedState::LoadError::unavailable
                             ? QCoreApplication::translate("PrivateChatCenter", "Allow access to saved listeners to continue.")
                             : QCoreApplication::translate("PrivateChatCenter",
                                                           "Saved listeners could not be read. Your saved data has been preserved.");
        changed();
        co_return;
    }
    const auto &result = std::get<PrivateChatSavedState::Loaded>(loaded);
    for (const PrivateChatRecord &record : result.state.records) {
        if (m_records.size() < maxRecords && record.request.isSupported())
            m_records.append(record);
    }
    m_history = result.state.history.first(std::min<qsizetype>(maxHistory, result.state.history.size()));
    m_storageReady = true;
    for (PrivateChatRecord &record : m_records) {
        if (!record.browserToken && record.nativeObservation != true)
            record.active = false;
        m_statuses.insert(record.id, record.active ? QCoreApplication::translate("PrivateChatCenter", "Waiting for browser readings…")
                                                   : QCoreApplication::translate("PrivateChatCenter", "Needs browser authorization"));
    }
    changed();
    if (result.migrated && (!m_records.isEmpty() || !m_history.isEmpty()))
        co_await save();
}

void PrivateChatCenter::reloadAccount()
{
    const std::optional<QString> held = m_account;
    m_account.reset();
    selectAccount(held);
}

QCoro::Task<std::optional<bool>> PrivateChatCenter::save()
{
    if (!m_storageReady || !m_account)
        co_return false;
    QString text;
    try {
        text = QString::fromUtf8(json::dump(toJson(PrivateChatSavedState{m_records, m_history})));
    } catch (const std::exception &) {
        co_return false;
    }
    const std::weak_ptr<bool> alive = m_alive;
    const quint64 generation = m_generation;
    const auto write = m_deps.write;
    const QString key = PrivateChatSavedState::key(*m_account);
    auto writing = QtConcurrent::run(m_storageThread, [write, text, key] { return write(text, key); });
    const bool stored = co_await writing;
    if (alive.expired() || generation != m_generation)
        co_return std::nullopt;
    if (stored)
        co_return true;
    m_storageError = QCoreApplication::translate("PrivateChatCenter", "Could not save listeners. Allow access to saved data to continue.");
    for (const PrivateChatRecord &record : std::as_const(m_records))
        m_statuses.insert(record.id, QCoreApplication::translate("PrivateChatCenter", "Could not save state. Check the keyring access."));
    changed();
    co_return false;
}

// ---- operations of the watcher list and the conversation ----
// Each takes the turn first, so the state it checks and changes is the one its save writes; after the
// save it gives up when the account changed meanwhile (that account's lists are gone).

QCoro::Task<std::optional<QUuid>> PrivateChatCenter::authorize(PrivateChatRequest request)
{
    const quint64 generation = m_generation;
    co_await m_turns.take();
    const Turns::Held turn(&m_turns, m_alive);
    if (generation != m_generation || !m_account || !m_storageReady || m_storageError || !request.isSupported())
        co_return std::nullopt;
    std::optional<QUuid> same;
    for (const PrivateChatRecord &record : std::as_const(m_records)) {
        if (!same && record.request == request)
            same = record.id;
    }
    if (same) {
        co_await openHeld(*same);
        co_return same;
    }
    if (m_records.size() >= maxRecords)
        co_return std::nullopt;
    PrivateChatRecord record;
    record.id = QUuid::createUuid();
    record.request = request;
    m_records.append(record);
    const std::optional<bool> saved = co_await save();
    if (!saved)
        co_return std::nullopt;
    if (!*saved) {
        m_records.removeLast();
        changed();
        co_return std::nullopt;
    }
    changed();
    const QUuid id = record.id;
    co_await openHeld(id);
    co_return id;
}

void PrivateChatCenter::open(const QUuid &id)
{
    detach(openTask(id), "companion", "opening a private conversation watcher");
}

QCoro::Task<void> PrivateChatCenter::openTask(QUuid id)
{
    const quint64 generation = m_generation;
    co_await m_turns.take();
    const Turns::Held turn(&m_turns, m_alive);
    if (generation == m_generation)
        co_await openHeld(id);
}

QCoro::Task<void> PrivateChatCenter::openHeld(QUuid id)
{
    if (!m_storageReady || m_storageError || !find(id))
        co_return;
    const PrivateChatRecord &record = *find(id);
    const bool native = record.nativeObservation == true;
    if (!record.browserToken && !native && companionPresent()) {
        openBrowserCompanion(id);
        co_return;
    }
    if (native) {
        if (!record.active) {
            find(id)->active = true;
            const std::optional<bool> saved = co_await save();
            if (!saved)
                co_return;
            if (!*saved)
                find(id)->active = false;
            changed();
        }
        Q_EMIT pageReadingNeeded();
        readNow();
        co_return;
    }
    if (record.browserToken) {
        openBrowserCompanion(id);
        co_return;
    }
    // A bridge that could not listen (its port is taken) leaves only the reading on this computer; the
    // watcher's row says why the companion is not offered.
    if (!m_bridge || !m_ready)
        setStatus(id, companionUnavailable());
    // The question runs an event loop of its own, so it is asked once this change has given up its turn:
    // the companion's requests and the other changes go on while it is open.
    const std::weak_ptr<bool> alive = m_alive;
    const quint64 generation = m_generation;
    QTimer::singleShot(0, [this, alive, id, generation] {
        if (!alive.expired())
            detach(observeHere(id, generation), "companion", "asking to read a conversation on this computer");
    });
}

QCoro::Task<void> PrivateChatCenter::observeHere(QUuid id, quint64 generation)
{
    const std::weak_ptr<bool> alive = m_alive;
    if (generation != m_generation || !find(id))
        co_return;
    const PrivateChatRequest asked = find(id)->request;
    const bool confirmed = m_deps.confirmObserveHere(asked);
    // The centre may be gone, or on another account, when the question ends.
    if (!confirmed || alive.expired() || generation != m_generation)
        co_return;
    co_await m_turns.take();
    const Turns::Held turn(&m_turns, m_alive);
    PrivateChatRecord *current = find(id);
    // Approved in the browser, or removed, while the question was open: the answer no longer applies.
    if (alive.expired() || generation != m_generation || !current || current->browserToken || current->nativeObservation == true)
        co_return;
    const PrivateChatRecord previous = *current;
    current->nativeObservation = true;
    current->active = true;
    current->counts.clear();
    const std::optional<bool> saved = co_await save();
    if (!saved)
        co_return;
    if (!*saved) {
        if (PrivateChatRecord *restored = find(id))
            *restored = previous;
        changed();
        co_return;
    }
    setStatus(id, QCoreApplication::translate("PrivateChatCenter", "Waiting for accessibility permission"));
    Q_EMIT pageReadingNeeded();
    readNow();
}

void PrivateChatCenter::pause(const QUuid &id)
{
    detach(pauseTask(id), "companion", "pausing a private conversation watcher");
}

QCoro::Task<void> PrivateChatCenter::pauseTask(QUuid id)
{
    const quint64 generation = m_generation;
    co_await m_turns.take();
    const Turns::Held turn(&m_turns, m_alive);
    PrivateChatRecord *record = find(id);
    if (generation != m_generation || !record)
        co_return;
    const PrivateChatRecord previous = *record;
    record->active = false;
    record->browserToken.reset();
    const std::optional<bool> saved = co_await save();
    if (!saved)
        co_return;
    if (*saved) {
        dropTicketsOf(id);
        setStatus(id, QCoreApplication::translate("PrivateChatCenter", "Paused"));
        co_return;
    }
    *find(id) = previous;
    setStatus(id, QCoreApplication::translate("PrivateChatCenter", "Could not save pause. Close the observed tab to stop readings."));
}

void PrivateChatCenter::remove(const QUuid &id)
{
    detach(removeTask(id), "companion", "removing a private conversation watcher");
}

QCoro::Task<void> PrivateChatCenter::removeTask(QUuid id)
{
    const quint64 generation = m_generation;
    co_await m_turns.take();
    const Turns::Held turn(&m_turns, m_alive);
    if (generation != m_generation)
        co_return;
    const QList<PrivateChatRecord> previous = m_records;
    m_records.removeIf([id](const PrivateChatRecord &r) { return r.id == id; });
    const std::optional<bool> saved = co_await save();
    if (!saved)
        co_return;
    if (*saved) {
        dropTicketsOf(id);
        m_statuses.remove(id);
        m_lastReading.remove(id);
        m_lastOpened.remove(id);
        changed();
        co_return;
    }
    m_records = previous;
    setStatus(id, QCoreApplication::translate("PrivateChatCenter", "Could not save removal. Close the observed tab to stop readings."));
}

QCoro::Task<void> PrivateChatCenter::setSounds(QUuid id, std::optional<QString> soundKey, QStringList audioAssetIds)
{
    const quint64 generation = m_generation;
    co_await m_turns.take();
    const Turns::Held turn(&m_turns, m_alive);
    if (generation != m_generation || !m_storageReady || m_storageError || !find(id))
        co_return;
    const PrivateChatRequest previous = find(id)->request;
    find(id)->request.soundKey = soundKey;
    find(id)->request.audioAssetIds = audioAssetIds;
    const std::optional<bool> saved = co_await save();
    if (!saved)
        co_return;
    if (!*saved)
        find(id)->request = previous;
    changed();
}

void PrivateChatCenter::setAlertDuration(const QUuid &id, qint64 milliseconds)
{
    detach(setAlertDurationTask(id, milliseconds), "companion", "changing a private conversation watcher");
}

QCoro::Task<void> PrivateChatCenter::setAlertDurationTask(QUuid id, qint64 milliseconds)
{
    const quint64 generation = m_generation;
    co_await m_turns.take();
    const Turns::Held turn(&m_turns, m_alive);
    if (generation != m_generation || !m_storageReady || m_storageError || milliseconds < 0 || milliseconds > 600000 || !find(id))
        co_return;
    const std::optional<qint64> previous = find(id)->request.durationMs;
    find(id)->request.durationMs = milliseconds;
    const std::optional<bool> saved = co_await save();
    if (!saved)
        co_return;
    if (!*saved)
        find(id)->request.durationMs = previous;
    changed();
}

QCoro::Task<bool> PrivateChatCenter::saveConversation(QList<Message> messages, QUuid id)
{
    const quint64 generation = m_generation;
    co_await m_turns.take();
    const Turns::Held turn(&m_turns, m_alive);
    PrivateChatRecord *record = find(id);
    if (generation != m_generation || !record)
        co_return false;
    const auto previous = record->conversation;
    QList<PrivateChatMessage> conversation;
    for (const Message &m : std::as_const(messages))
        conversation.append(PrivateChatMessage{m.fromPerson, m.text, m.exchangeId});
    record->conversation = conversation;
    const std::optional<bool> saved = co_await save();
    if (!saved)
        co_return false;
    if (!*saved)
        find(id)->conversation = previous;
    changed();
    co_return *saved;
}

// ---- approval and delivery ----

QUrl PrivateChatCenter::approvalAddress(const QString &ticket) const
{
    if (!m_bridge)
        return {};
    return QUrl(QStringLiteral("http://localhost:%1/connect#").arg(m_bridge->port()) + ticket);
}

void PrivateChatCenter::openBrowserCompanion(const QUuid &id)
{
    PrivateChatRecord *record = find(id);
    if (!record || !m_bridge || !m_ready) {
        setStatus(id, companionUnavailable());
        return;
    }
    if (record->active && record->browserToken) {
        setStatus(id, record->browserBackground == true
                          ? QCoreApplication::translate("PrivateChatCenter",
                                                        "Background access saved. Keep the browser and Tollbeck running.")
                          : QCoreApplication::translate("PrivateChatCenter",
                                                        "Already authorized. Keep the approved conversation open in your browser."));
        return;
    }
    const double t = now();
    for (auto it = m_tickets.cbegin(); it != m_tickets.cend(); ++it) {
        if (it->record != id || it->expiry <= t)
            continue;
        if (m_deliveredTickets.contains(it.key())) {
            setStatus(id, QCoreApplication::translate("PrivateChatCenter", "Approval is already open in your browser."));
            return;
        }
        m_lastOpened.insert(id, t);
        setStatus(id, QCoreApplication::translate("PrivateChatCenter", "Checking browser connection…"));
        deliverPendingRequests();
        return;
    }
    if (m_lastOpened.contains(id) && t - m_lastOpened.value(id) <= reissueGap)
        return;
    for (auto it = m_tickets.begin(); it != m_tickets.end();)
        it = it->expiry <= t || it->record == id ? m_tickets.erase(it) : std::next(it);
    m_tickets.insert(QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(), Ticket{id, t + ticketLifetime});
    m_lastOpened.insert(id, t);
    setStatus(id, QCoreApplication::translate("PrivateChatCenter", "Checking browser connection…"));
    deliverPendingRequests();
}

void PrivateChatCenter::deliverPendingRequests()
{
    if (!companionPresent() || !m_bridge)
        return;
    const double t = now();
    // A copy: opening an address never changes the tickets, but a status change may reach observers.
    const QMap<QString, Ticket> tickets = m_tickets;
    for (auto it = tickets.cbegin(); it != tickets.cend(); ++it) {
        if (it->expiry <= t || m_deliveredTickets.contains(it.key()))
            continue;
        const QUrl address = approvalAddress(it.key());
        if (!address.isValid())
            continue;
        m_deliveredTickets.insert(it.key());
        if (m_deps.openAddress(address)) {
            setStatus(it->record, QCoreApplication::translate("PrivateChatCenter", "Waiting for your approval in the browser"));
        } else {
            m_deliveredTickets.remove(it.key());
            setStatus(it->record, QCoreApplication::translate("PrivateChatCenter",
                                                              "Could not open browser approval. Try connecting again."));
        }
    }
}

QCoro::Task<std::variant<QString, QString>> PrivateChatCenter::prepareCompanion()
{
    const QString source = m_deps.companionSource;
    const QString destination = m_deps.companionDestination;
    auto copying = QtConcurrent::run(QThreadPool::globalInstance(), [source, destination] { return copyCompanion(source, destination); });
    const std::variant<QString, QString> installed = co_await copying;
    co_return installed;
}

// ---- the companion's routes ----

QCoro::Task<BrowserBridgeReply> PrivateChatCenter::handle(BrowserBridgeRequest request, std::function<bool()> waiting)
{
    if (!waiting)
        waiting = [] { return true; };
    if (request.path == QLatin1String("/presence") && request.method == QLatin1String("POST")) {
        m_lastCompanionContact = now();
        deliverPendingRequests();
        co_return BrowserBridgeReply::ok();
    }
    // The other routes read or change the document: they wait for the changes before them.
    const quint64 generation = m_generation;
    co_await m_turns.take();
    const Turns::Held turn(&m_turns, m_alive);
    if (generation != m_generation)
        co_return BrowserBridgeReply::error(503, QStringLiteral("Waiting for saved account access"));
    // The companion was already answered (its deadline passed while the changes before it ran).
    if (!waiting())
        co_return BrowserBridgeReply::error(503, QStringLiteral("Tollbeck is busy. Try again."));
    co_return co_await handleHeld(std::move(request), std::move(waiting));
}

QCoro::Task<BrowserBridgeReply> PrivateChatCenter::handleHeld(BrowserBridgeRequest request, std::function<bool()> waiting)
{
    if (!m_account || !m_storageReady || m_storageError)
        co_return BrowserBridgeReply::error(503, QStringLiteral("Waiting for saved account access"));
    const QStringList pieces = request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const BrowserBridgeReply notFound = BrowserBridgeReply::error(404, QStringLiteral("Not found"));
    if (pieces.size() != 2)
        co_return notFound;
    const QString action = pieces.at(0);
    const QString identifier = pieces.at(1);
    const bool get = request.method == QLatin1String("GET");
    const bool post = request.method == QLatin1String("POST");

    const bool ticketAction = action == QLatin1String("request") || action == QLatin1String("authorize") || action == QLatin1String("cancel");
    // A ticket is looked up whatever the method: one not given, or no longer valid, is expired; a valid
    // one used with the wrong method is left as it was and finds no route.
    if (ticketAction) {
        std::optional<Ticket> found;
        QString key;
        for (auto it = m_tickets.cbegin(); it != m_tickets.cend(); ++it) {
            if (sameSecret(it.key(), identifier)) {
                found = *it;
                key = it.key();
            }
        }
        if (!found || found->expiry <= now() || !find(found->record))
            co_return BrowserBridgeReply::error(403, QStringLiteral("Authorization expired. Return to Tollbeck."));
        const QUuid id = found->record;
        const bool rightMethod = action == QLatin1String("request") ? get : post;
        if (!rightMethod)
            co_return notFound;
        if (action == QLatin1String("cancel")) {
            m_tickets.remove(key);
            m_lastOpened.remove(id);
            setStatus(id, QCoreApplication::translate("PrivateChatCenter", "Connection cancelled"));
            co_return BrowserBridgeReply::ok();
        }
        if (action == QLatin1String("request")) {
            const PrivateChatRequest &watched = find(id)->request;
            co_return BrowserBridgeReply::json(200, Json{{"url", watched.url.toStdString()},
                                                         {"word", watched.word.toStdString()},
                                                         {"color", watched.color.toStdString()},
                                                         {"background", true}});
        }
        co_return co_await authorizeTicket(id, request.body, std::move(waiting));
    }
    if (action == QLatin1String("bindings") && get) {
        const PrivateChatRecord *record = findByToken(identifier);
        if (!record)
            co_return BrowserBridgeReply::error(403, QStringLiteral("Authorization revoked"));
        co_return BrowserBridgeReply::json(200, Json{{"background", record->browserBackground == true}});
    }
    if (action == QLatin1String("readings") && post) {
        const PrivateChatRecord *record = findByToken(identifier);
        if (!record)
            co_return BrowserBridgeReply::error(403, QStringLiteral("Authorization revoked"));
        co_return co_await reading(record->id, request.body, std::move(waiting));
    }
    co_return notFound;
}

QCoro::Task<BrowserBridgeReply> PrivateChatCenter::authorizeTicket(QUuid id, QByteArray body, std::function<bool()> waiting)
{
    const PrivateChatRecord previous = *find(id);
    const QString token = newToken();
    bool background = false;
    try {
        const Json parsed = json::parse(body);
        if (parsed.is_object() && parsed.contains("background") && parsed.at("background").is_boolean())
            background = parsed.at("background").get<bool>();
    } catch (const std::exception &) {
    }
    PrivateChatRecord &record = *find(id);
    record.browserBackground = background;
    if (!previous.browserBaselineEstablished)
        record.browserBaselineEstablished = previous.nativeObservation == true ? false : !previous.counts.isEmpty();
    record.nativeObservation = false;
    record.browserToken = token;
    record.active = true;
    const std::optional<bool> saved = co_await save();
    if (!saved || !*saved || !waiting()) {
        if (saved) {
            *find(id) = previous;
            // Saved after the companion was answered: it never got the token, so the approval is undone.
            if (*saved)
                co_await save();
            changed();
        }
        co_return BrowserBridgeReply::error(503, QStringLiteral("Could not save authorization"));
    }
    dropTicketsOf(id);
    setStatus(id, QCoreApplication::translate("PrivateChatCenter", "Authorized · waiting for first reading"));
    co_return BrowserBridgeReply::json(200, Json{{"token", token.toStdString()}});
}

QCoro::Task<BrowserBridgeReply> PrivateChatCenter::reading(QUuid id, QByteArray body, std::function<bool()> waiting)
{
    const BrowserBridgeReply invalidObservation = BrowserBridgeReply::error(400, QStringLiteral("Invalid observation"));
    const BrowserBridgeReply invalidCount = BrowserBridgeReply::error(400, QStringLiteral("Invalid count"));
    const PrivateChatRecord found = *find(id);
    Json j;
    try {
        j = json::parse(body);
    } catch (const std::exception &) {
        co_return invalidObservation;
    }
    if (!j.is_object())
        co_return invalidObservation;
    const auto url = j.find("url");
    if (url == j.end() || !url->is_string() || QString::fromStdString(url->get<std::string>()) != found.request.url)
        co_return invalidObservation;
    const auto counts = j.find("counts");
    if (counts == j.end() || !counts->is_array()
        || !std::all_of(counts->begin(), counts->end(), [](const Json &e) { return e.is_array(); })
        || counts->size() > std::size_t(PrivateChatRecord::maxCountKeys))
        co_return invalidObservation;
    const auto baseline = j.find("baseline");
    if (baseline == j.end() || !baseline->is_boolean())
        co_return invalidObservation;

    // Only the words this watcher asked for are counted; a reading may carry other words too.
    QMap<QString, qint64> reading;
    QSet<QString> seen;
    for (const Json &entry : *counts) {
        if (entry.size() != 2 || !entry.at(0).is_string() || !entry.at(1).is_number())
            co_return invalidCount;
        const QString word = QString::fromStdString(entry.at(0).get<std::string>());
        const qsizetype length = Text::length(word);
        const double count = entry.at(1).get<double>();
        if (length < 1 || length > 200 || !std::isfinite(count) || std::floor(count) != count || count < 0 || count > 1000000
            || seen.contains(word))
            co_return invalidCount;
        seen.insert(word);
        if (word == found.request.word)
            reading.insert(word, qint64(count));
    }

    m_lastReading.insert(id, now());
    if (reading.isEmpty()) {
        setStatus(id, QCoreApplication::translate("PrivateChatCenter", "Waiting for readable replies in the approved tab"));
        co_return BrowserBridgeReply::ok();
    }

    const PrivateChatRecord previous = found;
    const QList<PrivateChatEvent> previousHistory = m_history;
    const bool established = found.browserBaselineEstablished.value_or(!found.counts.isEmpty());
    PrivateChatRecord &record = *find(id);
    const qint64 fresh = record.observe(reading, !established);
    record.browserBaselineEstablished = true;
    if (fresh > 0) {
        m_history.prepend(PrivateChatEvent{QUuid::createUuid(), record.request.word, fresh, now()});
        if (m_history.size() > maxHistory)
            m_history.resize(maxHistory);
    }
    const bool unchanged = established && fresh < 1 && record.counts == previous.counts;
    if (!unchanged) {
        const std::optional<bool> saved = co_await save();
        if (!saved || !*saved || !waiting()) {
            if (saved) {
                *find(id) = previous;
                m_history = previousHistory;
                // Saved after the companion was answered: it sends the reading again, so it is undone.
                if (*saved)
                    co_await save();
                changed();
            }
            co_return BrowserBridgeReply::error(503, QStringLiteral("Could not save reading"));
        }
    }
    find(id)->lastVerifiedAt = now();
    setStatus(id, QCoreApplication::translate("PrivateChatCenter", "Observing in browser · checked just now"));
    const PrivateChatRequest watched = find(id)->request;
    if (!established)
        Q_EMIT activationTested(watched);
    if (fresh > 0)
        Q_EMIT alerted(watched, int(std::min<qint64>(fresh, std::numeric_limits<int>::max())));
    co_return BrowserBridgeReply::ok();
}
