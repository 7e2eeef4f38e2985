#pragma once

#include "app/PrivateChatsService.h"
#include "companions/BrowserBridge.h"
#include "companions/PrivateChatRecord.h"
#include "platform/Tasks.h"
#include "readers/OpenPage.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class Clock;

// The one owner of the account's private-conversation watchers: their records and occurrence history,
// kept as one document in protected storage; the local bridge that the browser companion talks to, the
// approval tickets it takes, and the readings it reports. Main thread only.
class PrivateChatCenter final : public PrivateChatsService
{
public:
    // What the centre uses of the world; empty members take the program's own.
    struct Dependencies
    {
        Clock *clock = nullptr;
        // One read or write of a key of the protected store, each under the store's lock.
        PrivateChatSavedState::Reader read;
        std::function<bool(const std::optional<QString> &value, const QString &key)> write;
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
    };

    PrivateChatCenter();
    explicit PrivateChatCenter(Dependencies dependencies);
    ~PrivateChatCenter() override;

    // ---- the app model's side ----
    void selectAccount(const std::optional<QString> &account) override;
    std::optional<QString> account() const override { return m_account; }
    void forgetAccount() override { m_account.reset(); }
    // Reads the selected account's document again.
    void reloadAccount();
    // The document counts as not loaded until the next load (saving refuses meanwhile).
    void suspendStorage() { m_storageReady = false; }
    std::optional<QString> storageError() const override { return m_storageError; }
    bool storageReady() const override { return m_storageReady; }
    QList<Record> records() const override;
    std::optional<PrivateChatRequest> parse(const QString &text, const QStringList &context) const override;
    void setOnActivationTest(ActivationTest callback) override { m_onActivationTest = std::move(callback); }
    void setOnAlert(AlertCallback callback) override { m_onAlert = std::move(callback); }
    void setOnChange(std::function<void()> callback) override { m_onChange = std::move(callback); }

    std::optional<QString> status(const QUuid &id) const override;
    void pause(const QUuid &id) override;
    void open(const QUuid &id) override;
    void remove(const QUuid &id) override;
    void setAlertDuration(const QUuid &id, qint64 milliseconds) override;
    void setSounds(const QUuid &id, const std::optional<QString> &soundKey, const QStringList &audioAssetIds) override;
    std::optional<QUuid> authorize(const PrivateChatRequest &request) override;
    bool saveConversation(const QList<Message> &messages, const QUuid &id) override;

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

    // The companion's requests, as the bridge hands them over.
    BrowserBridgeReply handle(const BrowserBridgeRequest &request);

    // Reports a grant, re-sends an open ticket, or issues a new one and tries to deliver it.
    void openBrowserCompanion(const QUuid &id);
    // Opens every undelivered, unexpired ticket in the browser while the companion is present.
    void deliverPendingRequests();
    // Copies the companion's folder from the resources into the data folder; the installed folder, or
    // the reason it could not be installed.
    std::variant<QString, QString> prepareCompanion();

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
    bool save();
    void setStatus(const QUuid &id, const QString &text);
    void changed();
    PrivateChatRecord *find(const QUuid &id);
    PrivateChatRecord *findByToken(const QString &token);
    void dropTicketsOf(const QUuid &id);
    BrowserBridgeReply ticketRoute(const QString &action, const QString &ticket, const BrowserBridgeRequest &request, bool &handled);
    BrowserBridgeReply reading(PrivateChatRecord &record, const QByteArray &body);
    double now() const;
    void startFreshness();
    void readNow();
    static QCoro::Task<void> freshness(PrivateChatCenter *center, std::weak_ptr<bool> alive, std::stop_token token);

    Clock &m_clock;
    Dependencies m_deps;
    QList<PrivateChatRecord> m_records;
    QList<PrivateChatEvent> m_history;
    QHash<QUuid, QString> m_statuses;
    ActivationTest m_onActivationTest;
    AlertCallback m_onAlert;
    std::function<void()> m_onChange;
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
    QSet<QUuid> m_nativeReads;
    TaskSlot m_freshness;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
