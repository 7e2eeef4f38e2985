#pragma once

// Stand-ins for this computer's watchers as the conversation uses them: they keep what they were asked
// and can be made to refuse.

#include "app/KeptPagesService.h"
#include "sitevisits/SiteVisitsService.h"
#include "companions/PrivateChatsService.h"

#include <QCoroTimer>
#include <QList>
#include <chrono>
#include <utility>

namespace conversation {

struct FakeSiteVisits final : SiteVisitsService
{
    QList<Record> list;
    std::optional<QString> error; // the store's storage error
    bool refuses = false;         // watch() stores nothing
    QList<std::pair<SiteVisitRequest, bool>> watched;
    QList<std::pair<QUuid, SiteVisitRequest>> updated;

    void selectAccount(const std::optional<QString> &) override {}
    int importRecords(const QString &) override { return 0; }
    std::optional<QString> storageError() const override { return error; }
    bool needsPageReading() const override { return false; }
    void setRequiresLocalRule(bool) override {}

    QList<Record> records() const override { return list; }
    std::optional<QUuid> watch(const SiteVisitRequest &request, bool announce) override
    {
        watched.append({request, announce});
        if (refuses)
            return std::nullopt;
        const QUuid id = QUuid::createUuid();
        add(request);
        list.last().id = id;
        return id;
    }
    void update(const QUuid &id, const SiteVisitRequest &request) override
    {
        updated.append({id, request});
        for (Record &record : list) {
            if (record.id == id)
                record.request = request;
        }
    }
    void restyle(const QUuid &id, const std::optional<QString> &, const std::optional<QString> &, const std::optional<QStringList> &,
                 const std::optional<qint64> &, const std::optional<double> &volume) override
    {
        for (Record &record : list) {
            if (record.id == id && volume)
                record.request.volume = *volume;
        }
    }
    // Lists one watcher of this computer and returns it.
    Record add(SiteVisitRequest request = {}, QString title = QStringLiteral("Vendas"))
    {
        Record record;
        record.id = QUuid::createUuid();
        record.request = std::move(request);
        record.title = std::move(title);
        record.label = QStringLiteral("loja.example");
        list.append(record);
        return record;
    }
};

struct FakePrivateChats final : PrivateChatsService
{
    QList<Record> list;
    std::optional<QString> error;
    bool refuses = false;
    bool saveFails = false;
    // Stores take this long, as the keyring's do.
    int saveDelayMs = 0;

    void selectAccount(const std::optional<QString> &account) override { m_account = account; }
    std::optional<QString> account() const override { return m_account; }
    void forgetAccount() override { m_account.reset(); }
    std::optional<QString> storageError() const override { return error; }
    QList<Record> records() const override { return list; }
    std::optional<PrivateChatRequest> parse(const QString &, const QStringList &) const override { return std::nullopt; }

    QCoro::Task<std::optional<QUuid>> authorize(PrivateChatRequest request) override
    {
        if (refuses)
            co_return std::nullopt;
        Record record;
        record.id = QUuid::createUuid();
        record.request = request;
        list.append(record);
        co_return record.id;
    }
    QCoro::Task<bool> saveConversation(QList<Message> messages, QUuid id) override
    {
        if (saveDelayMs > 0) {
            auto wait = QCoro::sleepFor(std::chrono::milliseconds(saveDelayMs));
            co_await wait;
        }
        if (saveFails)
            co_return false;
        for (Record &record : list) {
            if (record.id == id) {
                record.conversation = messages;
                co_return true;
            }
        }
        co_return false;
    }

private:
    std::optional<QString> m_account;
};

struct FakeKeptPages final : KeptPagesService
{
    struct Shown
    {
        QUrl url;
        QString word;
        std::optional<QString> request;
        QList<ConversationTurn> conversation;
    };
    QList<std::pair<bool, QString>> choices;
    QList<Shown> shown;

    using KeptPagesService::show;
    void start() override {}
    void choosePages(bool choose, const QString &host) override { choices.append({choose, host}); }
    void show(const QUrl &url, const QString &word, const std::optional<QString> &request,
              const QList<ConversationTurn> &conversation) override
    {
        shown.append({url, word, request, conversation});
    }
};

} // namespace conversation
