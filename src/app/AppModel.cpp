#include "app/AppModel.h"

#include "account/Keychain.h"
#include "account/ProtectedStorageError.h"
#include "account/StorageHelperInstaller.h"
#include "alerts/OverlayController.h"
#include "alerts/Preferences.h"
#include "alerts/SoundPlayer.h"
#include "api/ApiClient.h"
#include "app/AccountController.h"
#include "app/AccountSession.h"
#include "app/AlertIntake.h"
#include "app/AccessibilityStepOffer.h"
#include "app/ConversationController.h"
#include "app/DeviceWatcherSync.h"
#include "app/Diagnostics.h"
#include "app/KeptPagesController.h"
#include "app/KeptPagesService.h"
#include "app/OwnSiteVisits.h"
#include "sitevisits/SiteVisitsService.h"
#include "app/SessionController.h"
#include "app/WatcherListController.h"
#include "companions/PrivateChatsService.h"
#include "companions/XObserversService.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/SecretServiceWatch.h"
#include "platform/UserDefaults.h"
#include "readers/NotificationBanners.h"

namespace {

// Nothing saved can be read or written: the model's stores report protected storage unavailable.
QCoro::Task<ProtectedKeychainStore::ReadResult> readProtected(QString key)
{
    co_return co_await Keychain::read(std::move(key));
}

QCoro::Task<bool> writeProtected(std::optional<QString> value, QString key)
{
    co_return co_await Keychain::set(std::move(value), std::move(key));
}

QCoro::Task<QString> sessionToken(SessionSource *session)
{
    co_return co_await session->accessToken();
}

template<typename T>
std::unique_ptr<T> orDefault(std::unique_ptr<T> given, auto make)
{
    return given ? std::move(given) : make();
}

} // namespace

AppModelDependencies::AppModelDependencies() = default;
AppModelDependencies::AppModelDependencies(AppModelDependencies &&) noexcept = default;
AppModelDependencies &AppModelDependencies::operator=(AppModelDependencies &&) noexcept = default;
AppModelDependencies::~AppModelDependencies() = default;

AppModel::AppModel(Dependencies deps, QObject *parent)
    : QObject(parent)
    , m_privateChats(orDefault(std::move(deps.privateChats), [] { return std::make_unique<NoPrivateChats>(); }))
    , m_clock(deps.clock ? *deps.clock : Clock::system())
    , m_diagnostics(std::make_unique<Diagnostics>(m_clock))
{
    m_overlay = std::make_unique<OverlayController>(m_clock, std::move(deps.overlaySounds));
    m_xObservers = orDefault(std::move(deps.xObservers), [] { return std::make_unique<NoXObservers>(); });
    m_preferences = std::make_unique<Preferences>();
    m_keptPages = orDefault(std::move(deps.keptPages), [] { return std::make_unique<NoKeptPages>(); });
    m_readSaved = deps.readSaved ? std::move(deps.readSaved) : ReadSaved(readProtected);
    m_writeSaved = deps.writeSaved ? std::move(deps.writeSaved) : WriteSaved(writeProtected);
    m_siteVisits = orDefault(std::move(deps.siteVisits),
                             [this, poll = deps.watchPages] { return OwnSiteVisits::make(m_readSaved, m_writeSaved, m_clock, poll); });

    // A failed installation shows up later, when protected storage is first used.
    if (deps.installStorageHelper)
        deps.installStorageHelper();
    else
        StorageHelperInstaller::installFromBundleInBackground();

    m_config = deps.config ? *deps.config : AppConfig::load();
    if (deps.makeSession)
        m_auth = deps.makeSession(m_config);
    else
        m_auth = std::make_unique<AccountSession>(m_config, m_readSaved, m_writeSaved, &m_clock);
    m_secretService = std::make_unique<SecretServiceWatch>();
    m_session = std::make_unique<SessionController>(*this);
    // The provider holds the session source, not the model.
    SessionSource *session = m_auth.get();
    m_api = std::make_unique<ApiClient>(m_config, [session] { return sessionToken(session); });
    // The conversation first: the other controllers follow its focus.
    m_conversation = std::make_unique<ConversationController>(*this);
    m_account = std::make_unique<AccountController>(*this);
    m_deviceSync = std::make_unique<DeviceWatcherSync>(*this);
    m_keptPagesController = std::make_unique<KeptPagesController>(*this);
    m_watcherList = std::make_unique<WatcherListController>(*this);
    m_intake = std::make_unique<AlertIntake>(*this);
    wireCallbacks();
}

AppModel::~AppModel() = default;

void AppModel::start()
{
    m_session->start();
}

void AppModel::wireCallbacks()
{
    wireSiteVisits();
    // A conversation read on this computer needs the step that lets browsers show their pages.
    QObject::connect(m_privateChats.get(), &PrivateChatsService::pageReadingNeeded, this,
                     [] { AccessibilityStepOffer::shared().offer(); });
    QObject::connect(m_siteVisits.get(), &SiteVisitsService::changed, this, &AppModel::siteVisitsChanged);
}

void AppModel::wireSiteVisits()
{
    m_siteVisits->setRequiresLocalRule(true);
    SiteVisitsService *visits = m_siteVisits.get();
    Diagnostics *diagnostics = m_diagnostics.get();
    QObject::connect(visits, &SiteVisitsService::diagnostic, diagnostics,
                     [diagnostics](const QString &code, const std::optional<QString> &monitorID, std::optional<qint64> count) {
                         diagnostics->record(code, monitorID, count);
                     });
    AlertIntake *intake = m_intake.get();
    QObject::connect(visits, &SiteVisitsService::activationTested, intake, [intake](const SiteVisitRequest &request) {
        intake->announceCreated(request.title(), request.color, request.volume);
    });
    QObject::connect(visits, &SiteVisitsService::visited, intake, &AlertIntake::siteVisitOccurred);
    QPointer<DeviceWatcherSync> sync(m_deviceSync.get());
    m_siteVisits->setJudges(
        [sync](SiteVisitRequest request, QStringList current, std::optional<QStringList> previous) {
            return DeviceWatcherSync::judgeAddresses(sync, std::move(request), std::move(current), std::move(previous));
        },
        [sync](SiteVisitRequest request, QString current, std::optional<QString> previous) {
            return DeviceWatcherSync::judgeContent(sync, std::move(request), std::move(current), std::move(previous));
        });
    KeptPagesService *kept = m_keptPages.get();
    m_siteVisits->setPageSources(
        [](const QStringList &apps, const QStringList &hosts, const QSet<QString> &browsers, bool allApps) {
            return NotificationBanners::shared().pages(apps, hosts, browsers, allApps);
        },
        [kept] { return kept->openPages(); });
}

void AppModel::cancelCurrentWork()
{
    m_account->cancelAccountAuthorization();
    m_overlay->clear();
    m_conversation->cancel();
}
