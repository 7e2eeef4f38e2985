// The window's content: sign-in pane, tab bar, header with its pill and menu, notice and message.
#include "FakeContentModel.h"
#include "FakeConversationModel.h"
#include "support/ApiTestSupport.h"
#include "support/Coro.h"
#include "support/Language.h"

#include "platform/DesktopSettings.h"
#include "ui/BrandMark.h"
#include "ui/ContentView.h"
#include "ui/HeaderBar.h"
#include "ui/SignInPane.h"
#include "ui/TabBar.h"
#include "ui/Theme.h"
#include "ui/conversation/Composer.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

class WindowTest : public ::testing::Test
{
protected:
    MemoryDefaultsScope defaults;
    FakeContentModel model;
};

QLabel *labelNamed(QWidget *root, const char *name)
{
    return root->findChild<QLabel *>(QString::fromLatin1(name));
}

TEST_F(WindowTest, SignInPaneShowsOneBlockForEachState)
{
    struct Case
    {
        std::optional<QString> storageError;
        Connection connection;
        SignInPane::Block block;
        std::optional<QString> failureLine;
    };
    const QString storage = QStringLiteral("Saved data is unavailable. Allow access, then try again.");
    const Case cases[] = {
        {storage, Connection::failed(QStringLiteral("Stream dropped")), SignInPane::Block::storage, std::nullopt},
        {storage, Connection::pairing(QStringLiteral("AB-12")), SignInPane::Block::storage, std::nullopt},
        {QString(), Connection::signedOut(), SignInPane::Block::storage, std::nullopt}, // an empty text is present
        {std::nullopt, Connection::pairing(QStringLiteral("AB-12")), SignInPane::Block::pairing, std::nullopt},
        {std::nullopt, Connection::failed(QStringLiteral("Reconnecting — timed out")), SignInPane::Block::signIn,
         QStringLiteral("Reconnecting — timed out")},
        {std::nullopt, Connection::signedOut(), SignInPane::Block::signIn, std::nullopt},
        {std::nullopt, Connection::connecting(), SignInPane::Block::signIn, std::nullopt},
        {std::nullopt, Connection::listening(), SignInPane::Block::signIn, std::nullopt},
    };
    SignInPane pane(&model);
    pane.resize(520, 700);
    pane.show();
    for (const Case &c : cases) {
        model.set([&] {
            model.storageError = c.storageError;
            model.conn = c.connection;
        });
        SCOPED_TRACE(ConnectionPill::text(c.connection).toStdString());
        EXPECT_EQ(pane.block(), c.block);
        EXPECT_EQ(pane.findChild<QWidget *>(QStringLiteral("storageBlock"))->isVisible(), c.block == SignInPane::Block::storage);
        EXPECT_EQ(pane.findChild<QWidget *>(QStringLiteral("pairingBlock"))->isVisible(), c.block == SignInPane::Block::pairing);
        EXPECT_EQ(pane.signInButton()->isVisible(), c.block == SignInPane::Block::signIn);
        QLabel *failure = labelNamed(&pane, "signInFailure");
        EXPECT_EQ(failure->isVisible(), c.failureLine.has_value());
        if (c.failureLine) {
            EXPECT_EQ(failure->text(), *c.failureLine);
        }
    }
}

TEST_F(WindowTest, SignInPaneTextsButtonsAndReturnKey)
{
    SignInPane pane(&model);
    pane.show();
    QApplication::setActiveWindow(&pane);
    EXPECT_EQ(labelNamed(&pane, "signInTitle")->text(), expected("Uma conta, todas as telas", "One account, every screen"));
    EXPECT_EQ(pane.signInButton()->text(), expected("Entrar com Google", "Sign in with Google"));
    QTest::keyClick(&pane, Qt::Key_Return);
    EXPECT_EQ(model.calls, QStringList{QStringLiteral("signIn")});

    model.set([&] { model.conn = Connection::pairing(QStringLiteral("<b>K7-Q2</b>")); });
    QLabel *code = labelNamed(&pane, "pairingCode");
    EXPECT_EQ(code->text().replace(QLatin1Char('\n'), QLatin1Char(' ')),
              expected("Se o navegador mostrar um código, ele deve ser <b>K7-Q2</b>.",
                       "If the browser shows a code, it should be <b>K7-Q2</b>."));
    EXPECT_EQ(code->textFormat(), Qt::PlainText);
    EXPECT_TRUE(code->textInteractionFlags() & Qt::TextSelectableByMouse);
    model.calls.clear();
    QTest::keyClick(&pane, Qt::Key_Return);
    EXPECT_TRUE(model.calls.isEmpty()); // Return does nothing while pairing

    model.set([&] { model.storageError = QStringLiteral("Saved data is unavailable. Allow access, then try again."); });
    auto *retry = pane.findChild<QPushButton *>(QStringLiteral("retrySavedAccess"));
    EXPECT_EQ(retry->text(), expected("Tentar acesso salvo de novo", "Retry saved access"));
    EXPECT_TRUE(retry->isEnabled());
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_EQ(model.calls, QStringList{QStringLiteral("retrySavedAccess")});
    model.set([&] { model.retrying = true; });
    EXPECT_EQ(retry->text(), expected("Pedindo acesso…", "Requesting access…"));
    EXPECT_FALSE(retry->isEnabled());
    model.set([&] { model.retrying = false; });
    EXPECT_EQ(retry->text(), expected("Tentar acesso salvo de novo", "Retry saved access"));

    // Saved data that no retry can read: the way out is a fresh sign-in.
    model.set([&] { model.unreadable = true; });
    EXPECT_EQ(retry->text(), expected("Entrar de novo", "Sign in again"));
    model.calls.clear();
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_EQ(model.calls, QStringList{QStringLiteral("signInAgain")});
}

TEST_F(WindowTest, ReturnSignsInWhereverTheFocusIsInTheWindow)
{
    model.set([&] { model.conn = Connection::signedOut(); });
    ContentView window(&model, model.clock);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &window; }));
    // Focus outside the sign-in pane: on the notice's button in the header area.
    auto *elsewhere = window.findChild<QPushButton *>(QStringLiteral("betaNoticeDismiss"));
    ASSERT_TRUE(elsewhere);
    elsewhere->setFocus();
    ASSERT_TRUE(spinUntil([&] { return elsewhere->hasFocus(); }));
    model.calls.clear();
    QTest::keyClick(elsewhere, Qt::Key_Return);
    EXPECT_EQ(model.calls, QStringList{QStringLiteral("signIn")});
    QTest::keyClick(elsewhere, Qt::Key_Enter);
    EXPECT_EQ(model.calls, (QStringList{QStringLiteral("signIn"), QStringLiteral("signIn")}));

    // While the tabs show, Return is not the sign-in's.
    model.calls.clear();
    model.set([&] { model.conn = Connection::listening(); });
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_TRUE(model.calls.isEmpty());
}

// The lines a label shows: its text laid out at its width, wrapped as the label wraps it.
QStringList shownLines(QLabel *label)
{
    QString text = label->text();
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, label->font());
    QTextOption option;
    option.setWrapMode(label->wordWrap() ? QTextOption::WordWrap : QTextOption::ManualWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label->contentsRect().width());
        lines << text.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator).trimmed();
    }
    layout.endLayout();
    return lines;
}

TEST_F(WindowTest, ThePairingCodeStaysWholeOnOneLine)
{
    SignInPane pane(&model);
    pane.show();
    for (const char *code : {"KQ7-M2P", "WXYZ-ABCD", "Q-1"}) {
        model.set([&] { model.conn = Connection::pairing(QString::fromLatin1(code)); });
        const QStringList lines = shownLines(labelNamed(&pane, "pairingCode"));
        EXPECT_EQ(lines.filter(QString::fromLatin1(code)).size(), 1) << lines.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(lines.join(QLatin1Char(' ')), expected("Se o navegador mostrar um código, ele deve ser ", "If the browser shows a code, it should be ")
                                                    + QString::fromLatin1(code) + QStringLiteral("."));
    }
}

TEST_F(WindowTest, BrandMarkProportions)
{
    BrandMark mark(64);
    EXPECT_DOUBLE_EQ(mark.cornerRadius(), 17.92);
    EXPECT_DOUBLE_EQ(mark.bellSize(), 25.6);
    EXPECT_DOUBLE_EQ(mark.shadowBlur(), 7.68);
    EXPECT_DOUBLE_EQ(mark.shadowOffset(), 3.2);

    // Decoration: a screen reader passes over it, and over the header's one.
    mark.show();
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(&mark);
    ASSERT_TRUE(element);
    EXPECT_TRUE(element->state().invisible);
    EXPECT_EQ(element->role(), QAccessible::NoRole);
    EXPECT_TRUE(element->text(QAccessible::Name).isEmpty());
    FakeContentModel model;
    HeaderBar header(&model);
    header.show();
    BrandMark *inHeader = header.findChild<BrandMark *>();
    ASSERT_TRUE(inHeader);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(inHeader)->state().invisible);
}

TEST_F(WindowTest, SignInReplacesTheTabsOnlyWhenItShould)
{
    struct Case
    {
        Connection connection;
        bool storageError;
        int watchers;
        bool signIn;
    };
    const Case cases[] = {
        {Connection::pairing(QStringLiteral("X")), false, 3, true},
        {Connection::signedOut(), false, 3, true},
        {Connection::failed(QStringLiteral("Reconnecting…")), false, 0, true},
        {Connection::failed(QStringLiteral("Reconnecting…")), false, 1, false},
        {Connection::connecting(), false, 0, false},
        {Connection::listening(), false, 0, false},
        {Connection::listening(), true, 0, true},
        {Connection::signedOut(), true, 2, false},
        {Connection::pairing(QStringLiteral("X")), true, 1, false},
    };
    ContentView view(&model, model.clock);
    view.show();
    for (const Case &c : cases) {
        // Watchers of any of the three kinds count.
        for (int kind = 0; kind < 3; ++kind) {
            model.set([&] {
                model.conn = c.connection;
                model.storageError = c.storageError ? std::optional(QStringLiteral("x")) : std::nullopt;
                model.monitors = kind == 0 ? c.watchers : 0;
                model.privateChats = kind == 1 ? c.watchers : 0;
                model.siteVisits = kind == 2 ? c.watchers : 0;
            });
            EXPECT_EQ(ContentView::showsSignIn(model), c.signIn) << ConnectionPill::text(c.connection).toStdString() << " kind " << kind;
            EXPECT_EQ(view.signInPane()->isVisible(), c.signIn);
            EXPECT_EQ(view.tabBar()->isVisible(), !c.signIn);
        }
    }
}

TEST_F(WindowTest, TabBarBadgeAndSelection)
{
    model.set([&] {
        model.conn = Connection::listening();
        model.monitors = 2;
        model.privateChats = 1;
        model.siteVisits = 4;
    });
    ContentView view(&model, model.clock);
    view.show();
    TabBar *tabs = view.tabBar();
    EXPECT_EQ(tabs->tab(Pane::watchers)->badgeText(), QStringLiteral("7"));
    for (Pane pane : Panes::all()) {
        if (pane != Pane::watchers) {
            EXPECT_TRUE(tabs->tab(pane)->badgeText().isEmpty());
        }
    }
    EXPECT_EQ(tabs->tab(Pane::history)->text(), expected("Histórico", "History"));

    QTest::mouseClick(tabs->tab(Pane::history), Qt::LeftButton);
    EXPECT_EQ(view.pane(), Pane::history);
    EXPECT_TRUE(tabs->tab(Pane::history)->selected());
    EXPECT_FALSE(tabs->tab(Pane::watchers)->selected());
    EXPECT_EQ(tabs->tab(Pane::watchers)->badgeText(), QStringLiteral("7")); // whichever tab is selected
    EXPECT_TRUE(view.paneWidget(Pane::history)->isVisible());
    // The selected tab carries the selected state for assistive technologies; the others do not.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(tabs->tab(Pane::history))->state().selected);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(tabs->tab(Pane::watchers))->state().selected);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(tabs->tab(Pane::history))->role(), QAccessible::PageTab);

    model.set([&] {
        model.monitors = 0;
        model.privateChats = 0;
        model.siteVisits = 0;
    });
    EXPECT_TRUE(tabs->tab(Pane::watchers)->badgeText().isEmpty());

    // A selection from outside (a header menu item) selects the tab as well.
    QMenu *menu = view.headerBar()->accountMenu();
    menu->findChild<QAction *>(QStringLiteral("menuConnections"))->trigger();
    EXPECT_EQ(view.pane(), Pane::connections);
    EXPECT_TRUE(tabs->tab(Pane::connections)->selected());
    menu = view.headerBar()->accountMenu();
    menu->findChild<QAction *>(QStringLiteral("menuLook"))->trigger();
    EXPECT_EQ(tabs->selection(), Pane::look);

    // The sound-library request: text object → target; anything else → none; both open the pane.
    ContentView::postOpenSoundLibrary(QStringLiteral("cash"));
    EXPECT_EQ(view.pane(), Pane::sounds);
    EXPECT_EQ(view.soundTargetID(), QStringLiteral("cash"));
    view.setPane(Pane::history);
    ContentView::postOpenSoundLibrary(QVariant(42));
    EXPECT_EQ(view.pane(), Pane::sounds);
    EXPECT_EQ(view.soundTargetID(), std::nullopt);

    // The pane survives the sign-in pane coming and going.
    view.setPane(Pane::history);
    model.set([&] { model.conn = Connection::signedOut(); });
    model.set([&] { model.conn = Connection::listening(); });
    EXPECT_EQ(view.pane(), Pane::history);
}

TEST_F(WindowTest, HeaderPillTextsAndWhatTheHeaderShows)
{
    struct Case
    {
        Connection connection;
        const char *pt;
        const char *en;
        bool account;
    };
    const Case cases[] = {
        {Connection::pairing(QStringLiteral("K7")), "Aguardando aprovação", "Waiting for approval", false},
        {Connection::failed(QStringLiteral("Reconnecting — stream ended")), "Reconectando", "Reconnecting", true},
        {Connection::signedOut(), "Desconectado", "Signed out", false},
        {Connection::connecting(), "Conectando…", "Connecting…", true},
        {Connection::listening(), "Conectado", "Connected", true},
    };
    HeaderBar header(&model);
    header.show();
    auto *pill = header.findChild<ConnectionPill *>(QStringLiteral("connectionPill"));
    for (const Case &c : cases) {
        model.set([&] { model.conn = c.connection; });
        EXPECT_EQ(ConnectionPill::text(c.connection), expected(c.pt, c.en));
        EXPECT_EQ(pill->toolTip(), c.connection.state == Connection::State::failed ? c.connection.text : expected(c.pt, c.en));
        EXPECT_EQ(header.findChild<QWidget *>(QStringLiteral("planPill"))->isVisible(), c.account);
        EXPECT_EQ(header.findChild<QWidget *>(QStringLiteral("accountMenuButton"))->isVisible(), c.account);
    }
    model.set([&] { model.conn = Connection::failed(QStringLiteral("x")); });
    EXPECT_EQ(ConnectionPill::tint(model.conn), Theme::warning());
}

TEST_F(WindowTest, MottoMovesOnlyWhileOnScreenAndUnlessMotionIsReduced)
{
    QWidget window;
    auto *motto = new Motto(&window);
    window.show();
    ASSERT_TRUE(spinUntil([&] { return motto->animating(); }));
    // About one frame per pixel of a 120-point travel in 9 s, not one per display refresh.
    EXPECT_GE(motto->frameInterval(), 60);
    const double before = motto->shift();
    spin(300);
    EXPECT_NE(motto->shift(), before);

    UserDefaults::standard().setValue(QStringLiteral("hkw.reduceMotion"), true);
    Q_EMIT DesktopSettings::shared().changed();
    EXPECT_FALSE(motto->animating());
    EXPECT_EQ(motto->shift(), -1);
    EXPECT_EQ(motto->accessibleName(), QStringLiteral("hear your business"));
    window.hide();
    UserDefaults::standard().remove(QStringLiteral("hkw.reduceMotion"));
    Q_EMIT DesktopSettings::shared().changed();
    EXPECT_FALSE(motto->animating()) << "hidden";
    window.show();
    EXPECT_TRUE(spinUntil([&] { return motto->animating(); }));

    window.showMinimized();
    EXPECT_TRUE(spinUntil([&] { return !motto->animating(); })) << "minimised";
    window.showNormal();
    EXPECT_TRUE(spinUntil([&] { return motto->animating(); }));
}

// Records which widgets of a window receive paint events.
class PaintLog : public QObject
{
public:
    explicit PaintLog(QWidget *window) : m_window(window) { qApp->installEventFilter(this); }
    ~PaintLog() override { qApp->removeEventFilter(this); }
    QSet<QString> painted;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (event->type() == QEvent::Paint && widget && widget->window() == m_window)
            painted.insert(widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : widget->objectName());
        return false;
    }

private:
    QWidget *m_window;
};

TEST_F(WindowTest, TheMottoAndTheComposersPlaceholderRepaintOnlyTheirOwnRectangles)
{
    FakeConversationModel conversation;
    model.conn = Connection::listening();
    model.monitors = 1;
    model.chat = &conversation;
    ContentView view(&model, model.clock);
    view.resize(520, 780);
    view.show();
    auto *motto = view.findChild<Motto *>();
    auto *composer = view.findChild<Composer *>();
    ASSERT_NE(motto, nullptr);
    ASSERT_NE(composer, nullptr);
    ASSERT_TRUE(spinUntil([&] { return motto->animating() && composer->placeholderLabel()->isVisible(); }));
    spin(300);

    // Frames of the motto and of the placeholder's fade out and in: behind them, nothing of the window is
    // drawn again (the field's text area, which may blink its caret, paints the card under the placeholder).
    PaintLog log(&view);
    const double shift = motto->shift();
    composer->rotate();
    ASSERT_TRUE(spinUntil([&] { return composer->suggestionVisible() && composer->placeholderLabel()->opacity() == 1.0; }));
    ASSERT_TRUE(spinUntil([&] { return motto->shift() != shift; }));
    spin(50);
    QStringList painted = log.painted.values();
    painted.sort();
    EXPECT_EQ(painted.join(QLatin1Char(' ')), QStringLiteral("composerPlaceholder motto qt_scrollarea_viewport"));
}

TEST_F(WindowTest, AccountMenuItemsAndTooltip)
{
    model.set([&] { model.conn = Connection::listening(); });
    HeaderBar header(&model);
    auto names = [&] {
        QStringList list;
        for (QAction *a : header.accountMenu()->actions())
            list << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
        return list;
    };
    // Without an e-mail: starts with the test alert; the tooltip is the server's host.
    EXPECT_EQ(names(), (QStringList{"menuTestAlert", "menuConnections", "menuLook", "-", "menuPlans", "-", "menuExport",
                                    "menuDelete", "-", "menuSignOut"}));
    EXPECT_EQ(header.accountTooltip(), QStringLiteral("127.0.0.1"));
    model.set([&] { model.base = QUrl(QStringLiteral("file:relative")); });
    EXPECT_EQ(header.accountTooltip(), QStringLiteral("file:relative"));

    model.set([&] { model.mail = QStringLiteral("ana@example.com"); });
    EXPECT_EQ(header.accountTooltip(), QStringLiteral("ana@example.com"));
    QStringList withEmail = names();
    EXPECT_EQ(withEmail.mid(0, 3), (QStringList{"menuEmail", "-", "menuTestAlert"}));
    QMenu *menu = header.accountMenu();
    EXPECT_FALSE(menu->findChild<QAction *>(QStringLiteral("menuEmail"))->isEnabled());
    EXPECT_EQ(menu->findChild<QAction *>(QStringLiteral("menuExport"))->text(), expected("Exportar meus dados", "Export my data"));
    EXPECT_EQ(menu->findChild<QAction *>(QStringLiteral("menuPlans"))->text(),
              expected("Planos e assinatura…", "Plans and subscription…"));

    for (const char *item : {"menuTestAlert", "menuPlans", "menuExport", "menuSignOut"})
        header.accountMenu()->findChild<QAction *>(QString::fromLatin1(item))->trigger();
    EXPECT_EQ(model.calls, (QStringList{"sendTestEvent", "openPlans", "exportAccount", "signOut"}));
}

TEST_F(WindowTest, DeletingAsksFirst)
{
    model.set([&] { model.conn = Connection::listening(); });
    QWidget window;
    HeaderBar header(&model, &window);
    window.show();

    // Cancel: nothing is deleted.
    header.accountMenu()->findChild<QAction *>(QStringLiteral("menuDelete"))->trigger();
    ASSERT_TRUE(header.confirmingDelete());
    QMessageBox *box = header.deleteConfirmation();
    EXPECT_EQ(box->text(), expected("Apagar sua conta e tudo que ela guarda?", "Delete your account and everything in it?"));
    EXPECT_TRUE(model.calls.isEmpty());
    QTest::mouseClick(box->findChild<QPushButton *>(QStringLiteral("deleteCancel")), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !header.confirmingDelete(); }));
    EXPECT_TRUE(model.calls.isEmpty());

    // Confirm: the model deletes.
    header.accountMenu()->findChild<QAction *>(QStringLiteral("menuDelete"))->trigger();
    box = header.deleteConfirmation();
    auto *eraseButton = box->findChild<QPushButton *>(QStringLiteral("deleteForever"));
    EXPECT_EQ(eraseButton->text(), expected("Apagar para sempre", "Delete forever"));
    QTest::mouseClick(eraseButton, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !header.confirmingDelete(); }));
    EXPECT_EQ(model.calls, QStringList{QStringLiteral("deleteAccount")});
}

TEST_F(WindowTest, NoticeMessageSheetAndRefreshWhenShown)
{
    model.set([&] { model.conn = Connection::listening(); });
    ContentView window(&model, model.clock);
    ContentView panel(&model, model.clock);
    window.show();
    panel.show();
    EXPECT_TRUE(spinUntil([&] { return model.calls.count(QStringLiteral("refreshMonitors+ancillary")) == 2; }));

    // Dismissing the notice in one place hides it in both, for good.
    auto *windowNotice = window.findChild<BetaNotice *>(QStringLiteral("betaNotice"));
    auto *panelNotice = panel.findChild<BetaNotice *>(QStringLiteral("betaNotice"));
    ASSERT_TRUE(windowNotice->isVisible());
    QTest::mouseClick(windowNotice->findChild<QPushButton *>(QStringLiteral("betaNoticeDismiss")), Qt::LeftButton);
    EXPECT_FALSE(windowNotice->isVisible());
    EXPECT_FALSE(panelNotice->isVisible());
    EXPECT_EQ(UserDefaults::standard().boolean(QStringLiteral("hkw.betaNoticeSeen")), true);

    // The account message, as plain text.
    model.set([&] { model.status = QStringLiteral("<i>Seus dados</i>"); });
    EXPECT_TRUE(window.accountToast()->isVisible());
    EXPECT_EQ(window.accountToast()->text(), QStringLiteral("<i>Seus dados</i>"));
    EXPECT_EQ(window.accountToast()->textFormat(), Qt::PlainText);
    model.set([&] { model.status.reset(); });
    EXPECT_FALSE(window.accountToast()->isVisible());

    // The plans sheet follows showingPlans; closing it clears the flag.
    model.openPlans();
    ASSERT_TRUE(window.plansSheet());
    EXPECT_TRUE(window.plansSheet()->isVisible());
    window.plansSheet()->reject();
    EXPECT_FALSE(model.plans);
    EXPECT_TRUE(spinUntil([&] { return !window.plansSheet(); }));
}

} // namespace
