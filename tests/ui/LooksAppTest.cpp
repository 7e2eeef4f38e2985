// The look, sounds and connections tabs on the real app model: the development server on the loopback,
// this computer's settings, the overlay, and the session's Secret Service behind the storage helper.
#include "../app/IntakeFixture.h"

#include "alerts/OverlayController.h"

#include "Keyring.h"

#include "account/Keychain.h"
#include "account/StorageHelperInstaller.h"
#include "alerts/Preferences.h"
#include "alerts/SoundLibrary.h"
#include "app/AccountController.h"
#include "app/AppContentModel.h"
#include "app/SessionController.h"
#include "app/WatcherListController.h"
#include "support/Language.h"
#include "ui/ConnectionsPane.h"
#include "ui/ContentView.h"
#include "ui/LookPane.h"
#include "ui/PaneParts.h"
#include "ui/SoundLibraryPane.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

using namespace intake;

namespace {

template<typename T>
T *child(QWidget *root, const QString &name)
{
    T *found = root->findChild<T *>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

class LooksAppTest : public IntakeTest
{
protected:
    void open(Pane pane)
    {
        content = std::make_unique<AppContentModel>(*model);
        view = std::make_unique<ContentView>(content.get(), *clock);
        view->show();
        view->setPane(pane);
    }
    void TearDown() override
    {
        view.reset();
        content.reset();
        IntakeTest::TearDown();
    }

    std::unique_ptr<AppContentModel> content;
    std::unique_ptr<ContentView> view;
};

TEST_F(LooksAppTest, TheLookTabWritesThisComputersSettingsAndPreviewsWithThem)
{
    make();
    startListening();
    open(Pane::look);
    QWidget *pane = view->paneWidget(Pane::look);
    child<QSlider>(pane, QStringLiteral("level_speakers"))->setValue(12);
    (child<QAbstractButton>(pane, QStringLiteral("backing_solid")))->click();

    // The tap shows a preview band with the backing just chosen.
    EXPECT_EQ(model->overlay().backing(), StripeBacking::solid);
    ASSERT_TRUE(model->overlay().presentations().current.has_value());
    EXPECT_EQ(model->overlay().presentations().current->soundKey, SoundKey::softChime);

    // A restart reads them back, and the pane shows them.
    view.reset();
    content.reset();
    model.reset();
    make();
    EXPECT_EQ(model->preferences().backing(), StripeBacking::solid);
    EXPECT_DOUBLE_EQ(model->preferences().speakerLevel(), 0.6);
    open(Pane::look);
    pane = view->paneWidget(Pane::look);
    EXPECT_EQ(child<QLabel>(pane, QStringLiteral("levelValue_speakers"))->text(), QStringLiteral("60%"));
    EXPECT_TRUE(child<TapCard>(pane, QStringLiteral("backing_solid"))->isMarked());
}

TEST_F(LooksAppTest, TheSoundsTabSavesAServerWatchersChoiceAndDropsThisComputersOverride)
{
    Json monitors = Json::array({watcher("r1")});
    server.route("GET", QStringLiteral("/v1/monitors"), [&monitors](const StubRequest &) { return StubReply::json(monitors); });
    server.route("PUT", QStringLiteral("/v1/rules/*/sound"), [&monitors](const StubRequest &request) {
        monitors[0]["rule"]["delivery"]["soundKey"] = request.json()["soundKey"];
        monitors[0]["rule"]["delivery"]["audioAssetIds"] = request.json()["audioAssetIds"];
        return StubReply::text(204);
    });
    make();
    startListening();
    ASSERT_EQ(model->session().monitors().size(), 1);
    model->watcherList().setLocal(model->session().monitors().first(), SoundKey::bubble, false, false);
    ASSERT_EQ(model->watcherList().soundTargets().first().selection.soundKey, SoundKey::bubble);
    const QString asset = SoundLibrary::all().first().id;

    open(Pane::watchers);
    ContentView::postOpenSoundLibrary(QStringLiteral("server:r1"));
    auto *pane = qobject_cast<SoundLibraryPane *>(view->paneWidget(Pane::sounds));
    ASSERT_TRUE(pane && pane->isVisible());
    EXPECT_EQ(pane->targetID(), QStringLiteral("server:r1"));
    EXPECT_TRUE(child<QWidget>(pane, QStringLiteral("sound_bubble"))->property("selected").toBool());

    // Auditioning plays on the model's preview player, not the band's.
    (child<QAbstractButton>(pane, QStringLiteral("play_") + asset))->click();
    EXPECT_EQ(pane->auditionID(), asset);
    EXPECT_EQ(model->watcherList().soundAudition().lastPlayedAssetID(), asset);
    EXPECT_FALSE(model->overlay().presentations().current.has_value());

    (child<QAbstractButton>(pane, QStringLiteral("choose_") + asset))->click();
    QPushButton *save = child<QPushButton>(pane, QStringLiteral("saveSounds"));
    ASSERT_TRUE(save->isEnabled());
    save->click();
    ASSERT_TRUE(spinUntil([&] { return pane->status().has_value(); }, 10000));
    EXPECT_EQ(pane->status(), interfaceText("Salvo. Os próximos alertas usarão sua escolha.", "Saved. Future alerts will use your selection."));
    const QList<StubRequest> sent = server.requestsTo("PUT", "/v1/rules/r1/sound");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().json(), (Json{{"soundKey", "bubble"}, {"audioAssetIds", {asset.toStdString()}}}));
    // This computer's override no longer replaces the watcher's own sound; the choice is the saved one.
    EXPECT_FALSE(model->watcherList().surfacePreferences().value(QStringLiteral("r1")).soundKey.has_value());
    EXPECT_EQ(model->watcherList().soundTargets().first().selection.assetIds, QStringList{asset});
    EXPECT_FALSE(save->isEnabled());
}

TEST_F(LooksAppTest, TheSoundsTabKeepsItsChoiceWhileTheWindowIsMinimised)
{
    Json monitors = Json::array({watcher("r1")});
    server.route("GET", QStringLiteral("/v1/monitors"), [&monitors](const StubRequest &) { return StubReply::json(monitors); });
    server.route("PUT", QStringLiteral("/v1/rules/*/sound"), [&monitors](const StubRequest &request) {
        monitors[0]["rule"]["delivery"]["soundKey"] = request.json()["soundKey"];
        monitors[0]["rule"]["delivery"]["audioAssetIds"] = request.json()["audioAssetIds"];
        return StubReply::text(204);
    });
    make();
    startListening();
    ASSERT_EQ(model->session().monitors().size(), 1);
    open(Pane::sounds);
    auto *pane = qobject_cast<SoundLibraryPane *>(view->paneWidget(Pane::sounds));
    ASSERT_TRUE(pane && pane->isVisible());
    const QString asset = SoundLibrary::all().first().id;
    const QString saved = interfaceText("Salvo. Os próximos alertas usarão sua escolha.", "Saved. Future alerts will use your selection.");

    // Minimised and restored while the choice is saved: the choice stays and the save reports.
    (child<QAbstractButton>(pane, QStringLiteral("choose_") + asset))->click();
    (child<QPushButton>(pane, QStringLiteral("saveSounds")))->click();
    view->setWindowState(Qt::WindowMinimized);
    view->setWindowState(Qt::WindowNoState);
    EXPECT_EQ(pane->selection().assetIds, QStringList{asset});
    ASSERT_TRUE(spinUntil([&] { return pane->status().has_value(); }, 10000));
    EXPECT_EQ(pane->status(), saved);
    EXPECT_EQ(server.requestsTo("PUT", "/v1/rules/r1/sound").size(), 1);

    // A new choice, not saved yet, takes the saved line away.
    (child<QAbstractButton>(pane, QStringLiteral("choose_bubble")))->click();
    EXPECT_FALSE(pane->status());
    EXPECT_FALSE(child<QLabel>(pane, QStringLiteral("soundStatus"))->isVisibleTo(pane));
    EXPECT_TRUE(child<QPushButton>(pane, QStringLiteral("saveSounds"))->isEnabled());

    // Opened again, it starts from what is stored.
    view->setPane(Pane::look);
    view->setPane(Pane::sounds);
    EXPECT_EQ(pane->selection().assetIds, QStringList{asset});
    EXPECT_FALSE(pane->status());
}

TEST_F(LooksAppTest, TheModelChangingWhileASoundsMenuIsOpenLeavesTheRowsInPlace)
{
    listWatchers(Json::array({watcher("r1")}));
    make();
    startListening();
    ASSERT_EQ(model->session().monitors().size(), 1);
    open(Pane::sounds);
    auto *pane = qobject_cast<SoundLibraryPane *>(view->paneWidget(Pane::sounds));
    ASSERT_TRUE(pane && pane->isVisible());
    const QString asset = SoundLibrary::all().first().id;
    QPointer<QWidget> row = child<QWidget>(pane, QStringLiteral("sound_") + asset);
    int changes = 0;
    QObject::connect(content.get(), &ContentModel::changed, pane, [&] { ++changes; });

    bool menuShown = false;
    QTimer::singleShot(0, pane, [&] {
        QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        menuShown = menu != nullptr;
        // This computer's sound of the watcher changes, as it does from its editor or the tray.
        model->watcherList().setLocal(model->session().monitors().first(), SoundKey::bubble, false, false);
        spin(50);
        if (menu)
            menu->close();
    });
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), row->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(row, &menuEvent);
    EXPECT_TRUE(menuShown);
    EXPECT_GT(changes, 0) << "the model changed while the menu was open";
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(row);
}

class ConnectionsAppTest : public LooksAppTest
{
protected:
    void SetUp() override
    {
        LooksAppTest::SetUp();
        ASSERT_NE(StorageHelperInstaller::installFromBundle(), StorageHelperInstaller::Outcome::failed);
        clearItems();
        std::lock_guard guard(Keychain::storage().lock);
        Keychain::storage().store.unblock();
    }
    void TearDown() override
    {
        LooksAppTest::TearDown();
        clearItems();
    }
    static void clearItems()
    {
        Keyring::clear(Keyring::helperService, Keyring::itemAccount);
        Keyring::clear(Keyring::appService, Keyring::itemAccount);
    }
    // The program's own protected store: no stand-ins for reading and writing.
    void makeWithRealStore()
    {
        make(true, [](AppModel::Dependencies &deps) {
            deps.readSaved = {};
            deps.writeSaved = {};
        });
    }
    void type(ConnectionsPane *pane, const char *field, const QString &text)
    {
        child<QLineEdit>(pane, QString::fromLatin1(field))->setText(text);
    }
    QStringList valueLines(ConnectionsPane *pane)
    {
        QStringList texts;
        for (QLabel *label : pane->findChildren<QLabel *>(QStringLiteral("keyValueLine")))
            texts << label->text();
        return texts;
    }
};

TEST_F(ConnectionsAppTest, ToolServersAndKeysRoundTripThroughTheServerAndThisComputersKeyring)
{
    makeWithRealStore();
    startListening();
    open(Pane::connections);
    auto *pane = qobject_cast<ConnectionsPane *>(view->paneWidget(Pane::connections));
    ASSERT_TRUE(pane && pane->isVisible());
    ASSERT_TRUE(spinUntil([&] { return server.requestsTo("GET", "/v1/integrations/youtube").size() == 1; }));
    (child<QToolButton>(pane, QStringLiteral("advancedToggle")))->click();

    // A tool server: connected, listed, disconnected.
    type(pane, "serverName", QStringLiteral(" docs "));
    type(pane, "serverUrl", QStringLiteral("https://docs.example/mcp"));
    (child<QPushButton>(pane, QStringLiteral("connectServer")))->click();
    ASSERT_TRUE(spinUntil([&] { return pane->findChildren<QWidget *>(QStringLiteral("serverRow")).size() == 1; }));
    EXPECT_EQ(child<QLabel>(pane, QStringLiteral("serverStatus"))->text(),
              interfaceText("Conectado, mas esse servidor não ofereceu nenhuma ferramenta.", "Connected, but that server offered no tools."));
    (child<QAbstractButton>(pane, QStringLiteral("disconnectServer")))->click();
    ASSERT_TRUE(spinUntil([&] { return pane->findChildren<QWidget *>(QStringLiteral("serverRow")).isEmpty(); }));
    EXPECT_EQ(server.requestsTo("DELETE", "/v1/connections/mcp/docs").size(), 1);

    // A key: saved on the server without its value, kept in this computer's keyring, shown here.
    type(pane, "keyOrigin", QStringLiteral("https://api.github.com"));
    type(pane, "keyName", QStringLiteral("gh token"));
    type(pane, "keyValue", QStringLiteral("ghp_0123456789"));
    (child<QPushButton>(pane, QStringLiteral("saveKey")))->click();
    ASSERT_TRUE(spinUntil([&] { return model->account().secrets().size() == 1 && model->account().revealSecret(model->account().secrets().first()); }, 20000));
    const UserSecret key = model->account().secrets().first();
    EXPECT_EQ(key.name, QStringLiteral("GH_TOKEN"));
    const auto stored = runCoro(Keychain::read(QStringLiteral("secret:") + key.id));
    ASSERT_TRUE(stored.isValue());
    EXPECT_EQ(stored.text(), QStringLiteral("ghp_0123456789"));
    QAbstractButton *eye = child<QAbstractButton>(pane, QStringLiteral("revealKey"));
    ASSERT_TRUE(eye->isEnabled());
    eye->click();
    EXPECT_EQ(valueLines(pane), QStringList{QStringLiteral("ghp_0123456789")});

    // Another computer: the key is listed, its value cannot be shown.
    ASSERT_TRUE(runCoro(Keychain::set(std::nullopt, QStringLiteral("secret:") + key.id)));
    view.reset();
    content.reset();
    model.reset();
    makeWithRealStore();
    startListening();
    open(Pane::connections);
    pane = qobject_cast<ConnectionsPane *>(view->paneWidget(Pane::connections));
    ASSERT_TRUE(spinUntil([&] { return model->account().secrets().size() == 1; }, 20000));
    spin(200);
    EXPECT_EQ(model->account().revealSecret(model->account().secrets().first()), std::nullopt);
    EXPECT_FALSE(child<QAbstractButton>(pane, QStringLiteral("revealKey"))->isEnabled());
    EXPECT_FALSE(model->session().protectedStorageError());
}

} // namespace
