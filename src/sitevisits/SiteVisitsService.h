#pragma once

#include "api/SiteVisitRequest.h"
#include "readers/OpenPage.h"
#include "sitevisits/SiteVisitRecord.h"

#include <QCoroTask>

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

// What the app model uses of the watchers that run on this computer (their store, rules and engine).
// The model owns one for the whole run and selects the account in it when it connects. Its signals
// come on the main thread.
class SiteVisitsService : public QObject
{
    Q_OBJECT
public:
    // Which addresses of a reading (the previous reading's, if any) the watcher's local rule announces.
    using AddressJudge = std::function<QCoro::Task<QStringList>(SiteVisitRequest request, QStringList addresses,
                                                               std::optional<QStringList> previous)>;
    // Which items ("id" texts) of a page's content document (the previous one's, if any) the rule announces.
    using ContentJudge = std::function<QCoro::Task<QStringList>(SiteVisitRequest request, QString document,
                                                               std::optional<QString> previous)>;
    // The notification banners shown now as pages: applications, hosts, browsers, all applications.
    using NotificationPages = std::function<QList<OpenPage>(const QStringList &apps, const QStringList &hosts,
                                                            const QSet<QString> &browsers, bool allApps)>;
    using KeptPages = std::function<QList<OpenPage>()>;

    // One watcher of this computer as the watcher list shows it.
    struct Record
    {
        QUuid id;
        SiteVisitRequest request;
        bool active = true;
        int visits = 0;
        std::optional<QDateTime> lastVerifiedAt;
        std::optional<QDateTime> observedAt;
        // When each watched page was last read (content watchers).
        QList<QDateTime> pageObservedAt;
        // The server rule this watcher is mirrored to, its update stamp and the server it lives on.
        std::optional<QString> serverRuleId;
        std::optional<QString> serverRevision;
        std::optional<QString> serverOrigin;
        // Changed here since the server last had it.
        bool dirty = false;
        // The request's texts in the interface language: its title, and what a content watcher reads.
        QString title;
        // Which pages or applications it watches.
        QString label;
        QString evidenceLabel;
        QString evidenceDetail;

        bool operator==(const Record &) const = default;
    };

    explicit SiteVisitsService(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
    ~SiteVisitsService() override = default;

    // Saves the previous account's pending changes, stops its work and loads the new account's watchers
    // (nothing for none). The same account again does nothing. Failures show in storageError().
    virtual void selectAccount(const std::optional<QString> &account) = 0;
    // Copies the watchers saved under another account into the selected one; how many were added.
    virtual int importRecords(const QString &fromAccount) = 0;
    // Returns once the selected account's watchers have been read (or the read failed).
    virtual QCoro::Task<void> loaded() { co_return; }
    // importRecords(), waiting for the reads it needs.
    virtual QCoro::Task<int> importRecordsFrom(QString fromAccount) { co_return importRecords(fromAccount); }
    // Why the watchers of this computer cannot be loaded or saved.
    virtual std::optional<QString> storageError() const = 0;
    // Some watcher is active: each reads pages or windows of this computer through its accessibility.
    virtual bool needsPageReading() const = 0;
    // Watchers of this computer are judged only by their local rule.
    virtual void setRequiresLocalRule(bool required) = 0;
    // Set once by the app model: the local-rule judges and the page sources the engine reads besides the
    // open applications.
    virtual void setJudges(AddressJudge addresses, ContentJudge content)
    {
        Q_UNUSED(addresses);
        Q_UNUSED(content);
    }
    virtual void setPageSources(NotificationPages notifications, KeptPages kept)
    {
        Q_UNUSED(notifications);
        Q_UNUSED(kept);
    }
    // One of this computer's watchers is mirrored to the server under this rule identifier.
    virtual bool mirrorsServerRule(const QString &ruleId) const
    {
        Q_UNUSED(ruleId);
        return false;
    }

    // ---- what the watcher list shows and changes ----
    // The selected account's watchers, in stored order.
    virtual QList<Record> records() const { return {}; }
    // The selected account's detections on this computer, newest first.
    virtual QList<SiteVisitEvent> history() const { return {}; }
    // The engine's current status text of a watcher, if it has one.
    virtual std::optional<QString> status(const QUuid &id) const
    {
        Q_UNUSED(id);
        return std::nullopt;
    }
    // The account's watchers have been read and can be written.
    virtual bool storageReady() const { return true; }
    // Pauses or resumes a watcher and saves; unknown identifiers are ignored.
    virtual void setActive(const QUuid &id, bool active)
    {
        Q_UNUSED(id);
        Q_UNUSED(active);
    }
    // A visual watcher looks at what is on screen or at the whole page.
    virtual void setVisualScope(const QUuid &id, bool wholePage)
    {
        Q_UNUSED(id);
        Q_UNUSED(wholePage);
    }
    // How many times a visual watcher repeats its alert while the content stays.
    virtual void setAlertRepeats(const QUuid &id, std::optional<qint64> count)
    {
        Q_UNUSED(id);
        Q_UNUSED(count);
    }
    // Sets each given value of a watcher's look and sound (a sound key also empties its library sounds
    // before the given list applies), marks it changed and saves.
    virtual void restyle(const QUuid &id, const std::optional<QString> &color, const std::optional<QString> &soundKey,
                         const std::optional<QStringList> &audioAssetIds, const std::optional<qint64> &durationMs,
                         const std::optional<double> &volume)
    {
        Q_UNUSED(id);
        Q_UNUSED(color);
        Q_UNUSED(soundKey);
        Q_UNUSED(audioAssetIds);
        Q_UNUSED(durationMs);
        Q_UNUSED(volume);
    }
    // Adds the watcher (or re-activates one with the same condition) and saves; its identifier, or none
    // when it cannot be stored. `announce` plays the creation preview.
    virtual std::optional<QUuid> watch(const SiteVisitRequest &request, bool announce)
    {
        Q_UNUSED(request);
        Q_UNUSED(announce);
        return std::nullopt;
    }
    // Replaces a watcher's request, resets its readings, marks it for synchronisation and saves.
    virtual void update(const QUuid &id, const SiteVisitRequest &request)
    {
        Q_UNUSED(id);
        Q_UNUSED(request);
    }
    // Deletes a watcher and saves.
    virtual void remove(const QUuid &id) { Q_UNUSED(id); }

    // ---- the mirror on the server ----
    // Links a watcher to a server rule (all absent unlinks it) and clears its changed mark; unknown
    // identifiers are ignored.
    virtual void linkServer(const QUuid &id, const std::optional<QString> &ruleId, const std::optional<QString> &revision,
                            const std::optional<QString> &origin)
    {
        Q_UNUSED(id);
        Q_UNUSED(ruleId);
        Q_UNUSED(revision);
        Q_UNUSED(origin);
    }
    // The server took the watcher's request and activity as `sent`: links it, and clears its changed
    // mark only when it still holds what was sent (an edit made meanwhile goes out next time).
    virtual void linkSent(const QUuid &id, const QString &ruleId, const QString &revision, const QString &origin,
                          const SiteVisitRequest &sent, bool sentActive)
    {
        Q_UNUSED(sent);
        Q_UNUSED(sentActive);
        linkServer(id, ruleId, revision, origin);
    }
    // A newer version of a linked watcher from the server.
    virtual void applyServer(const QUuid &id, const SiteVisitRequest &request, bool active, const QString &revision)
    {
        Q_UNUSED(id);
        Q_UNUSED(request);
        Q_UNUSED(active);
        Q_UNUSED(revision);
    }
    // A server rule meant for this computer that no watcher knows yet; the new watcher's identifier.
    virtual std::optional<QUuid> adopt(const SiteVisitRequest &request, const QString &ruleId, const QString &revision,
                                       const QString &origin, bool active)
    {
        Q_UNUSED(request);
        Q_UNUSED(ruleId);
        Q_UNUSED(revision);
        Q_UNUSED(origin);
        Q_UNUSED(active);
        return std::nullopt;
    }

Q_SIGNALS:
    // Records, history, statuses or the storage state changed.
    void changed();
    // A diagnostic code of the engine: code, watcher identifier, count.
    void diagnostic(const QString &code, const std::optional<QString> &monitorID, std::optional<qint64> count);
    // A visit or content match of a watcher, to alert.
    void visited(const SiteVisitOccurrence &occurrence);
    // A watcher was created with announcement, or adopted active: play its creation preview.
    void activationTested(const SiteVisitRequest &request);
};

// Until watchers can run on this computer: no watchers, nothing to load, import or judge.
class NoSiteVisits final : public SiteVisitsService
{
public:
    void selectAccount(const std::optional<QString> &account) override { m_account = account; }
    int importRecords(const QString &) override { return 0; }
    std::optional<QString> storageError() const override { return std::nullopt; }
    bool needsPageReading() const override { return false; }
    void setRequiresLocalRule(bool required) override { m_requiresLocalRule = required; }

    std::optional<QString> account() const { return m_account; }

private:
    std::optional<QString> m_account;
    bool m_requiresLocalRule = false;
};
