#pragma once

#include <QString>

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
