// The account section of the model: the plan and its usage, the plans sheet, the short-lived account
// message, and the account-wide actions (billing page, data export, account deletion).

#include "app/AppModel.h"

#include "account/ExportFile.h"
#include "api/ApiClient.h"
#include "app/AppErrors.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/PrivateFile.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QUrl>

#include <cmath>

namespace {

QCoro::Task<void> clearAccountStatusLater(QPointer<AppModel> self, Clock *clock, std::stop_token token,
                                          std::function<void()> clear)
{
    const bool slept = co_await clock->sleep(8, token);
    if (!slept || token.stop_requested() || !self)
        co_return;
    clear();
}

// The account's usage, or nothing when it cannot be loaded (the failure goes to the log).
QCoro::Task<std::optional<UsageStatus>> usageOrNothing(ApiClient *api)
{
    try {
        co_return co_await api->usage();
    } catch (const std::exception &error) {
        HKW_LOG("app") << "usage not loaded:" << Log::priv(describeError(error));
    }
    co_return std::nullopt;
}

} // namespace

void AppModel::showAccountStatus(const QString &text)
{
    m_accountStatusTask.cancel();
    if (m_accountStatus != text) {
        m_accountStatus = text;
        Q_EMIT accountChanged();
    }
    QPointer<AppModel> self(this);
    Clock *clock = &m_clock;
    m_accountStatusTask.start(
        [self, clock](std::stop_token token) {
            return clearAccountStatusLater(self, clock, std::move(token), [self] {
                if (self && self->m_accountStatus) {
                    self->m_accountStatus.reset();
                    Q_EMIT self->accountChanged();
                }
            });
        },
        "app", "clearing the account message");
}

void AppModel::setShowingPlans(bool showing)
{
    if (m_showingPlans == showing)
        return;
    m_showingPlans = showing;
    Q_EMIT accountChanged();
}

QCoro::Task<void> AppModel::refreshPlan()
{
    QPointer<AppModel> self(this);
    const quint64 generation = m_sessionGeneration;
    ApiClient *api = m_api.get();

    std::optional<UsageStatus> usage = co_await usageOrNothing(api);
    if (!self)
        co_return;

    std::optional<PlanCatalog> catalog;
    if (!m_planCatalog) {
        try {
            catalog = co_await api->plans();
        } catch (const std::exception &error) {
            HKW_LOG("app") << "plans not loaded:" << Log::priv(describeError(error));
        }
        if (!self)
            co_return;
    }

    if (m_sessionGeneration != generation)
        co_return;
    bool changed = false;
    if (usage && usage != m_usage) {
        m_usage = std::move(usage);
        changed = true;
    }
    if (catalog && catalog != m_planCatalog) {
        m_planCatalog = std::move(catalog);
        changed = true;
    }
    if (changed)
        Q_EMIT accountChanged();
}

void AppModel::openPlans()
{
    setShowingPlans(true);
    detach(refreshPlan(), "app", "plan reload");
}

void AppModel::openBilling()
{
    detach(runBilling(), "app", "billing page");
}

QCoro::Task<void> AppModel::runBilling()
{
    QPointer<AppModel> self(this);
    const std::optional<UsageStatus> usage = co_await usageOrNothing(m_api.get());
    if (!self)
        co_return;
    if (usage && usage->billingUrl) {
        const QUrl url(*usage->billingUrl, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty()) {
            // The address came from the server: it opens only when it is https.
            if (Workspace::open(url, Workspace::Origin::Outside))
                co_return;
            HKW_WARN("app") << "billing page refused:" << Log::priv(url.toString());
        }
    }
    showAccountStatus(tr("Paying for plans is not available yet."));
}

void AppModel::exportAccount()
{
    detach(runExport(), "app", "account export");
}

QCoro::Task<void> AppModel::runExport()
{
    QPointer<AppModel> self(this);
    QByteArray bytes;
    try {
        bytes = co_await m_api->exportAccount();
    } catch (const std::exception &error) {
        if (self)
            showAccountStatus(describeError(error));
        co_return;
    }
    if (!self)
        co_return;
    const QString folder = m_exportFolder.isEmpty() ? ExportFile::downloadsFolder() : m_exportFolder;
    const QString name = ExportFile::name(qint64(std::floor(m_clock.now())));
    const QString error = PrivateFile::write(QDir(folder).filePath(name), bytes);
    if (!error.isEmpty()) {
        showAccountStatus(error);
        co_return;
    }
    // This message exists in Portuguese only.
    showAccountStatus(QStringLiteral("Seus dados foram salvos em ") + name + QStringLiteral("."));
}

void AppModel::deleteAccount()
{
    detach(runDeletion(), "app", "account deletion");
}

QCoro::Task<void> AppModel::runDeletion()
{
    QPointer<AppModel> self(this);
    try {
        co_await m_api->deleteAccount();
    } catch (const std::exception &error) {
        if (self)
            showAccountStatus(describeError(error));
        co_return;
    }
    if (!self)
        co_return;
    m_accountStatusTask.cancel();
    if (m_accountStatus) {
        m_accountStatus.reset();
        Q_EMIT accountChanged();
    }
    signOut();
}
