#include "account/Keychain.h"
#include "app/AlertIntake.h"
#include "app/AppContentModel.h"
#include "app/HarkwellApp.h"
#include "app/KeptPagesAdapter.h"
#include "app/SessionController.h"
#include "app/WatcherListController.h"
#include "companions/PrivateChatCenter.h"
#include "companions/XObserverCoordinator.h"
#include "platform/Lang.h"
#include "platform/Log.h"
#include "platform/QuitSignals.h"
#include "platform/Tasks.h"
#include "ui/ContentView.h"
#include "ui/keptpages/KeptPagesSection.h"

#include <QApplication>
#include <QPointer>

namespace {

// How long protected storage may still work once the quit's own writes ended: a write in flight ends
// well within it, a helper waiting for the keyring is ended at it.
constexpr std::chrono::milliseconds protectedWorkAtQuit{5000};

// The window and the tray panel show the same content, both read through one adapter of the model.
AppContentModel &contentModelOf(AppModel &model)
{
    static QPointer<AppContentModel> shared;
    if (!shared) {
        AppContentModel::Hooks hooks;
        hooks.sendTestEvent = [&model] { model.watcherList().sendTestEvent(); };
        hooks.signIn = [&model] { model.session().signIn(); };
        hooks.retrySavedAccess = [&model] { model.session().retrySavedAccess(); };
        hooks.signInAgain = [&model] { model.session().signInAgain(); };
        hooks.signOut = [&model] { model.session().signOut(); };
        hooks.refreshHistory = [&model] { return model.intake().refreshHistory(); };
        hooks.keptPagesSection = [](QWidget *parent) -> QWidget * { return new KeptPagesSection(KeptPages::shared(), parent); };
        shared = new AppContentModel(model, std::move(hooks), &model);
    }
    return *shared;
}

} // namespace

int main(int argc, char **argv)
{
    Log::installEscaping();
    QApplication application(argc, argv);
    L::installCatalogue();
    QuitSignals::install();
    QApplication::setApplicationName(QStringLiteral("Harkwell"));
    HarkwellApp app;
    if (!app.claimSingleInstance())
        return 0;
    AppModel::Dependencies dependencies;
    dependencies.keptPages = std::make_unique<KeptPagesAdapter>();
    dependencies.privateChats = std::make_unique<PrivateChatCenter>();
    dependencies.watchPages = true;
    dependencies.xObservers = std::make_unique<XObserverCoordinator>();
    app.launch(std::move(dependencies), [](AppModel &model, QWidget *parent) -> QWidget * {
        return new ContentView(&contentModelOf(model), model.clock(), parent);
    });
    QApplication::exec();
    // The quit's writes (the session's token, the watchers' pages) were awaited as the event loop ended;
    // protected storage ends before the objects it reports to and the settings it marks go.
    Keychain::close(protectedWorkAtQuit);
    return 0;
}
