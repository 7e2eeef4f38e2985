#include "ui/ContentView.h"

#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "ui/ConnectionsPane.h"
#include "ui/Controls.h"
#include "ui/DiagnosticsPane.h"
#include "ui/HeaderBar.h"
#include "ui/HistoryPane.h"
#include "ui/LookPane.h"
#include "ui/PlansSheet.h"
#include "ui/SignInPane.h"
#include "ui/SoundLibraryPane.h"
#include "ui/TabBar.h"
#include "ui/watchers/WatchersPane.h"
#include "ui/Theme.h"
#include "ui/conversation/ConversationArea.h"
#include "ui/conversation/Composer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The process-wide notices the content views listen to.
class ContentNotices : public QObject
{
    Q_OBJECT
public:
    static ContentNotices &shared()
    {
        static ContentNotices *notices = new ContentNotices;
        return *notices;
    }
Q_SIGNALS:
    void openSoundLibrary(const QVariant &object);
    void betaNoticeChanged();
};

QCoro::Task<void> refreshWhenShown(QPointer<ContentModel> model, std::stop_token token)
{
    if (!model || token.stop_requested())
        co_return;
    co_await model->refreshMonitors(true, false);
}

} // namespace

// ---- BetaNotice ----

BetaNotice::BetaNotice(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("betaNotice"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 8);
    row->setSpacing(8);
    auto *text = Controls::label(
        tr("Test version: something may still fail. Money in the bank (Pix) and phone apps: create them in Tollbeck on the phone, "
             "and this computer hears them at once. Sites you sign in to here: create them here."),
        11, QFont::Normal, Controls::Tone::secondary, this);
    text->setObjectName(QStringLiteral("betaNoticeText"));
    text->setWordWrap(true);
    row->addWidget(text, 1, Qt::AlignTop);
    auto *dismiss = new QPushButton(tr("Got it"), this);
    dismiss->setObjectName(QStringLiteral("betaNoticeDismiss"));
    dismiss->setProperty("kind", QStringLiteral("link"));
    dismiss->setCursor(Qt::PointingHandCursor);
    connect(dismiss, &QPushButton::clicked, this, [] { setSeen(true); });
    row->addWidget(dismiss, 0, Qt::AlignTop);
    connect(&ContentNotices::shared(), &ContentNotices::betaNoticeChanged, this, &BetaNotice::refresh);
    refresh();
}

bool BetaNotice::seen()
{
    return UserDefaults::standard().boolean(QString::fromLatin1(seenKey)).value_or(false);
}

void BetaNotice::setSeen(bool seen)
{
    UserDefaults::standard().setValue(QString::fromLatin1(seenKey), seen);
    Q_EMIT ContentNotices::shared().betaNoticeChanged();
}

void BetaNotice::refresh()
{
    // Hidden, it takes no space at all.
    setVisible(!seen());
}

// ---- ContentView ----

ContentView::ContentView(ContentModel *model, Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_clock(clock)
{
    setObjectName(QStringLiteral("contentView"));
    setAttribute(Qt::WA_StyledBackground);
    setMinimumSize(480, 600);

    auto *frame = new QHBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    m_column = new QWidget(this);
    m_column->setObjectName(QStringLiteral("contentColumn"));
    m_column->setMaximumWidth(680);
    // At most 680 wide, centred; the canvas fills the rest.
    frame->addStretch(0);
    frame->addWidget(m_column, 1);
    frame->addStretch(0);

    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new HeaderBar(model, m_column);
    connect(m_header, &HeaderBar::paneRequested, this, &ContentView::setPane);
    column->addWidget(m_header);
    m_notice = new BetaNotice(m_column);
    column->addWidget(m_notice);

    m_signIn = new SignInPane(model, m_column);
    column->addWidget(m_signIn, 1);

    m_tabsArea = new QWidget(m_column);
    m_tabsArea->setObjectName(QStringLiteral("tabsArea"));
    auto *tabsColumn = new QVBoxLayout(m_tabsArea);
    tabsColumn->setContentsMargins(0, 0, 0, 0);
    tabsColumn->setSpacing(0);
    auto *tabsRow = new QHBoxLayout;
    tabsRow->setContentsMargins(14, 0, 14, 10);
    m_tabs = new TabBar(m_tabsArea);
    tabsRow->addWidget(m_tabs);
    tabsColumn->addLayout(tabsRow);
    tabsColumn->addWidget(Controls::hairline(m_tabsArea));
    m_panes = new QStackedWidget(m_tabsArea);
    m_panes->setObjectName(QStringLiteral("panes"));
    // The watchers pane shows first; the others are built when first shown, so that start-up spends nothing
    // on tabs nobody looks at.
    for (Pane pane : Panes::all()) {
        QWidget *widget = pane == Pane::watchers ? buildPane(pane) : new QWidget(m_panes);
        if (pane != Pane::watchers)
            m_unbuilt.insert(pane);
        widget->setObjectName(QStringLiteral("pane_") + Panes::key(pane));
        m_paneWidgets.insert(pane, widget);
        m_panes->addWidget(widget);
    }
    tabsColumn->addWidget(m_panes, 1);
    column->addWidget(m_tabsArea, 1);
    connect(m_tabs, &TabBar::selectionChanged, this, &ContentView::setPane);

    m_toast = new QLabel(this);
    m_toast->setObjectName(QStringLiteral("accountToast"));
    m_toast->setTextFormat(Qt::PlainText);
    m_toast->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_toast->setFont(Theme::font(11.5));
    m_toast->hide();

    connect(&ContentNotices::shared(), &ContentNotices::openSoundLibrary, this, &ContentView::openSoundLibrary);
    if (m_model)
        connect(m_model, &ContentModel::changed, this, &ContentView::refresh);
    // The list's rows follow the model a moment later; the count follows them.
    if (WatcherListModel *list = m_model ? m_model->watcherList() : nullptr)
        connect(list, &WatcherListModel::changed, this, [this] { m_tabs->setWatcherCount(watcherCount(*m_model)); });
    connect(&Theme::shared(), &Theme::changed, this, &ContentView::applyTheme);
    applyTheme();
    setPane(Pane::watchers);
    refresh();
}

ContentView::~ContentView() = default;

bool ContentView::showsSignIn(const ContentModel &model)
{
    const bool noWatcher = model.monitorCount() + model.privateChatCount() + model.siteVisitCount() == 0;
    if (model.protectedStorageError())
        return noWatcher;
    switch (model.connection().state) {
    case Connection::State::pairing:
    case Connection::State::signedOut: return true;
    case Connection::State::failed: return noWatcher;
    case Connection::State::connecting:
    case Connection::State::listening: return false;
    }
    return false;
}

int ContentView::watcherCount(const ContentModel &model)
{
    if (WatcherListModel *list = model.watcherList())
        return int(list->watcherRows().size());
    return model.monitorCount() + model.privateChatCount() + model.siteVisitCount();
}

void ContentView::applyTheme()
{
    setPalette(Theme::palette());
    // Setting even the same sheet again restyles every widget of the window.
    const QString sheet = Theme::shared().styleSheet();
    if (styleSheet() != sheet)
        setStyleSheet(sheet);
    update();
}

QWidget *ContentView::buildPane(Pane pane)
{
    ContentModel *model = m_model;
    if (pane == Pane::history)
        return new HistoryPane(model, m_clock, m_panes);
    if (pane == Pane::look)
        return new LookPane(model, m_panes);
    if (pane == Pane::sounds)
        return new SoundLibraryPane(model, m_panes);
    if (pane == Pane::connections) {
        auto *connections = new ConnectionsPane(model, m_panes);
        connect(connections, &ConnectionsPane::diagnosticsRequested, this, &ContentView::showDiagnostics);
        return connections;
    }
    if (pane == Pane::watchers && model && model->watcherList()) {
        auto *watchers = new WatchersPane(model->watcherList(), m_panes);
        if (model->conversation()) {
            m_conversation = new ConversationArea(model->conversation(), watchers);
            watchers->setConversationArea(m_conversation);
            connect(watchers, &WatchersPane::exampleChosen, m_conversation->composer(), &Composer::setDraft);
        }
        return watchers;
    }
    if (pane == Pane::watchers && model && model->conversation()) {
        // Without a watcher list the conversation still stands at the pane's foot.
        auto *widget = new QWidget(m_panes);
        auto *stack = new QVBoxLayout(widget);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->addStretch(1);
        m_conversation = new ConversationArea(model->conversation(), widget);
        stack->addWidget(m_conversation);
        return widget;
    }
    // The pane's own view comes later; until then an empty page.
    return new QWidget(m_panes);
}

void ContentView::ensurePane(Pane pane)
{
    if (m_unbuilt.remove(pane))
        setPaneWidget(pane, buildPane(pane));
}

void ContentView::setPane(Pane pane)
{
    ensurePane(pane);
    m_pane = pane;
    m_tabs->setSelection(pane);
    m_panes->setCurrentWidget(m_paneWidgets.value(pane));
}

void ContentView::setPaneWidget(Pane pane, QWidget *widget)
{
    m_unbuilt.remove(pane);
    QWidget *old = m_paneWidgets.value(pane);
    widget->setParent(m_panes);
    widget->setObjectName(QStringLiteral("pane_") + Panes::key(pane));
    const int index = m_panes->indexOf(old);
    m_panes->insertWidget(index, widget);
    m_panes->removeWidget(old);
    old->deleteLater();
    m_paneWidgets.insert(pane, widget);
    if (m_pane == pane)
        m_panes->setCurrentWidget(widget);
}

QWidget *ContentView::paneWidget(Pane pane)
{
    ensurePane(pane);
    return m_paneWidgets.value(pane);
}

void ContentView::showDiagnostics()
{
    auto *pane = new DiagnosticsPane(m_model, QStringLiteral("all"), this);
    pane->setAttribute(Qt::WA_DeleteOnClose);
    pane->open();
}

void ContentView::postOpenSoundLibrary(const QVariant &object)
{
    Q_EMIT ContentNotices::shared().openSoundLibrary(object);
}

void ContentView::openSoundLibrary(const QVariant &object)
{
    if (object.typeId() == QMetaType::QString)
        m_soundTargetID = object.toString();
    else
        m_soundTargetID.reset();
    if (auto *library = qobject_cast<SoundLibraryPane *>(paneWidget(Pane::sounds)))
        library->setInitialTarget(m_soundTargetID);
    setPane(Pane::sounds);
}

void ContentView::refresh()
{
    if (!m_model)
        return;
    const bool signIn = showsSignIn(*m_model);
    m_signIn->setVisible(signIn);
    m_tabsArea->setVisible(!signIn);
    m_tabs->setWatcherCount(watcherCount(*m_model));

    const auto status = m_model->accountStatus();
    if (status) {
        const bool appearing = !m_toast->isVisible();
        m_toast->setText(*status);
        m_toast->adjustSize();
        m_toast->show();
        m_toast->raise();
        placeToast();
        if (appearing && isVisible()) {
            auto *slide = new QPropertyAnimation(m_toast, "pos", m_toast);
            slide->setDuration(220);
            slide->setEasingCurve(QEasingCurve::OutCubic);
            slide->setStartValue(QPoint(m_toast->x(), height()));
            slide->setEndValue(m_toast->pos());
            slide->start(QAbstractAnimation::DeleteWhenStopped);
        }
    } else {
        m_toast->hide();
    }

    // The plans sheet, over the window that is on screen.
    if (m_model->showingPlans() && !m_plansSheet && isVisible()) {
        m_plansSheet = new PlansSheet(m_model, this);
        m_plansSheet->setAttribute(Qt::WA_DeleteOnClose);
        m_plansSheet->open();
    } else if (!m_model->showingPlans() && m_plansSheet) {
        m_plansSheet->close();
    }
}

void ContentView::placeToast()
{
    const int maxWidth = qMax(120, width() - 40);
    m_toast->setMaximumWidth(maxWidth);
    m_toast->adjustSize();
    m_toast->move((width() - m_toast->width()) / 2, height() - 10 - m_toast->height());
}

void ContentView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_toast->isVisible())
        placeToast();
}

void ContentView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_refresh.start([model = m_model](std::stop_token token) { return refreshWhenShown(model, std::move(token)); }, "ui",
                    "watcher refresh when shown");
    refresh();
}

void ContentView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_refresh.cancel();
}

#include "ContentView.moc"
