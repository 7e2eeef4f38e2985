#pragma once

#include "app/AppModel.h"
#include "app/SiteVisitsService.h"
#include "sitevisits/SiteVisitCenter.h"

#include <memory>

// The site-visit centre as the app model sees it: its records with their texts in the interface
// language, its operations and its storage state.
class SiteVisitCenterService final : public SiteVisitsService
{
public:
    SiteVisitCenterService(AppModel::ReadSaved read, AppModel::WriteSaved write, Clock &clock, bool poll = false);

    SiteVisitCenter &center() { return *m_center; }

    void selectAccount(const std::optional<QString> &account) override { m_center->selectAccount(account); }
    QCoro::Task<void> loaded() override;
    int importRecords(const QString &fromAccount) override;
    QCoro::Task<int> importRecordsFrom(QString fromAccount) override;
    std::optional<QString> storageError() const override { return m_center->storageError(); }
    bool watchesPageContent() const override;
    void setRequiresLocalRule(bool required) override { m_center->requiresLocalRule = required; }
    void setOnDiagnostic(Diagnostic diagnostic) override;
    bool mirrorsServerRule(const QString &ruleId) const override;

    QList<Record> records() const override;
    QList<SiteVisitEvent> history() const override { return m_center->history(); }
    std::optional<QString> status(const QUuid &id) const override;
    bool storageReady() const override { return m_center->storageReady(); }
    void setActive(const QUuid &id, bool active) override { m_center->setActive(id, active); }
    void setVisualScope(const QUuid &id, bool wholePage) override { m_center->setVisualScope(id, wholePage); }
    void setAlertRepeats(const QUuid &id, std::optional<qint64> count) override { m_center->setAlertRepeats(id, count); }
    void restyle(const QUuid &id, const std::optional<QString> &color, const std::optional<QString> &soundKey,
                 const std::optional<QStringList> &audioAssetIds, const std::optional<qint64> &durationMs,
                 const std::optional<double> &volume) override
    {
        m_center->restyle(id, color, soundKey, audioAssetIds, durationMs, volume);
    }
    std::optional<QUuid> watch(const SiteVisitRequest &request, bool announce) override { return m_center->watch(request, announce); }
    void update(const QUuid &id, const SiteVisitRequest &request) override { m_center->update(id, request); }
    void remove(const QUuid &id) override { m_center->remove(id); }
    void setOnChange(std::function<void()> callback) override;
    void setOnVisit(Occurrence callback) override;
    void setOnActivationTest(ActivationTest callback) override;
    void setJudges(AddressJudge addresses, ContentJudge content) override;
    void setPageSources(NotificationPages notifications, KeptPages kept) override;
    void linkServer(const QUuid &id, const std::optional<QString> &ruleId, const std::optional<QString> &revision,
                    const std::optional<QString> &origin) override
    {
        m_center->linkServer(id, ruleId, revision, origin);
    }
    void linkSent(const QUuid &id, const QString &ruleId, const QString &revision, const QString &origin,
                  const SiteVisitRequest &sent, bool sentActive) override
    {
        m_center->linkSent(id, ruleId, revision, origin, sent, sentActive);
    }
    void applyServer(const QUuid &id, const SiteVisitRequest &request, bool active, const QString &revision) override
    {
        m_center->applyServer(id, request, active, revision);
    }
    std::optional<QUuid> adopt(const SiteVisitRequest &request, const QString &ruleId, const QString &revision,
                               const QString &origin, bool active) override
    {
        return m_center->adopt(request, ruleId, revision, origin, active);
    }

    // The protected-storage pair over the model's reads and writes of protected keys.
    static SiteVisitStorage storage(AppModel::ReadSaved read, AppModel::WriteSaved write);

private:
    std::unique_ptr<SiteVisitCenter> m_center;
    QMetaObject::Connection m_onChange;
    QMetaObject::Connection m_onDiagnostic;
    QMetaObject::Connection m_onVisit;
    QMetaObject::Connection m_onActivationTest;
};
