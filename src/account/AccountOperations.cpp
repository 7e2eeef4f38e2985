#include "account/AccountOperations.h"

#include "api/ApiClient.h"
#include "platform/Clock.h"
#include "platform/Lang.h"
#include "platform/Log.h"
#include "platform/Tasks.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace {

QString describe(const std::exception &error)
{
    if (const auto *api = dynamic_cast<const ApiError *>(&error))
        return api->errorDescription();
    return QString::fromUtf8(error.what());
}

} // namespace

AccountOperations::AccountOperations(ApiClient &api, Clock &clock, Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_api(&api)
    , m_clock(clock)
    , m_hooks(std::move(hooks))
{
}

AccountOperations::~AccountOperations()
{
    m_accountStatusTask.request_stop();
}

void AccountOperations::setShowingPlans(bool showing)
{
    if (m_showingPlans == showing)
        return;
    m_showingPlans = showing;
    Q_EMIT showingPlansChanged();
}

void AccountOperations::setAccountStatus(std::optional<QString> text)
{
    if (m_accountStatus == text)
        return;
    m_accountStatus = std::move(text);
    Q_EMIT accountStatusChanged();
}

QCoro::Task<void> AccountOperations::refreshPlan()
{
    QPointer<AccountOperations> self(this);
    const quint64 generation = m_hooks.sessionGeneration ? m_hooks.sessionGeneration() : 0;
    QPointer<ApiClient> api = m_api;
    if (!api)
        co_return;

    std::optional<UsageStatus> usage;
    try {
        usage = co_await api->usage();
    } catch (const std::exception &error) {
        HKW_LOG("account") << "usage not loaded:" << Log::priv(describe(error));
    }
    if (!self || !api)
        co_return;

    std::optional<PlanCatalog> catalog;
    if (!m_planCatalog) {
        try {
            catalog = co_await api->plans();
        } catch (const std::exception &error) {
            HKW_LOG("account") << "plans not loaded:" << Log::priv(describe(error));
        }
        if (!self)
            co_return;
    }

    if ((m_hooks.sessionGeneration ? m_hooks.sessionGeneration() : 0) != generation)
        co_return;
    if (usage && usage != m_usage) {
        m_usage = std::move(usage);
        Q_EMIT usageChanged();
    }
    if (catalog && catalog != m_planCatalog) {
        m_planCatalog = std::move(catalog);
        Q_EMIT planCatalogChanged();
    }
}

void AccountOperations::openPlans()
{
    setShowingPlans(true);
    detach(refreshPlan(), "account", "plan reload");
}

void AccountOperations::openBilling()
{
    detach(runBilling(), "account", "billing page");
}

QCoro::Task<void> AccountOperations::runBilling()
{
    QPointer<AccountOperations> self(this);
    QPointer<ApiClient> api = m_api;
    std::optional<UsageStatus> usage;
    if (api) {
        try {
            usage = co_await api->usage();
        } catch (const std::exception &error) {
            HKW_LOG("account") << "billing usage not loaded:" << Log::priv(describe(error));
        }
    }
    if (!self)
        co_return;
    if (usage && usage->billingUrl) {
        const QUrl url(*usage->billingUrl, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty()) {
            // The address came from the server: it opens only when it is https.
            if (Workspace::open(url, Workspace::Origin::Outside))
                co_return;
            HKW_WARN("account") << "billing page refused:" << Log::priv(url.toString());
        }
    }
    showAccountStatus(L::t("O pagamento dos planos ainda não está disponível.", "Paying for plans is not available yet."));
}

void AccountOperations::exportAccount()
{
    detach(runExport(), "account", "account export");
}

QString AccountOperations::downloadsFolder()
{
    // The desktop names a Downloads folder even when it does not exist; only an existing one counts.
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::DownloadLocation);
    for (const QString &folder : folders) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::tempPath();
}

QString AccountOperations::exportFileName(qint64 seconds)
{
    return QStringLiteral("tollbeck-export-%1.json").arg(seconds);
}

QString AccountOperations::writePrivateFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // The account's data is for this user only, whatever the umask.
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        file.cancelWriting();
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

QCoro::Task<void> AccountOperations::runExport()
{
    QPointer<AccountOperations> self(this);
    QPointer<ApiClient> api = m_api;
    if (!api)
        co_return;
    QByteArray bytes;
    try {
        bytes = co_await api->exportAccount();
    } catch (const std::exception &error) {
        if (self)
            showAccountStatus(describe(error));
        co_return;
    }
    if (!self)
        co_return;
    const QString folder = m_exportFolder.isEmpty() ? downloadsFolder() : m_exportFolder;
    const QString name = exportFileName(qint64(std::floor(m_clock.now())));
    const QString error = writePrivateFile(QDir(folder).filePath(name), bytes);
    if (!error.isEmpty()) {
        showAccountStatus(error);
        co_return;
    }
    // This message exists in Portuguese only.
    showAccountStatus(QStringLiteral("Seus dados foram salvos em ") + name + QStringLiteral("."));
}

void AccountOperations::deleteAccount()
{
    detach(runDeletion(), "account", "account deletion");
}

QCoro::Task<void> AccountOperations::runDeletion()
{
    QPointer<AccountOperations> self(this);
    QPointer<ApiClient> api = m_api;
    if (!api)
        co_return;
    try {
        co_await api->deleteAccount();
    } catch (const std::exception &error) {
        if (self)
            showAccountStatus(describe(error));
        co_return;
    }
    if (!self)
        co_return;
    m_accountStatusTask.request_stop();
    setAccountStatus(std::nullopt);
    if (m_hooks.signOut)
        m_hooks.signOut();
}

void AccountOperations::showAccountStatus(QString text)
{
    m_accountStatusTask.request_stop();
    m_accountStatusTask = std::stop_source();
    setAccountStatus(std::move(text));
    detach(clearStatusLater(m_accountStatusTask.get_token()), "account", "account message timer");
}

void AccountOperations::forgetAccount()
{
    m_accountStatusTask.request_stop();
    m_accountStatusTask = std::stop_source();
    setAccountStatus(std::nullopt);
    if (m_usage) {
        m_usage.reset();
        Q_EMIT usageChanged();
    }
}

QCoro::Task<void> AccountOperations::clearStatusLater(std::stop_token token)
{
    QPointer<AccountOperations> self(this);
    const bool slept = co_await m_clock.sleep(accountStatusSeconds, token);
    if (!slept || token.stop_requested() || !self)
        co_return;
    setAccountStatus(std::nullopt);
}
