#pragma once

#include "account/ProtectedKeychainStore.h"
#include "api/AppConfig.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class KeptPagesService;
class PrivateChatsService;
class SessionSource;
class SiteVisitsService;
class SoundPlayer;
class XObserversService;

// What the app model is built from. Every member left empty takes the program's own: the system clock,
// the configuration from the environment and settings, the protected store, the storage helper
// installed from the resources, the account's session store and the neighbour services as far as
// they exist.
struct AppModelDependencies
{
    using ReadSaved = std::function<QCoro::Task<ProtectedKeychainStore::ReadResult>(QString key)>;
    // Writes one protected key, or removes it when no value is given; true on success.
    using WriteSaved = std::function<QCoro::Task<bool>(std::optional<QString> value, QString key)>;

    // Out of line, so that a maker of the model needs only the services it fills in.
    AppModelDependencies();
    AppModelDependencies(AppModelDependencies &&) noexcept;
    AppModelDependencies &operator=(AppModelDependencies &&) noexcept;
    ~AppModelDependencies();

    Clock *clock = nullptr;
    std::optional<AppConfig> config;
    std::function<std::unique_ptr<SessionSource>(const AppConfig &)> makeSession;
    ReadSaved readSaved;
    WriteSaved writeSaved;
    std::function<void()> installStorageHelper;
    std::unique_ptr<SoundPlayer> overlaySounds;
    std::unique_ptr<PrivateChatsService> privateChats;
    std::unique_ptr<SiteVisitsService> siteVisits;
    // The program's own site-visit centre watches the pages open on this computer (tests leave it idle).
    bool watchPages = false;
    std::unique_ptr<KeptPagesService> keptPages;
    std::unique_ptr<XObserversService> xObservers;
};
