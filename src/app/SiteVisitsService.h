#pragma once

#include "api/SiteVisitRequest.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// What the app model uses of the watchers that run on this computer (their store, rules and engine).
// The model owns one for the whole run and selects the account in it when it connects.
class SiteVisitsService
{
public:
    // A diagnostic code of the engine: code, watcher identifier, count.
    using Diagnostic = std::function<void(const QString &code, const std::optional<QString> &monitorID, std::optional<qint64> count)>;

    virtual ~SiteVisitsService() = default;

    // Saves the previous account's pending changes, stops its work and loads the new account's watchers
    // (nothing for none). The same account again does nothing. Failures show in storageError().
    virtual void selectAccount(const std::optional<QString> &account) = 0;
    // Copies the watchers saved under another account into the selected one; how many were added.
    virtual int importRecords(const QString &fromAccount) = 0;
    // Why the watchers of this computer cannot be loaded or saved.
    virtual std::optional<QString> storageError() const = 0;
    // Some active watcher reads page text (its observation is "page_content").
    virtual bool watchesPageContent() const = 0;
    // Watchers of this computer are judged only by their local rule.
    virtual void setRequiresLocalRule(bool required) = 0;
    virtual void setOnDiagnostic(Diagnostic diagnostic) = 0;
    // One of this computer's watchers is mirrored to the server under this rule identifier.
    virtual bool mirrorsServerRule(const QString &ruleId) const
    {
        Q_UNUSED(ruleId);
        return false;
    }

    // ---- what the conversation uses ----
    // A watcher of this computer as the conversation sees it.
    struct Record
    {
        QUuid id;
        SiteVisitRequest request;
        QString title; // the watcher's title, in the interface language
        QString label; // which pages or applications it watches
    };
    // The selected account's watchers, in stored order.
    virtual QList<Record> records() const { return {}; }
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
    // Sets a watcher's volume (0 to 1), marks it for synchronisation and saves.
    virtual void setVolume(const QUuid &id, double volume)
    {
        Q_UNUSED(id);
        Q_UNUSED(volume);
    }
};

// Until watchers can run on this computer: no watchers, nothing to load, import or judge.
class NoSiteVisits final : public SiteVisitsService
{
public:
    void selectAccount(const std::optional<QString> &account) override { m_account = account; }
    int importRecords(const QString &) override { return 0; }
    std::optional<QString> storageError() const override { return std::nullopt; }
    bool watchesPageContent() const override { return false; }
    void setRequiresLocalRule(bool required) override { m_requiresLocalRule = required; }
    void setOnDiagnostic(Diagnostic diagnostic) override { m_onDiagnostic = std::move(diagnostic); }

    std::optional<QString> account() const { return m_account; }

private:
    std::optional<QString> m_account;
    bool m_requiresLocalRule = false;
    Diagnostic m_onDiagnostic;
};
