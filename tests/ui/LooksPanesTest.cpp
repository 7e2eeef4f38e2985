// The look, sounds and connections panes on a model of the test's.
#include "LooksModel.h"

#include "support/ApiTestSupport.h"
#include "support/Coro.h"

#include "alerts/AlertPresentation.h"
#include "alerts/Preferences.h"
#include "alerts/SoundLibrary.h"
#include "api/ApiError.h"
#include "platform/Lang.h"
#include "ui/ConnectionsPane.h"
#include "ui/ContentView.h"
#include "ui/Controls.h"
#include "ui/LookPane.h"
#include "ui/PaneParts.h"
#include "ui/SoundLibraryPane.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QApplication>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

QString expected(const char *portuguese, const char *english)
{
    return QString::fromUtf8(L::portuguese() ? portuguese : english);
}

template<typename T>
T *child(QWidget *root, const QString &name)
{
    T *found = root->findChild<T *>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

std::shared_ptr<const SoundLibrary> catalogue()
{
    static QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("catalog.json")));
    if (!file.exists()) {
        file.open(QIODevice::WriteOnly);
        const auto entry = [](const char *id, const char *title, const char *category) {
            return Json{{"id", id}, {"title", title}, {"category", category}, {"duration", 1.25},
                        {"file", std::string("hkw_") + id + ".mp3"}, {"author", "Ana"},
                        {"sourceUrl", "https://sounds.example/a"}, {"licenseUrl", "https://sounds.example/l"}};
        };
        file.write(QByteArray::fromStdString(Json::array({entry("coin", "Coin drop", "vendas"), entry("bell", "Desk bell", "vendas"),
                                                          entry("ding", "Ding", "mensagens")})
                                                 .dump()));
        file.close();
    }
    return std::make_shared<const SoundLibrary>(folder.path());
}

class SoundsTest : public ::testing::Test
{
protected:
    void SetUp() override { SoundLibrary::setShared(catalogue()); }
    void TearDown() override { SoundLibrary::setShared(nullptr); }

    QStringList rows(SoundLibraryPane &pane)
    {
        QStringList names;
        QWidget *list = pane.findChild<QWidget *>(QStringLiteral("soundList"));
        for (TapCard *row : list->findChildren<TapCard *>(QRegularExpression(QStringLiteral("^sound_")))) {
            if (row->isVisibleTo(list))
                names << row->objectName().mid(6);
        }
        return names;
    }
    void choose(SoundLibraryPane &pane, const QString &id)
    {
        (child<QAbstractButton>(&pane, QStringLiteral("choose_") + id))->click();
    }

    MemoryDefaultsScope defaults;
    LooksModel model;
};

TEST_F(SoundsTest, SearchAndCategoriesFilterTheList)
{
    SoundLibraryPane pane(&model);
    pane.show();
    const QStringList everything{"cash", "soft_chime", "bubble", "wood_tick", "sparkle", "coin", "bell", "ding"};
    EXPECT_EQ(rows(pane), everything);
    EXPECT_TRUE(child<QLabel>(&pane, QStringLiteral("librarySize"))->text().startsWith(QStringLiteral("8 ")));

    // A category hides the built-in sounds; the search reads title and category label, folded.
    (child<QAbstractButton>(&pane, QStringLiteral("category_vendas")))->click();
    EXPECT_EQ(rows(pane), (QStringList{"coin", "bell"}));
    QLineEdit *search = child<QLineEdit>(&pane, QStringLiteral("soundSearch"));
    search->setText(QStringLiteral("BÉLL"));
    EXPECT_EQ(rows(pane), QStringList{"bell"});
    search->setText(L::portuguese() ? QStringLiteral("vendas") : QStringLiteral("sales"));
    EXPECT_EQ(rows(pane), (QStringList{"coin", "bell"}));
    search->setText(QStringLiteral("zzz"));
    EXPECT_TRUE(rows(pane).isEmpty());
    QLabel *empty = child<QLabel>(&pane, QStringLiteral("emptyList"));
    EXPECT_TRUE(spinUntil([&] { return empty->isVisibleTo(&pane); }));

    // A built-in label is searched in the interface language only.
    (child<QAbstractButton>(&pane, QStringLiteral("category_all")))->click();
    search->setText(QStringLiteral("sino"));
    EXPECT_EQ(rows(pane).contains(QStringLiteral("soft_chime")), L::portuguese());
    // One space: every library sound (title and label), and the built-ins with a space in their label.
    search->setText(QStringLiteral(" "));
    EXPECT_TRUE(rows(pane).contains(QStringLiteral("ding")));
    EXPECT_EQ(rows(pane).contains(QStringLiteral("cash")), label(SoundKey::cash).contains(QLatin1Char(' ')));
    EXPECT_TRUE(rows(pane).contains(QStringLiteral("soft_chime")));

    // Without targets the library is a browser: choosing and saving are off, auditioning is not.
    EXPECT_TRUE(child<QLabel>(&pane, QStringLiteral("noTarget"))->isVisibleTo(&pane));
    EXPECT_FALSE(child<QWidget>(&pane, QStringLiteral("targetPicker"))->isVisibleTo(&pane));
    EXPECT_FALSE(child<QAbstractButton>(&pane, QStringLiteral("choose_ding"))->isEnabled());
    EXPECT_FALSE(child<QPushButton>(&pane, QStringLiteral("saveSounds"))->isEnabled());
    EXPECT_TRUE(child<QPushButton>(&pane, QStringLiteral("testSounds"))->isEnabled());
    (child<QAbstractButton>(&pane, QStringLiteral("play_ding")))->click();
    EXPECT_EQ(model.calls.last(), QStringLiteral("audition ding"));
}

TEST_F(SoundsTest, ChoosingPlaybackAndSavingFollowTheTarget)
{
    model.targets = {{QStringLiteral("server:r1"), QStringLiteral("Vendas"), {SoundKey::cash, {}}},
                     {QStringLiteral("server:r2"), QStringLiteral("Pix"), {SoundKey::cash, {QStringLiteral("coin"), QStringLiteral("bell")}}}};
    SoundLibraryPane pane(&model);
    pane.setInitialTarget(QStringLiteral("server:r2"));
    pane.show();
    QPushButton *save = child<QPushButton>(&pane, QStringLiteral("saveSounds"));
    QPushButton *test = child<QPushButton>(&pane, QStringLiteral("testSounds"));

    // Two assets open on random play with both marked.
    EXPECT_EQ(pane.targetID(), QStringLiteral("server:r2"));
    EXPECT_TRUE(pane.random());
    EXPECT_TRUE(child<QPushButton>(&pane, QStringLiteral("playRandom"))->isChecked());
    EXPECT_TRUE(child<QWidget>(&pane, QStringLiteral("sound_coin"))->property("selected").toBool());
    EXPECT_TRUE(child<QWidget>(&pane, QStringLiteral("sound_bell"))->property("selected").toBool());
    EXPECT_EQ(child<QLabel>(&pane, QStringLiteral("selectionSummary"))->text(), expected("2 sons escolhidos", "2 selected sounds"));
    EXPECT_FALSE(save->isEnabled()); // nothing changed

    // Random: choosing toggles; the last one removed disables test and save.
    choose(pane, QStringLiteral("coin"));
    choose(pane, QStringLiteral("bell"));
    EXPECT_TRUE(pane.selection().assetIds.isEmpty());
    EXPECT_FALSE(test->isEnabled());
    EXPECT_FALSE(save->isEnabled());
    choose(pane, QStringLiteral("bell"));
    choose(pane, QStringLiteral("ding"));
    EXPECT_EQ(pane.selection().assetIds, (QStringList{"bell", "ding"}));
    // One sound keeps only the first.
    (child<QPushButton>(&pane, QStringLiteral("playOne")))->click();
    EXPECT_EQ(pane.selection().assetIds, QStringList{"bell"});
    choose(pane, QStringLiteral("coin"));
    EXPECT_EQ(pane.selection().assetIds, QStringList{"coin"});
    EXPECT_EQ(child<QLabel>(&pane, QStringLiteral("selectionSummary"))->text(), expected("Som fixo", "Fixed sound"));
    choose(pane, QStringLiteral("bubble"));
    EXPECT_EQ(pane.selection(), (MonitorSoundSelection{SoundKey::bubble, {}}));
    EXPECT_TRUE(child<QWidget>(&pane, QStringLiteral("sound_bubble"))->property("selected").toBool());

    // A reload of the watchers that keeps the target keeps the edit; another target drops it.
    model.set([&] { model.targets.append({QStringLiteral("site:X"), QStringLiteral("Site"), {SoundKey::softChime, {}}}); });
    EXPECT_EQ(pane.selection(), (MonitorSoundSelection{SoundKey::bubble, {}}));
    QComboBox *picker = child<QComboBox>(&pane, QStringLiteral("targetPicker"));
    // A renamed watcher shows its new title at once, and the edit under way stays.
    model.set([&] { model.targets[1].title = QStringLiteral("Pix recebido"); });
    EXPECT_EQ(picker->itemText(1), QStringLiteral("Pix recebido"));
    EXPECT_EQ(picker->currentText(), QStringLiteral("Pix recebido"));
    EXPECT_EQ(pane.selection(), (MonitorSoundSelection{SoundKey::bubble, {}}));
    picker->setCurrentIndex(0);
    Q_EMIT picker->activated(0);
    EXPECT_EQ(pane.targetID(), QStringLiteral("server:r1"));
    EXPECT_EQ(pane.selection(), (MonitorSoundSelection{SoundKey::cash, {}}));
    EXPECT_FALSE(pane.random());

    // Test and save take the selection being edited.
    choose(pane, QStringLiteral("ding"));
    test->click();
    EXPECT_EQ(model.tested.last(), (MonitorSoundSelection{SoundKey::cash, {QStringLiteral("ding")}}));
    ASSERT_TRUE(save->isEnabled());
    save->click();
    ASSERT_TRUE(spinUntil([&] { return pane.status().has_value(); }));
    EXPECT_EQ(model.saved.last().first, QStringLiteral("server:r1"));
    EXPECT_EQ(pane.status(), expected("Salvo. Os próximos alertas usarão sua escolha.", "Saved. Future alerts will use your selection."));
    EXPECT_TRUE(child<QLabel>(&pane, QStringLiteral("soundStatus"))->isVisibleTo(&pane));

    // A failed save says why and keeps the edit.
    model.saveFailure = QStringLiteral("Este monitor ou som não está mais disponível.");
    choose(pane, QStringLiteral("coin"));
    save->click();
    ASSERT_TRUE(spinUntil([&] { return pane.status().has_value() && !pane.saving(); }));
    EXPECT_TRUE(pane.status()->contains(QStringLiteral("não está mais disponível"))) << pane.status()->toStdString();
    EXPECT_EQ(pane.selection().assetIds, QStringList{"coin"});
    EXPECT_TRUE(save->isEnabled());
}

TEST_F(SoundsTest, AuditionsAndTheNotificationOpenTheRightTarget)
{
    model.targets = {{QStringLiteral("server:r1"), QStringLiteral("Vendas"), {SoundKey::cash, {}}},
                     {QStringLiteral("private:P"), QStringLiteral("Conversa"), {SoundKey::softChime, {}}}};
    model.conn = Connection::listening();
    model.monitors = 1;
    ContentView view(&model, model.clock);
    view.show();
    ContentView::postOpenSoundLibrary(QStringLiteral("private:P"));
    EXPECT_EQ(view.pane(), Pane::sounds);
    auto *pane = qobject_cast<SoundLibraryPane *>(view.paneWidget(Pane::sounds));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->targetID(), QStringLiteral("private:P"));
    // Already open: a new target is opened at once; an unknown one opens the first.
    ContentView::postOpenSoundLibrary(QStringLiteral("server:gone"));
    EXPECT_EQ(pane->targetID(), QStringLiteral("server:r1"));

    // A started audition shows the stop button until it is pressed; a refused one says so.
    IconButton *stop = child<IconButton>(pane, QStringLiteral("stopPreview"));
    EXPECT_FALSE(stop->isVisibleTo(pane));
    (child<QAbstractButton>(pane, QStringLiteral("play_coin")))->click();
    EXPECT_EQ(pane->auditionID(), QStringLiteral("coin"));
    EXPECT_TRUE(stop->isVisibleTo(pane));
    model.auditionStarts = false;
    (child<QAbstractButton>(pane, QStringLiteral("play_cash")))->click();
    EXPECT_EQ(pane->status(), expected("Não foi possível iniciar a prévia. Aguarde o alerta atual terminar e tente novamente.",
                                       "Could not start preview. Wait for the current alert to finish, then try again."));
    EXPECT_EQ(pane->auditionID(), QStringLiteral("coin"));
    stop->click();
    EXPECT_FALSE(pane->auditionID());
    EXPECT_EQ(model.calls.last(), QStringLiteral("stopAudition"));

    // Leaving the tab stops the preview player and forgets the pane's state.
    choose(*pane, QStringLiteral("ding"));
    view.setPane(Pane::look);
    EXPECT_EQ(model.calls.last(), QStringLiteral("stopAudition"));
    view.setPane(Pane::sounds);
    EXPECT_EQ(pane->selection(), (MonitorSoundSelection{SoundKey::cash, {}}));
}

// The user's own sound files that cannot play are named, looked for afresh each time the pane opens.
TEST_F(SoundsTest, TheUsersFilesThatCannotPlayAreNamed)
{
    model.unreadable = {QStringLiteral("cash.m4a"), QStringLiteral("soft_chime/two.mp3")};
    SoundLibraryPane pane(&model);
    pane.show();
    QLabel *line = child<QLabel>(&pane, QStringLiteral("unreadableSounds"));
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(spinUntil([&] { return line->isVisibleTo(&pane); }));
    EXPECT_TRUE(line->text().contains(QStringLiteral("cash.m4a"))) << line->text().toStdString();
    EXPECT_TRUE(line->text().contains(QStringLiteral("soft_chime/two.mp3"))) << line->text().toStdString();
    EXPECT_TRUE(line->text().startsWith(expected("Estes arquivos em ~/.config/harkwell/sounds não puderam ser lidos",
                                                 "These files in ~/.config/harkwell/sounds could not be read")))
        << line->text().toStdString();

    model.unreadable.clear();
    pane.hide();
    pane.show();
    EXPECT_TRUE(spinUntil([&] { return !line->isVisibleTo(&pane); }));
}

TEST_F(SoundsTest, RowsOutliveChangesOfTheModel)
{
    model.targets = {{QStringLiteral("server:r1"), QStringLiteral("Vendas"), {SoundKey::cash, {}}}};
    SoundLibraryPane pane(&model);
    pane.resize(480, 600);
    pane.show();
    QPointer<QWidget> row = child<QWidget>(&pane, QStringLiteral("sound_coin"));
    QPointer<QAbstractButton> choice = child<QAbstractButton>(&pane, QStringLiteral("choose_coin"));

    // The model changes while the row's menu is open: the row and its menu stay.
    bool menuShown = false;
    QTimer::singleShot(0, &pane, [&] {
        QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        menuShown = menu != nullptr;
        model.set([] {});
        model.set([&] { model.targets.append({QStringLiteral("site:X"), QStringLiteral("Site"), {SoundKey::bubble, {}}}); });
        if (menu)
            menu->close();
    });
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), row->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(row, &menuEvent);
    EXPECT_TRUE(menuShown);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(row && choice);

    // Choosing keeps the focus on the row chosen and the list where it was.
    QScrollArea *list = child<QScrollArea>(&pane, QStringLiteral("soundScroll"));
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
    const int scrolled = list->verticalScrollBar()->value();
    QApplication::setActiveWindow(&pane);
    choice->setFocus();
    QTest::keyClick(choice, Qt::Key_Space);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(row && choice);
    EXPECT_EQ(pane.selection().assetIds, QStringList{"coin"});
    EXPECT_TRUE(row->property("selected").toBool());
    EXPECT_EQ(QApplication::focusWidget(), choice.data());
    EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);
}

TEST(LookPaneTest, CardsSlidersAndTapsWorkThePreferences)
{
    MemoryDefaultsScope defaults;
    LooksModel model;
    model.prefs.setBacking(StripeBacking::capsule);
    model.prefs.setSpeakerLevel(0.333);
    LookPane pane(&model);
    pane.show();
    auto *colours = child<QWidget>(&pane, QStringLiteral("lookColours"));
    EXPECT_FALSE(colours->isVisibleTo(&pane));
    EXPECT_TRUE(child<TapCard>(&pane, QStringLiteral("backing_capsule"))->isMarked());

    // Loading a level off the grid shows it and stores nothing back.
    EXPECT_EQ(child<QLabel>(&pane, QStringLiteral("levelValue_speakers"))->text(), QStringLiteral("33%"));
    EXPECT_DOUBLE_EQ(model.prefs.speakerLevel(), 0.333);
    EXPECT_EQ(LookPane::percent(0.125), QStringLiteral("13%"));
    EXPECT_EQ(LookPane::percent(0), QStringLiteral("0%"));

    // Moving a slider snaps to the grid and stores the share.
    QSlider *headphones = child<QSlider>(&pane, QStringLiteral("level_headphones"));
    headphones->setValue(15);
    EXPECT_DOUBLE_EQ(model.prefs.headphoneLevel(), 0.75);
    EXPECT_EQ(child<QLabel>(&pane, QStringLiteral("levelValue_headphones"))->text(), QStringLiteral("75%"));
    EXPECT_DOUBLE_EQ(Preferences().headphoneLevel(), 0.75); // stored

    // A card chooses the backing and previews it with the soft chime; colours and animations appear.
    (child<QAbstractButton>(&pane, QStringLiteral("backing_glass")))->click();
    EXPECT_EQ(model.prefs.backing(), StripeBacking::glass);
    EXPECT_EQ(model.calls.last(), QStringLiteral("preview sound soft_chime"));
    EXPECT_TRUE(child<TapCard>(&pane, QStringLiteral("backing_glass"))->isMarked());
    EXPECT_FALSE(child<TapCard>(&pane, QStringLiteral("backing_capsule"))->isMarked());
    EXPECT_TRUE(colours->isVisibleTo(&pane));
    EXPECT_TRUE(child<QWidget>(&pane, QStringLiteral("lookAnimations"))->isVisibleTo(&pane));

    (child<QAbstractButton>(&pane, QStringLiteral("sound_wood_tick")))->click();
    (child<QAbstractButton>(&pane, QStringLiteral("level_warn")))->click();
    (child<QAbstractButton>(&pane, QStringLiteral("style_siren")))->click();
    EXPECT_EQ(model.calls.mid(model.calls.size() - 3),
              (QStringList{"preview sound wood_tick", "preview level warn", "preview style siren"}));
}

TEST(LookPaneTest, TheSoundTilesShareOneHeight)
{
    MemoryDefaultsScope defaults;
    LooksModel model;
    for (int width : {480, 520, 680}) {
        SCOPED_TRACE(width);
        LookPane pane(&model);
        pane.resize(width, 1400);
        pane.show();
        spin(20);
        QSet<int> heights;
        QStringList seen;
        for (SoundKey key : allCases<SoundKey>()) {
            auto *tile = child<QWidget>(&pane, QStringLiteral("sound_") + rawValue(key));
            heights.insert(tile->height());
            seen << QStringLiteral("%1 %2").arg(rawValue(key)).arg(tile->height());
        }
        EXPECT_EQ(heights.size(), 1) << seen.join(QStringLiteral(", ")).toStdString();
    }
}

TEST_F(SoundsTest, CategoriesBeyondTheEdgeShowThatTheyScroll)
{
    // A library of more categories than the pane's width holds.
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("catalog.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    Json entries = Json::array();
    for (const char *category : {"vendas", "mensagens", "alertas", "natureza", "jogos", "musica", "escritorio", "diversos"})
        entries.push_back(Json{{"id", category}, {"title", category}, {"category", category}, {"duration", 1.0},
                               {"file", std::string("hkw_") + category + ".mp3"}, {"author", "Ana"},
                               {"sourceUrl", "https://sounds.example/a"}, {"licenseUrl", "https://sounds.example/l"}});
    file.write(QByteArray::fromStdString(entries.dump()));
    file.close();
    SoundLibrary::setShared(std::make_shared<const SoundLibrary>(folder.path()));

    SoundLibraryPane pane(&model);
    pane.resize(480, 700);
    pane.show();
    spin(20);
    QAbstractButton *first = child<QAbstractButton>(&pane, QStringLiteral("category_all"));
    auto *strip = qobject_cast<QScrollArea *>(first->parentWidget()->parentWidget()->parentWidget());
    ASSERT_TRUE(strip);
    QScrollBar *bar = strip->horizontalScrollBar();
    ASSERT_TRUE(spinUntil([&] { return bar->maximum() > 0; })) << "the chips do not fit the narrow pane";
    const auto edge = [&](const char *name) {
        auto *found = strip->findChild<QWidget *>(QString::fromLatin1(name));
        return found && found->isVisibleTo(strip);
    };
    EXPECT_TRUE(edge("moreAfter"));
    EXPECT_FALSE(edge("moreBefore"));

    // A plain mouse wheel runs the chips sideways.
    QWheelEvent wheel(QPointF(10, 10), strip->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(strip->viewport(), &wheel);
    EXPECT_GT(bar->value(), 0);
    EXPECT_TRUE(edge("moreBefore"));

    bar->setValue(bar->maximum());
    EXPECT_FALSE(edge("moreAfter"));
    EXPECT_TRUE(edge("moreBefore"));
}

TEST(ConnectionsPaneTest, ThePagesKeptOpenComeBeforeTheYouTubeSection)
{
    MemoryDefaultsScope defaults;
    struct WithKeptPages : LooksModel
    {
        QWidget *keptPagesSection(QWidget *parent) override
        {
            auto *section = new QLabel(QStringLiteral("Pages open in Tollbeck"), parent);
            section->setObjectName(QStringLiteral("keptPagesSection"));
            return section;
        }
    } model;
    ConnectionsPane pane(&model);
    pane.resize(600, 1200);
    pane.show();
    QApplication::processEvents();
    QWidget *kept = child<QWidget>(&pane, QStringLiteral("keptPagesSection"));
    ASSERT_TRUE(kept);
    const QLabel *youtube = nullptr;
    for (const QLabel *label : pane.findChildren<QLabel *>())
        if (label->text() == QStringLiteral("YouTube"))
            youtube = label;
    ASSERT_TRUE(youtube);
    EXPECT_LT(kept->mapTo(&pane, QPoint(0, 0)).y(), youtube->mapTo(&pane, QPoint(0, 0)).y());
}

TEST(ConnectionsPaneTest, FormsCheckTrimAndClearAsTyped)
{
    MemoryDefaultsScope defaults;
    EXPECT_EQ(ConnectionsPane::normalizedKeyName(QStringLiteral("api-key x")), QStringLiteral("API_KEY_X"));
    EXPECT_EQ(ConnectionsPane::normalizedKeyName(QStringLiteral("çhave")), QStringLiteral("_HAVE"));
    EXPECT_EQ(ConnectionsPane::normalizedKeyName(QStringLiteral("straße")), QStringLiteral("STRASSE"));
    EXPECT_EQ(ConnectionsPane::normalizedKeyName(QStringLiteral("OK_1")), QStringLiteral("OK_1"));

    struct Case
    {
        const char *name;
        const char *url;
        bool enabled;
    };
    for (const Case &c : {Case{"a", "https://x.example", false}, Case{"ab", "HTTPS://x.example", true},
                          Case{"ab", " https://x.example", false}, Case{"  ", "https://x", true}, Case{"ab", "http://x", false}})
        EXPECT_EQ(ConnectionsPane::canConnectServer(QString::fromUtf8(c.name), QString::fromUtf8(c.url)), c.enabled) << c.name << c.url;
    EXPECT_TRUE(ConnectionsPane::canSaveKey(QStringLiteral("AB"), QStringLiteral(" "), QStringLiteral("  HTTPS://api.example \n")));
    EXPECT_FALSE(ConnectionsPane::canSaveKey(QStringLiteral("A"), QStringLiteral("v"), QStringLiteral("https://api.example")));
    EXPECT_FALSE(ConnectionsPane::canSaveKey(QStringLiteral("AB"), QString(), QStringLiteral("https://api.example")));
    EXPECT_FALSE(ConnectionsPane::canSaveKey(QStringLiteral("AB"), QStringLiteral("v"), QStringLiteral("http://api.example")));

    LooksModel model;
    ConnectionsPane pane(&model);
    pane.show();
    EXPECT_FALSE(pane.showsAdvanced());
    EXPECT_FALSE(child<QWidget>(&pane, QStringLiteral("advancedOptions"))->isVisibleTo(&pane));
    (child<QToolButton>(&pane, QStringLiteral("advancedToggle")))->click();
    EXPECT_TRUE(child<QWidget>(&pane, QStringLiteral("advancedOptions"))->isVisibleTo(&pane));

    // The tool-server form: name, address and header trimmed of spaces and tabs, the key as typed.
    child<QLineEdit>(&pane, QStringLiteral("serverName"))->setText(QStringLiteral("\tdocs "));
    child<QLineEdit>(&pane, QStringLiteral("serverUrl"))->setText(QStringLiteral("https://docs.example/mcp  "));
    child<QLineEdit>(&pane, QStringLiteral("serverHeader"))->setText(QStringLiteral(" X-Key"));
    child<QLineEdit>(&pane, QStringLiteral("serverToken"))->setText(QStringLiteral(" secret "));
    (child<QPushButton>(&pane, QStringLiteral("connectServer")))->click();
    EXPECT_EQ(model.calls.last(), QStringLiteral("connectServer [docs] [https://docs.example/mcp] [X-Key] [ secret ]"));
    EXPECT_TRUE(child<QLineEdit>(&pane, QStringLiteral("serverToken"))->text().isEmpty());
    EXPECT_EQ(child<QLineEdit>(&pane, QStringLiteral("serverName"))->text(), QStringLiteral("\tdocs "));

    // The key form: the name normalised as typed, the destination trimmed, every field emptied.
    QLineEdit *name = child<QLineEdit>(&pane, QStringLiteral("keyName"));
    QTest::keyClicks(name, QStringLiteral("gh-token"));
    EXPECT_EQ(name->text(), QStringLiteral("GH_TOKEN"));
    child<QLineEdit>(&pane, QStringLiteral("keyValue"))->setText(QStringLiteral(" v "));
    QPushButton *save = child<QPushButton>(&pane, QStringLiteral("saveKey"));
    child<QLineEdit>(&pane, QStringLiteral("keyOrigin"))->setText(QStringLiteral("http://api.github.com"));
    EXPECT_FALSE(save->isEnabled());
    child<QLineEdit>(&pane, QStringLiteral("keyOrigin"))->setText(QStringLiteral("  HTTPS://api.github.com "));
    ASSERT_TRUE(save->isEnabled());
    save->click();
    EXPECT_EQ(model.calls.last(), QStringLiteral("saveSecret [GH_TOKEN] [ v ] [HTTPS://api.github.com]"));
    for (const char *field : {"keyName", "keyValue", "keyOrigin"})
        EXPECT_TRUE(child<QLineEdit>(&pane, QString::fromLatin1(field))->text().isEmpty()) << field;
}

TEST(ConnectionsPaneTest, ListsFollowTheModel)
{
    MemoryDefaultsScope defaults;
    LooksModel model;
    ConnectionsPane pane(&model);
    pane.show();
    EXPECT_TRUE(spinUntil([&] { return model.calls.contains(QStringLiteral("refreshServers")); }));
    EXPECT_EQ(model.calls.mid(0, 2), (QStringList{"refreshSecrets", "refreshServers"}));
    (child<QToolButton>(&pane, QStringLiteral("advancedToggle")))->click();

    // Empty: the counts say 0, the cards hold only their forms; YouTube is not available.
    const auto headings = [&] {
        QStringList texts;
        for (QLabel *label : pane.findChildren<QLabel *>()) {
            if (label->isVisibleTo(&pane) && (label->text().endsWith(expected(" conectados", " connected"))
                                              || label->text().endsWith(expected(" salvas", " saved"))))
                texts << label->text();
        }
        return texts;
    };
    EXPECT_EQ(headings(), (QStringList{expected("0 conectados", "0 connected"), expected("0 salvas", "0 saved")}));
    EXPECT_TRUE(child<QLabel>(&pane, QStringLiteral("youtubeUnavailable"))->isVisibleTo(&pane));
    EXPECT_FALSE(child<QPushButton>(&pane, QStringLiteral("connectYouTube"))->isVisibleTo(&pane));

    // YouTube available while authorizing: connect disabled, the status and cancel shown.
    model.set([&] {
        model.access = YouTubeAccess{true, {{QStringLiteral("a1"), QStringLiteral("Canal A")}, {QStringLiteral("a2"), QStringLiteral("Canal B")}}};
        model.authorizing = true;
        model.authStatus = QStringLiteral("Autorize no navegador.");
    });
    EXPECT_EQ(pane.findChildren<QWidget *>(QStringLiteral("youtubeAccount")).size(), 2);
    EXPECT_TRUE(child<QPushButton>(&pane, QStringLiteral("connectYouTube"))->isVisibleTo(&pane));
    EXPECT_FALSE(child<QPushButton>(&pane, QStringLiteral("connectYouTube"))->isEnabled());
    EXPECT_EQ(child<QLabel>(&pane, QStringLiteral("authorizationStatus"))->text(), QStringLiteral("Autorize no navegador."));
    (child<QPushButton>(&pane, QStringLiteral("cancelAuthorization")))->click();
    EXPECT_EQ(model.calls.last(), QStringLiteral("cancelAuthorization"));
    model.set([&] { model.authorizing = false; });
    EXPECT_FALSE(child<QPushButton>(&pane, QStringLiteral("cancelAuthorization"))->isVisibleTo(&pane));

    // Servers: the first four tools, or none listed; a disconnect per row.
    model.set([&] {
        model.connected = {{QStringLiteral("1"), QStringLiteral("mcp"), QStringLiteral("docs"), {"a", "b", "c", "d", "e", "f"}, QStringLiteral("active")},
                           {QStringLiteral("2"), QStringLiteral("mcp"), QStringLiteral("empty"), {}, QStringLiteral("active")}};
    });
    QList<QLabel *> tools = pane.findChildren<QLabel *>(QStringLiteral("serverTools"));
    ASSERT_EQ(tools.size(), 2);
    EXPECT_EQ(tools[0]->text(), QStringLiteral("a, b, c, d"));
    EXPECT_EQ(tools[1]->text(), expected("Nenhuma ferramenta listada", "No tools listed"));
    (pane.findChildren<QAbstractButton *>(QStringLiteral("disconnectServer")).at(1))->click();
    EXPECT_EQ(model.calls.last(), QStringLiteral("disconnectServer empty"));

    // Keys: masked with the hint; shown in clear only where this computer kept the value.
    model.set([&] {
        model.keys = {{QStringLiteral("k1"), QStringLiteral("GH"), QStringLiteral("…abcd"), QStringLiteral("https://api.github.com"), {}, {}},
                      {QStringLiteral("k2"), QStringLiteral("OTHER"), QStringLiteral("…9"), std::nullopt, {}, {}}};
        model.values.insert(QStringLiteral("k1"), QStringLiteral("ghp_secret"));
    });
    const auto valueLines = [&] {
        QStringList texts;
        for (QLabel *label : pane.findChildren<QLabel *>(QStringLiteral("keyValueLine")))
            texts << label->text();
        return texts;
    };
    const QString bullets(16, QChar(0x2022));
    EXPECT_EQ(valueLines(), (QStringList{bullets + QStringLiteral(" …abcd"), bullets + QStringLiteral(" …9")}));
    QList<QAbstractButton *> eyes = pane.findChildren<QAbstractButton *>(QStringLiteral("revealKey"));
    ASSERT_EQ(eyes.size(), 2);
    EXPECT_TRUE(eyes[0]->isEnabled());
    EXPECT_FALSE(eyes[1]->isEnabled());
    EXPECT_EQ(eyes[1]->toolTip(), expected("Só o computador que salvou pode mostrar", "Only the computer that saved it can show it"));
    (eyes[0])->click();
    EXPECT_EQ(valueLines().first(), QStringLiteral("ghp_secret"));
    EXPECT_TRUE(pane.revealed().contains(QStringLiteral("k1")));
    (pane.findChildren<QAbstractButton *>(QStringLiteral("revealKey")).at(0))->click();
    EXPECT_EQ(valueLines().first(), bullets + QStringLiteral(" …abcd"));
    bool authorizeAgain = false;
    for (QLabel *label : pane.findChildren<QLabel *>())
        authorizeAgain = authorizeAgain || label->text() == expected("Autorize um endereço salvando esta chave novamente",
                                                                     "Authorize a destination by saving this key again");
    EXPECT_TRUE(authorizeAgain);
    (pane.findChildren<QAbstractButton *>(QStringLiteral("deleteKey")).at(1))->click();
    EXPECT_EQ(model.calls.last(), QStringLiteral("deleteSecret k2"));

    // The diagnostics button speaks Portuguese in both languages.
    EXPECT_EQ(child<QPushButton>(&pane, QStringLiteral("diagnosticsButton"))->text(), QStringLiteral("Diagnóstico de monitores e alertas"));
}

TEST(ConnectionsPaneTest, LeavingTheTabOrClosingTheWindowStartsThePaneAfresh)
{
    MemoryDefaultsScope defaults;
    LooksModel model;
    model.conn = Connection::listening();
    model.monitors = 1;
    model.keys = {{QStringLiteral("k1"), QStringLiteral("GH"), QStringLiteral("…abcd"), QStringLiteral("https://api.github.com"), {}, {}}};
    model.values.insert(QStringLiteral("k1"), QStringLiteral("ghp_secret"));
    ContentView view(&model, model.clock);
    view.setPane(Pane::connections);
    view.show();
    auto *pane = qobject_cast<ConnectionsPane *>(view.paneWidget(Pane::connections));
    ASSERT_TRUE(pane);
    const QStringList fields{"serverName", "serverUrl", "serverHeader", "serverToken", "keyOrigin", "keyName", "keyValue"};
    const auto typeAndReveal = [&] {
        if (!pane->showsAdvanced())
            (child<QToolButton>(pane, QStringLiteral("advancedToggle")))->click();
        for (const QString &field : fields)
            child<QLineEdit>(pane, field)->setText(QStringLiteral("AB"));
        if (!pane->revealed().contains(QStringLiteral("k1")))
            (child<QAbstractButton>(pane, QStringLiteral("revealKey")))->click();
        ASSERT_EQ(child<QLabel>(pane, QStringLiteral("keyValueLine"))->text(), QStringLiteral("ghp_secret"));
    };
    const auto expectAfresh = [&](const char *after) {
        SCOPED_TRACE(after);
        EXPECT_FALSE(pane->showsAdvanced());
        EXPECT_FALSE(child<QWidget>(pane, QStringLiteral("advancedOptions"))->isVisibleTo(pane));
        EXPECT_TRUE(pane->revealed().isEmpty());
        EXPECT_NE(child<QLabel>(pane, QStringLiteral("keyValueLine"))->text(), QStringLiteral("ghp_secret"));
        for (const QString &field : fields)
            EXPECT_TRUE(child<QLineEdit>(pane, field)->text().isEmpty()) << field.toStdString();
    };

    // A minimised window keeps all of it.
    typeAndReveal();
    view.setWindowState(Qt::WindowMinimized);
    view.setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(pane->showsAdvanced());
    EXPECT_EQ(child<QLineEdit>(pane, QStringLiteral("keyValue"))->text(), QStringLiteral("AB"));
    EXPECT_EQ(child<QLabel>(pane, QStringLiteral("keyValueLine"))->text(), QStringLiteral("ghp_secret"));

    view.setPane(Pane::look);
    view.setPane(Pane::connections);
    expectAfresh("another tab");
    typeAndReveal();
    view.hide();
    view.show();
    expectAfresh("the window closed and opened");
}

} // namespace
