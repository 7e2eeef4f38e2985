// The account's plan and its usage, the plans sheet, the short-lived account message, the account-wide
// actions (billing page, data export, account deletion), and what sign-out has the account forget.

#include "app/AccountController.h"

#include "account/ExportFile.h"
#include "api/ApiClient.h"
#include "app/AppErrors.h"
#include "app/AppModel.h"
#include "app/SessionController.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Notify.h"
#include "platform/PrivateFile.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QUrl>

#include <cmath>
#include <stdexcept>

namespace {

QCoro::Task<void> clearAccountStatusLater(Clock *clock, std::stop_token token, std::function<void()> clear)
{
    const bool slept = co_await clock->sleep(8, token);
    if (!slept || token.stop_requested())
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

AccountController::AccountController(AppModel &app)
    : m_app(app)
    , m_sessionTasks(app.sessionScope())
    , m_export(this, describeError)
    , m_deletion(this, describeError)
{
    QObject::connect(&m_export, &JobBase::finished, this, &AccountController::exportFinished);
    QObject::connect(&m_deletion, &JobBase::finished, this, &AccountController::deletionFinished);
}

AccountController::~AccountController() = default;

void AccountController::forgetAccount()
{
    cancelAccountAuthorization();

    // Every assignment of the YouTube access tells its readers, even an equal one.
    m_youtubeAccess.reset();
    Q_EMIT changed();
    assignAndNotify(this, m_secrets, QList<UserSecret>(), &AccountController::secretsChanged);

    m_serverTask.cancel();
    m_accountStatusTask.cancel();
    const bool held = m_usage || !m_servers.isEmpty() || m_serverStatus || m_accountStatus;
    m_usage.reset();
    m_servers.clear();
    m_serverStatus.reset();
    m_secretValues.clear();
    m_accountStatus.reset();
    if (held)
        Q_EMIT changed();
}

void AccountController::showAccountStatus(const QString &text)
{
    m_accountStatusTask.cancel();
    if (m_accountStatus != text) {
        m_accountStatus = text;
        Q_EMIT changed();
    }
    Clock *clock = &m_app.clock();
    m_accountStatusTask.start(
        [this, clock](std::stop_token token) {
            return clearAccountStatusLater(clock, std::move(token), [this] {
                if (m_accountStatus) {
                    m_accountStatus.reset();
                    Q_EMIT changed();
                }
            });
        },
        "app", "clearing the account message");
}

void AccountController::setShowingPlans(bool showing)
{
    if (m_showingPlans == showing)
        return;
    m_showingPlans = showing;
    Q_EMIT changed();
}

QCoro::Task<void> AccountController::refreshPlan()
{
    const std::stop_token token = m_sessionTasks.token();
    ApiClient *api = &m_app.api();

    std::optional<UsageStatus> usage = co_await usageOrNothing(api);
    if (token.stop_requested())
        co_return;

    std::optional<PlanCatalog> catalog;
    if (!m_planCatalog) {
        try {
            catalog = co_await api->plans();
        } catch (const std::exception &error) {
            HKW_LOG("app") << "plans not loaded:" << Log::priv(describeError(error));
        }
        if (token.stop_requested())
            co_return;
    }

    bool updated = false;
    if (usage && usage != m_usage) {
        m_usage = std::move(usage);
        updated = true;
    }
    if (catalog && catalog != m_planCatalog) {
        m_planCatalog = std::move(catalog);
        updated = true;
    }
    if (updated)
        Q_EMIT changed();
}

void AccountController::openPlans()
{
    setShowingPlans(true);
    detach(refreshPlan(), "app", "plan reload");
}

void AccountController::openBilling()
{
    detach(runBilling(), "app", "billing page");
}

QCoro::Task<void> AccountController::runBilling()
{
    const std::stop_token token = m_tasks.token();
    const std::optional<UsageStatus> usage = co_await usageOrNothing(&m_app.api());
    if (token.stop_requested())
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

void AccountController::exportAccount()
{
    ApiClient *api = &m_app.api();
    Clock *clock = &m_app.clock();
    const QString folder = m_exportFolder.isEmpty() ? ExportFile::downloadsFolder() : m_exportFolder;
    m_export.start([api, clock, folder](std::stop_token token, auto) -> QCoro::Task<QString> {
        const QByteArray bytes = co_await api->exportAccount();
        if (token.stop_requested())
            co_return QString();
        const QString name = ExportFile::name(qint64(std::floor(clock->now())));
        const QString error = PrivateFile::write(QDir(folder).filePath(name), bytes);
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
        co_return name;
    });
}

void AccountController::exportFinished()
{
    if (m_export.state() == JobBase::State::failed)
        showAccountStatus(m_export.errorText());
    else if (m_export.state() == JobBase::State::succeeded)
        // This message exists in Portuguese only.
        showAccountStatus(QStringLiteral("Seus dados foram salvos em ") + *m_export.result() + QStringLiteral("."));
}

void AccountController::deleteAccount()
{
    ApiClient *api = &m_app.api();
    m_deletion.start([api](std::stop_token, auto) -> QCoro::Task<void> { co_await api->deleteAccount(); });
}

void AccountController::deletionFinished()
{
    if (m_deletion.state() == JobBase::State::failed) {
        showAccountStatus(m_deletion.errorText());
        return;
    }
    if (m_deletion.state() != JobBase::State::succeeded)
        return;
    m_accountStatusTask.cancel();
    if (m_accountStatus) {
        m_accountStatus.reset();
        Q_EMIT changed();
    }
    m_app.session().signOut();
}
