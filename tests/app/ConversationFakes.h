#pragma once

// Stand-ins for this computer's watchers as the conversation uses them: they keep what they were asked
// and can be made to refuse.

#include "app/KeptPagesService.h"
#include "app/PrivateChatsService.h"
#include "app/SiteVisitsService.h"

#include <QList>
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
    bool watchesPageContent() const override { return false; }
    void setRequiresLocalRule(bool) override {}
    void setOnDiagnostic(Diagnostic) override {}

    QList<Record> records() const override { return list; }
    std::optional<QUuid> watch(const SiteVisitRequest &request, bool announce) override
    {
        watched.append({request, announce});
        if (refuses)
            return std::nullopt;
        const QUuid id = QUuid::createUuid();
        list.append(Record{id, request, QStringLiteral("Vendas"), QStringLiteral("loja.example")});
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
    void setVolume(const QUuid &id, double volume) override
    {
        for (Record &record : list) {
            if (record.id == id)
                record.request.volume = volume;
        }
    }
    // Lists one watcher of this computer and returns it.
    Record add(SiteVisitRequest request = {}, QString title = QStringLiteral("Vendas"))
    {
        list.append(Record{QUuid::createUuid(), std::move(request), std::move(title), QStringLiteral("loja.example")});
        return list.last();
    }
};

struct FakePrivateChats final : PrivateChatsService
{
    QList<Record> list;
    std::optional<QString> error;
    bool refuses = false;
    bool saveFails = false;

    void selectAccount(const std::optional<QString> &account) override { m_account = account; }
    std::optional<QString> account() const override { return m_account; }
    void forgetAccount() override { m_account.reset(); }
    std::optional<QString> storageError() const override { return error; }
    QList<Record> records() const override { return list; }
    std::optional<PrivateChatRequest> parse(const QString &, const QStringList &) const override { return std::nullopt; }

    std::optional<QUuid> authorize(const PrivateChatRequest &request) override
    {
        if (refuses)
            return std::nullopt;
        list.append(Record{QUuid::createUuid(), request, std::nullopt});
        return list.last().id;
    }
    bool saveConversation(const QList<Message> &messages, const QUuid &id) override
    {
        if (saveFails)
            return false;
        for (Record &record : list) {
            if (record.id == id) {
                record.conversation = messages;
                return true;
            }
        }
        return false;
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

    void start() override {}
    void choosePages(bool choose, const QString &host) override { choices.append({choose, host}); }
    void showWatching(const QUrl &url, const QString &word, const std::optional<QString> &request,
                      const QList<ConversationTurn> &conversation) override
    {
        shown.append({url, word, request, conversation});
    }
};

} // namespace conversation
