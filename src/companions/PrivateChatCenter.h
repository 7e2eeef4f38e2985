#pragma once

#include "companions/BrowserBridge.h"
#include "companions/PrivateChatRecord.h"
#include "companions/PrivateChatsService.h"
#include "platform/Tasks.h"
#include "readers/OpenPage.h"

#include <QCoroTask>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class Clock;
class QThreadPool;

// The one owner of the account's private-conversation watchers: their records and occurrence history,
// kept as one document in protected storage; the local bridge that the browser companion talks to, the
// approval tickets it takes, and the readings it reports. Main thread only; the protected store is read and
// written on a worker thread and awaited, and one change of the document runs at a time.
class PrivateChatCenter final : public PrivateChatsService
{
public:
    // What the centre uses of the world; empty members take the program's own.
    struct Dependencies
    {
        Clock *clock = nullptr;
        // One read or write of a key of the protected store, each under the store's lock. Both run on
        // `storageThread`, never on the main thread.
        PrivateChatSavedState::Reader read;
        std::function<bool(const std::optional<QString> &value, const QString &key)> write;
        // Absent takes the protected store's own worker (one thread, so reads and writes keep their order).
        QThreadPool *storageThread = nullptr;
        // The bridge; absent takes the one the resources describe (none when they describe none).
        std::unique_ptr<BrowserBridge> bridge;
        bool noBridge = false;
        // Asks whether the conversation may be read on this computer instead (the modal question).
        std::function<bool(const PrivateChatRequest &)> confirmObserveHere;
        // Opens the approval address in the browser; true when the desktop took it.
        std::function<bool(const QUrl &)> openAddress;
        // Where the companion's folder is copied from and to.
        QString companionSource;
        QString companionDestination;
        // Reads the conversation open at an address on this computer; blocking, run on a worker thread.
        // Absent: the accessibility reader.
        std::function<Reading(const QString &url)> readPage;
        // The browsers on screen that keep their pages to themselves, asked when a conversation page was
        // not found; blocking, run on a worker thread. Absent: BrowserExposure::hiddenBrowsers().
        std::function<QStringList()> hiddenBrowsers;
    };

    PrivateChatCenter();
    explicit PrivateChatCenter(Dependencies dependencies);
    ~PrivateChatCenter() override;

    // ---- the app model's side ----
    // Empties the centre and starts reading the account's document (see settled()).
    void selectAccount(const std::optional<QString> &account) override;
    std::optional<QString> account() const override { return m_account; }
    void forgetAccount() override { m_account.reset(); }
    // Reads the selected account's document again.
    void reloadAccount();
    // The document counts as not loaded until the next load (saving refuses meanwhile).
    void suspendStorage() override { m_storageReady = false; }
    QCoro::Task<void> loaded() override { return settled(); }
    // Returns once every read and change asked for before has ended, saved or not.
    QCoro::Task<void> settled();
    std::optional<QString> storageError() const override { return m_storageError; }
    bool storageReady() const override { return m_storageReady; }
    QList<Record> records() const override;
    std::optional<PrivateChatRequest> parse(const QString &text, const QStringList &context) const override;

    // These start the change and return; it is saved (or undone) once the changes before it have ended.
    std::optional<QString> status(const QUuid &id) const override;
    void pause(const QUuid &id) override;
    void open(const QUuid &id) override;
    void remove(const QUuid &id) override;
    void setAlertDuration(const QUuid &id, qint64 milliseconds) override;
    QCoro::Task<void> setSounds(QUuid id, std::optional<QString> soundKey, QStringList audioAssetIds) override;
    QCoro::Task<std::optional<QUuid>> authorize(PrivateChatRequest request) override;
    QCoro::Task<bool> saveConversation(QList<Message> messages, QUuid id) override;

    // ---- read by the tests and panes ----
    const QList<PrivateChatRecord> &storedRecords() const { return m_records; }
    const QList<PrivateChatEvent> &history() const { return m_history; }
    BrowserBridge *bridge() const { return m_bridge.get(); }
    bool bridgeReady() const { return m_ready; }
    // The companion reported its presence within the last 45 s.
    bool companionPresent() const;
    // The open approval tickets: ticket to (watcher, expiry in seconds since 1970).
    struct Ticket
    {
        QUuid record;
        double expiry = 0;
    };
    const QMap<QString, Ticket> &tickets() const { return m_tickets; }

    // The companion's requests, as the bridge hands them over; a change is answered once it is saved.
    // `waiting` tells whether the companion still waits for the reply: a change it will not hear of is
    // undone rather than kept.
    QCoro::Task<BrowserBridgeReply> handle(BrowserBridgeRequest request, std::function<bool()> waiting = {});

    // Reports a grant, re-sends an open ticket, or issues a new one and tries to deliver it.
    void openBrowserCompanion(const QUuid &id);
    // Opens every undelivered, unexpired ticket in the browser while the companion is present.
    void deliverPendingRequests();
    // Copies the companion's folder from the resources into the data folder, on a worker thread; the
    // installed folder, or the reason it could not be installed.
    QCoro::Task<std::variant<QString, QString>> prepareCompanion();

    // The address that opens an approval in the browser.
    QUrl approvalAddress(const QString &ticket) const;

    // ---- reading on this computer and the upkeep of the status lines ----
    // Reads, one after another, the conversation of every active watcher read on this computer, and
    // alerts new whole-word occurrences of its word.
    QCoro::Task<void> pollNativePages();
    // One pass of the upkeep that runs every 5 s: expires approval tickets, reads the conversations
    // on this computer, and says which watchers wait for the companion or its readings.
    QCoro::Task<void> freshnessCycle();
    // How many times the word occurs in the text as a whole word, letter case aside.
    static qint64 wordCount(const QString &text, const QString &word);

    static constexpr int maxRecords = 10;
    static constexpr int maxHistory = 100;
    static constexpr double ticketLifetime = 300;
    static constexpr double reissueGap = 10;
    static constexpr double presenceWindow = 45;
    static constexpr double freshnessPeriod = 5;

private:
    // Lets one change of the document run at a time, in the order asked, so that a change awaiting its
    // save is the only one that can undo what it changed.
    class Turns
    {
    public:
        // Held while a change runs; handing it on wakes the next change on the event loop.
        class Held
        {
        public:
            Held() = default;
            Held(Turns *turns, std::weak_ptr<bool> alive)
                : m_turns(turns)
                , m_alive(std::move(alive))
            {
            }
            Held(Held &&other) noexcept
                : m_turns(std::exchange(other.m_turns, nullptr))
                , m_alive(std::move(other.m_alive))
            {
            }
            Held &operator=(Held &&) = delete;
            ~Held()
            {
                if (m_turns && !m_alive.expired())
                    m_turns->release();
            }

        private:
            Turns *m_turns = nullptr;
            std::weak_ptr<bool> m_alive;
        };
        // Waits for the turn (kept trivial: what a co_await hands back stays a plain value). The change
        // then holds it in a `Held` of its own.
        struct Awaiter
        {
            Turns *turns;
            bool await_ready() noexcept
            {
                if (turns->m_busy)
                    return false;
                turns->m_busy = true;
                return true;
            }
            void await_suspend(std::coroutine_handle<> waiting) { turns->m_waiting.push_back(waiting); }
            void await_resume() noexcept {}
        };
        Awaiter take() { return Awaiter{this}; }

    private:
        void release();
        bool m_busy = false;
        std::deque<std::coroutine_handle<>> m_waiting;
        // Wakes the next change; destroyed with the centre, so a change queued behind it never wakes.
        QObject m_context;
    };

    // Saves the document on the storage thread: true when stored, false when refused (the failure is
    // shown), none when the centre went away or another account was selected meanwhile.
    QCoro::Task<std::optional<bool>> save();
    QCoro::Task<void> load(std::optional<QString> account, quint64 generation);
    QCoro::Task<void> openTask(QUuid id);
    QCoro::Task<void> openHeld(QUuid id);
    QCoro::Task<void> observeHere(QUuid id, quint64 generation);
    QCoro::Task<void> pauseTask(QUuid id);
    QCoro::Task<void> removeTask(QUuid id);
    QCoro::Task<void> setAlertDurationTask(QUuid id, qint64 milliseconds);
    QCoro::Task<BrowserBridgeReply> handleHeld(BrowserBridgeRequest request, std::function<bool()> waiting);
    QCoro::Task<BrowserBridgeReply> authorizeTicket(QUuid id, QByteArray body, std::function<bool()> waiting);
    QCoro::Task<BrowserBridgeReply> reading(QUuid id, QByteArray body, std::function<bool()> waiting);
    void setStatus(const QUuid &id, const QString &text);
    PrivateChatRecord *find(const QUuid &id);
    PrivateChatRecord *findByToken(const QString &token);
    void dropTicketsOf(const QUuid &id);
    double now() const;
    void startFreshness();
    void readNow();
    static QCoro::Task<void> freshness(PrivateChatCenter *center, std::weak_ptr<bool> alive, std::stop_token token);

    Clock &m_clock;
    Dependencies m_deps;
    QList<PrivateChatRecord> m_records;
    QList<PrivateChatEvent> m_history;
    QHash<QUuid, QString> m_statuses;
    std::optional<QString> m_storageError;
    bool m_storageReady = false;
    std::optional<QString> m_account;
    std::unique_ptr<BrowserBridge> m_bridge;
    bool m_ready = false;
    std::optional<double> m_lastCompanionContact;
    QSet<QString> m_deliveredTickets;
    QMap<QString, Ticket> m_tickets;
    QHash<QUuid, double> m_lastReading;
    QHash<QUuid, double> m_lastOpened;
    QThreadPool *m_storageThread = nullptr;
    // Bumped by every selection of an account: a change begun for an earlier one is void.
    quint64 m_generation = 0;
    QSet<QUuid> m_nativeReads;
    TaskSlot m_freshness;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    Turns m_turns;
};
