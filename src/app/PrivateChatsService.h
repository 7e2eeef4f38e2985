#pragma once

#include "api/PrivateChatRequest.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

// What the app model uses of the private-conversation watchers.
class PrivateChatsService
{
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
        std::optional<QList<Message>> conversation;
    };

    virtual ~PrivateChatsService() = default;

    // Empties the centre and loads the account's saved state (nothing for none); the same account
    // again does nothing. A load failure shows in storageError().
    virtual void selectAccount(const std::optional<QString> &account) = 0;
    virtual std::optional<QString> account() const = 0;
    // Forgets the selected account, so that selecting it again reads its saved state anew.
    virtual void forgetAccount() = 0;
    virtual std::optional<QString> storageError() const = 0;
    virtual QList<Record> records() const = 0;
    // The request a message asks for, read with the earlier messages as context; none when it asks for none.
    virtual std::optional<PrivateChatRequest> parse(const QString &text, const QStringList &context) const = 0;

    // Set once by the app model: a watcher is to be announced; the watched word appeared `count` more
    // times. Called on the main thread.
    using ActivationTest = std::function<void(const PrivateChatRequest &request)>;
    using AlertCallback = std::function<void(const PrivateChatRequest &request, int count)>;
    virtual void setOnActivationTest(ActivationTest callback) { Q_UNUSED(callback); }
    virtual void setOnAlert(AlertCallback callback) { Q_UNUSED(callback); }

    // ---- what the conversation uses ----
    // Validates the request, adds its record (or reuses the one with the same address), saves and starts
    // observing; the record's identifier, or none when refused or not saved (the centre says why).
    virtual std::optional<QUuid> authorize(const PrivateChatRequest &request)
    {
        Q_UNUSED(request);
        return std::nullopt;
    }
    // Keeps these lines as the record's conversation and saves; false when not saved.
    virtual bool saveConversation(const QList<Message> &messages, const QUuid &id)
    {
        Q_UNUSED(messages);
        Q_UNUSED(id);
        return false;
    }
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
