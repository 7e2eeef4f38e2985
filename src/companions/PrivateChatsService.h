#pragma once

#include "api/PrivateChatRequest.h"

#include <QCoroTask>

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

// What the app model uses of the private-conversation watchers. Its signals come on the main thread.
class PrivateChatsService : public QObject
{
    Q_OBJECT
public:
    // One line kept with a watcher's conversation.
    struct Message
    {
        bool fromPerson = false;
        QString text;
        std::optional<QString> exchangeId;
        bool operator==(const Message &) const = default;
    };
    struct Record
    {
        QUuid id;
        PrivateChatRequest request;
        // Read on this computer through the accessibility interface (not the browser companion).
        std::optional<bool> nativeObservation;
        bool active = true;
        int matches = 0;
        std::optional<QDateTime> lastVerifiedAt;
        // The conversation kept with the watcher, when one was kept.
        std::optional<QList<Message>> conversation;

        bool operator==(const Record &) const = default;
    };

    virtual ~PrivateChatsService() = default;

    // Empties the centre and starts loading the account's saved state (nothing for none); the same
    // account again does nothing. A load failure shows in storageError() once loaded() returns.
    virtual void selectAccount(const std::optional<QString> &account) = 0;
    // Returns once the selected account's saved state has been read (or the read failed), and every
    // change asked for before has been saved or undone.
    virtual QCoro::Task<void> loaded() { co_return; }
    // While access to saved data is retried: the saved state counts as not loaded (nothing is saved)
    // until the account is selected or reloaded again.
    virtual void suspendStorage() {}
    virtual std::optional<QString> account() const = 0;
    // Forgets the selected account, so that selecting it again reads its saved state anew.
    virtual void forgetAccount() = 0;
    virtual std::optional<QString> storageError() const = 0;
    virtual QList<Record> records() const = 0;
    // The request a message asks for, read with the earlier messages as context; none when it asks for none.
    virtual std::optional<PrivateChatRequest> parse(const QString &text, const QStringList &context) const = 0;

    // ---- what the watcher list shows and changes ----
    // The centre's current status text of a record, if it has one.
    virtual std::optional<QString> status(const QUuid &id) const
    {
        Q_UNUSED(id);
        return std::nullopt;
    }
    // The account's state has been read and can be written.
    virtual bool storageReady() const { return account().has_value(); }
    // Stops observing a record (inactive, companion access revoked) and saves.
    virtual void pause(const QUuid &id) { Q_UNUSED(id); }
    // Starts observing a record's conversation.
    virtual void open(const QUuid &id) { Q_UNUSED(id); }
    virtual void remove(const QUuid &id) { Q_UNUSED(id); }
    virtual void setAlertDuration(const QUuid &id, qint64 milliseconds)
    {
        Q_UNUSED(id);
        Q_UNUSED(milliseconds);
    }
    // Sets (none clears) the sound key and the library sounds of a record and saves; while the store is
    // not ready or has a storage error nothing changes, and a failed save puts the previous sounds back.
    virtual QCoro::Task<void> setSounds(QUuid id, std::optional<QString> soundKey, QStringList audioAssetIds)
    {
        Q_UNUSED(id);
        Q_UNUSED(soundKey);
        Q_UNUSED(audioAssetIds);
        co_return;
    }

    // ---- what the conversation uses ----
    // Validates the request, adds its record (or reuses the one with the same address), saves and starts
    // observing; the record's identifier, or none when refused or not saved (the centre says why).
    virtual QCoro::Task<std::optional<QUuid>> authorize(PrivateChatRequest request)
    {
        Q_UNUSED(request);
        co_return std::nullopt;
    }
    // Keeps these lines as the record's conversation and saves; false when not saved.
    virtual QCoro::Task<bool> saveConversation(QList<Message> messages, QUuid id)
    {
        Q_UNUSED(messages);
        Q_UNUSED(id);
        co_return false;
    }

Q_SIGNALS:
    // A watcher just authorized is to be announced.
    void activationTested(const PrivateChatRequest &request);
    // The watched word appeared `count` more times.
    void alerted(const PrivateChatRequest &request, int count);
    // The records or their statuses changed.
    void changed();
    // A conversation is to be read on this computer, which needs the accessibility of its browser.
    void pageReadingNeeded();
};

// Until private conversations can be watched: no records, and no message asks for one.
class NoPrivateChats final : public PrivateChatsService
{
public:
    void selectAccount(const std::optional<QString> &account) override { m_account = account; }
    std::optional<QString> account() const override { return m_account; }
    void forgetAccount() override { m_account.reset(); }
    std::optional<QString> storageError() const override { return std::nullopt; }
    QList<Record> records() const override { return {}; }
    std::optional<PrivateChatRequest> parse(const QString &, const QStringList &) const override { return std::nullopt; }

private:
    std::optional<QString> m_account;
};
