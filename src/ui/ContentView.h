#pragma once

#include "platform/Tasks.h"
#include "ui/ContentModel.h"
#include "ui/Pane.h"

#include <QHash>
#include <QSet>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <optional>

class Clock;
class ConversationArea;
class HeaderBar;
class HistoryPane;
#include "ui/PlansSheet.h"
class QLabel;
class QStackedWidget;
class QPushButton;
class SignInPane;
class TabBar;

// The test-version notice under the header, until dismissed; dismissing it in one place hides it
// everywhere (the flag "hkw.betaNoticeSeen" is shared).
class BetaNotice : public QWidget
{
    Q_OBJECT
public:
    explicit BetaNotice(QWidget *parent = nullptr);
    static constexpr const char *seenKey = "hkw.betaNoticeSeen";
    static bool seen();
    static void setSeen(bool seen);

public Q_SLOTS:
    void refresh();
};

// The root view of the main window and of the tray panel: header, test-version notice, then either
// the sign-in pane or the tab bar with the selected pane; over it the plans sheet and the account
// message. Each host builds its own on the same model; only the view state is its own.
class ContentView : public QWidget
{
    Q_OBJECT
public:
    explicit ContentView(ContentModel *model, Clock &clock, QWidget *parent = nullptr);
    ~ContentView() override;

    // Whether the sign-in pane replaces the tabs.
    static bool showsSignIn(const ContentModel &model);
    // The watchers the watchers tab lists (a watcher of this computer once, not again as its copy on
    // the server).
    static int watcherCount(const ContentModel &model);

    Pane pane() const { return m_pane; }
    void setPane(Pane pane);
    std::optional<QString> soundTargetID() const { return m_soundTargetID; }

    // Puts the view of a pane in place (the panes that come later); until then the pane is empty.
    void setPaneWidget(Pane pane, QWidget *widget);
    // The view of a pane, built now if it was not shown yet.
    QWidget *paneWidget(Pane pane);

    // Opens the diagnostics sheet with every watcher selected (the connections pane's button).
    void showDiagnostics();

    HeaderBar *headerBar() const { return m_header; }
    TabBar *tabBar() const { return m_tabs; }
    SignInPane *signInPane() const { return m_signIn; }
    PlansSheet *plansSheet() const { return m_plansSheet; }
    QLabel *accountToast() const { return m_toast; }
    // The conversation dock and composer at the foot of the watchers pane (null without a conversation).
    ConversationArea *conversationArea() const { return m_conversation; }

    // Asks every content view to open the sound library on a target ("Tollbeck.openSoundLibrary");
    // an object that is not text opens it with no target.
    static void postOpenSoundLibrary(const QVariant &object);

    QSize sizeHint() const override { return {520, 780}; }

public Q_SLOTS:
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildPane(Pane pane);
    void ensurePane(Pane pane);
    void openSoundLibrary(const QVariant &object);
    void placeToast();
    void applyTheme();

    QPointer<ContentModel> m_model;
    Clock &m_clock;
    Pane m_pane = Pane::watchers;
    std::optional<QString> m_soundTargetID;
    QWidget *m_column;
    HeaderBar *m_header;
    BetaNotice *m_notice;
    SignInPane *m_signIn;
    QWidget *m_tabsArea;
    TabBar *m_tabs;
    QStackedWidget *m_panes;
    QHash<Pane, QWidget *> m_paneWidgets;
    QSet<Pane> m_unbuilt;
    QLabel *m_toast;
    QPointer<PlansSheet> m_plansSheet;
    ConversationArea *m_conversation = nullptr;
    TaskSlot m_refresh;
};
