#pragma once

// Fakes of the services the watcher list reads and changes: this computer's watchers, private
// conversations and kept pages. Each keeps its records in memory and writes every call it takes into
// `calls` ("setActive <uuid> 0", ...), so that a test sees what a row's action asked for.

#include "app/KeptPagesService.h"
#include "sitevisits/SiteVisitsService.h"
#include "companions/PrivateChatsService.h"

#include <QHash>

#include <algorithm>
#include <QStringList>
#include <QUrl>

namespace watchers {

inline QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

struct FakeSiteVisits final : SiteVisitsService
{
    QList<Record> list;
    QHash<QUuid, QString> statuses;
    QStringList calls;
    bool ready = true;
    std::optional<QString> failure; // the storage error a save leaves

    void selectAccount(const std::optional<QString> &) override {}
    int importRecords(const QString &) override { return 0; }
    std::optional<QString> storageError() const override { return error; }
    bool needsPageReading() const override { return false; }
    void setRequiresLocalRule(bool) override {}
    bool mirrorsServerRule(const QString &ruleId) const override
    {
        return std::any_of(list.begin(), list.end(), [&](const Record &r) { return r.serverRuleId == ruleId; });
    }
    QList<Record> records() const override { return list; }
    std::optional<QString> status(const QUuid &id) const override
    {
        return statuses.contains(id) ? std::optional<QString>(statuses.value(id)) : std::nullopt;
    }
    bool storageReady() const override { return ready; }
    void setActive(const QUuid &id, bool active) override { calls.append(QStringLiteral("setActive %1 %2").arg(uuidText(id)).arg(int(active))); }
    void setVisualScope(const QUuid &id, bool wholePage) override
    {
        calls.append(QStringLiteral("setVisualScope %1 %2").arg(uuidText(id)).arg(int(wholePage)));
    }
    void setAlertRepeats(const QUuid &id, std::optional<qint64> count) override
    {
        calls.append(QStringLiteral("setAlertRepeats %1 %2").arg(uuidText(id), count ? QString::number(*count) : QStringLiteral("-")));
    }
    void restyle(const QUuid &id, const std::optional<QString> &color, const std::optional<QString> &soundKey,
                 const std::optional<QStringList> &audioAssetIds, const std::optional<qint64> &durationMs,
                 const std::optional<double> &volume) override
    {
        calls.append(QStringLiteral("restyle %1 %2 %3 %4 %5 %6")
                         .arg(uuidText(id), color.value_or(QStringLiteral("-")), soundKey.value_or(QStringLiteral("-")),
                              audioAssetIds ? audioAssetIds->join(QLatin1Char(',')) : QStringLiteral("-"),
                              durationMs ? QString::number(*durationMs) : QStringLiteral("-"),
                              volume ? QString::number(*volume) : QStringLiteral("-")));
        for (Record &record : list) {
            if (record.id != id)
                continue;
            if (soundKey) {
                record.request.soundKey = soundKey;
                record.request.audioAssetIds = QStringList();
            }
            if (audioAssetIds)
                record.request.audioAssetIds = audioAssetIds;
        }
        error = failure; // the record keeps the change in memory; the save may fail
    }
    void remove(const QUuid &id) override { calls.append(QStringLiteral("remove ") + uuidText(id)); }
    // Adds the watcher as the store would when it is ready.
    std::optional<QUuid> watch(const SiteVisitRequest &request, bool announce) override
    {
        const std::optional<QString> anchor = request.localMatch ? request.localMatch->anchor() : std::nullopt;
        calls.append(QStringLiteral("watch %1 %2 %3").arg(request.hosts().join(QLatin1Char(',')), anchor.value_or(QStringLiteral("-"))).arg(int(announce)));
        if (!ready)
            return std::nullopt;
        Record record;
        record.id = QUuid::createUuid();
        record.request = request;
        list.append(record);
        return record.id;
    }
    void update(const QUuid &id, const SiteVisitRequest &request) override
    {
        calls.append(QStringLiteral("update ") + uuidText(id));
        for (Record &record : list) {
            if (record.id == id)
                record.request = request;
        }
    }
    // A change as the centre would announce it.
    void announce() { Q_EMIT changed(); }

    std::optional<QString> error;
};

struct FakePrivateChats final : PrivateChatsService
{
    QList<Record> list;
    QHash<QUuid, QString> statuses;
    QStringList calls;
    bool ready = true;
    std::optional<QString> error;
    bool failSave = false;

    void selectAccount(const std::optional<QString> &account) override { m_account = account; }
    std::optional<QString> account() const override { return m_account; }
    void forgetAccount() override { m_account.reset(); }
    std::optional<QString> storageError() const override { return error; }
    QList<Record> records() const override { return list; }
    std::optional<PrivateChatRequest> parse(const QString &, const QStringList &) const override { return std::nullopt; }
    std::optional<QString> status(const QUuid &id) const override
    {
        return statuses.contains(id) ? std::optional<QString>(statuses.value(id)) : std::nullopt;
    }
    bool storageReady() const override { return ready; }
    void pause(const QUuid &id) override { calls.append(QStringLiteral("pause ") + uuidText(id)); }
    void open(const QUuid &id) override { calls.append(QStringLiteral("open ") + uuidText(id)); }
    void remove(const QUuid &id) override { calls.append(QStringLiteral("remove ") + uuidText(id)); }
    void setAlertDuration(const QUuid &id, qint64 milliseconds) override
    {
        calls.append(QStringLiteral("setAlertDuration %1 %2").arg(uuidText(id)).arg(milliseconds));
    }
    // As the centre does it: nothing while not ready or failing; a failed save puts the old sounds back.
    QCoro::Task<void> setSounds(QUuid id, std::optional<QString> soundKey, QStringList audioAssetIds) override
    {
        calls.append(QStringLiteral("setSounds %1 %2 %3").arg(uuidText(id), soundKey.value_or(QStringLiteral("-")), audioAssetIds.join(QLatin1Char(','))));
        if (!ready || error)
            co_return;
        if (failSave) {
            error = QStringLiteral("The private conversations could not be saved.");
            co_return;
        }
        for (Record &record : list) {
            if (record.id == id) {
                record.request.soundKey = soundKey;
                record.request.audioAssetIds = audioAssetIds;
            }
        }
    }
    QCoro::Task<bool> saveConversation(QList<Message> messages, QUuid id) override
    {
        for (Record &record : list) {
            if (record.id == id)
                record.conversation = messages;
        }
        co_return ready && !error;
    }
    void announce() { Q_EMIT changed(); }

private:
    std::optional<QString> m_account;
};

struct FakeKeptPages final : KeptPagesService
{
    QStringList calls;
    KeptPageCallbacks callbacks;
    void start() override {}
    void setCallbacks(KeptPageCallbacks installed) override { callbacks = std::move(installed); }
    void show(const QUrl &url) override { calls.append(QStringLiteral("show ") + url.toString()); }
    void show(const QUrl &url, const QString &watching, const std::optional<QString> &request,
              const QList<ConversationTurn> &conversation) override
    {
        calls.append(QStringLiteral("sign in %1 watching %2 %3 %4")
                         .arg(url.toString(), watching, request.value_or(QStringLiteral("-")))
                         .arg(conversation.size()));
    }
};

} // namespace watchers
