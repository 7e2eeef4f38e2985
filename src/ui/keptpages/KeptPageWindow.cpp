#include "ui/keptpages/KeptPageWindow.h"

#include "platform/Tasks.h"
#include "ui/BrandMark.h"
#include "ui/Controls.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QGuiApplication>
#include <QWindow>

namespace {

constexpr auto area = "keptpages";

QLabel *whiteLabel(const QString &text, double size, QFont::Weight weight, double opacity)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::font(size, weight));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                             .arg(Theme::css(Theme::alpha(Qt::white, opacity))));
    return label;
}

} // namespace

HandOverBanner::HandOverBanner(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground, false);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    row->addWidget(new BrandMark(34), 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(whiteLabel(QStringLiteral("Tollbeck"), 11, QFont::Black, 0.8));
    m_step = whiteLabel({}, 11, QFont::DemiBold, 0.8);
    top->addWidget(m_step);
    top->addStretch();
    texts->addLayout(top);
    m_title = whiteLabel({}, 15, QFont::Bold, 1.0);
    m_title->setWordWrap(true);
    texts->addWidget(m_title);
    m_detail = whiteLabel({}, 12, QFont::Normal, 0.92);
    m_detail->setWordWrap(true);
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);
    row->addSpacing(8);

    auto *actions = new QVBoxLayout;
    actions->setSpacing(6);
    m_confirm = new QPushButton(tr("This is the page — watch it"));
    m_confirm->setToolTip(tr("To say yourself which page is the right one."));
    m_confirm->setAccessibleName(m_confirm->text());
    m_confirm->setFont(Theme::font(12, QFont::Bold));
    m_confirm->setCursor(Qt::PointingHandCursor);
    // The focus ring's border is there, transparent, without focus too: the button's width counts it.
    m_confirm->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: white; border: 2px solid transparent;"
                                            " border-radius: 13px; padding: 4px 12px; }"
                                            " QPushButton:pressed { background: rgba(255,255,255,204); }"
                                            " QPushButton:focus { outline: none; border-color: %1; }")
                                 .arg(Theme::css(Theme::accent())));
    connect(m_confirm, &QPushButton::clicked, this, &HandOverBanner::confirm);
    actions->addWidget(m_confirm, 0, Qt::AlignRight);
    m_switch = new QCheckBox(tr("Close by itself when found"));
    m_switch->setAccessibleName(m_switch->text());
    m_switch->setToolTip(tr("Off: the window closes only when you choose “This is the page”."));
    m_switch->setFont(Theme::font(11, QFont::Medium));
    m_switch->setStyleSheet(QStringLiteral("QCheckBox { color: white; background: transparent; }"));
    connect(m_switch, &QCheckBox::toggled, this, [this](bool on) {
        if (m_page && m_page->choosesPage() == on)
            m_page->setChoosesPage(!on);
    });
    actions->addWidget(m_switch, 0, Qt::AlignRight);
    row->addLayout(actions);

    m_found = new QVariantAnimation(this);
    m_found->setDuration(250);
    m_found->setEasingCurve(QEasingCurve::InOutQuad);
    m_found->setStartValue(0.0);
    m_found->setEndValue(1.0);
    connect(m_found, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void HandOverBanner::show(KeptPage *page, const QString &word)
{
    m_page = page;
    const bool found = page->step == KeptPage::Step::found;
    if (found != m_wasFound) {
        m_wasFound = found;
        m_found->setDirection(found ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
        m_found->start();
    }
    m_step->setText(stepLabel(page->step));
    m_title->setText(title(page->step, page->choosesPage(), word));
    m_detail->setText(page->handOverStatus.value_or(detail(page->step, page->choosesPage(), word)));
    const QSignalBlocker quiet(m_switch);
    m_switch->setChecked(!page->choosesPage());
    update();
}

QString HandOverBanner::titleText() const { return m_title->text(); }
QString HandOverBanner::detailText() const { return m_detail->text(); }

QString HandOverBanner::stepLabel(KeptPage::Step step)
{
    switch (step) {
    case KeptPage::Step::signIn:
        return tr("step 1 of 2");
    case KeptPage::Step::findPage:
        return tr("step 2 of 2");
    case KeptPage::Step::found:
        break;
    }
    return tr("done");
}

QString HandOverBanner::title(KeptPage::Step step, bool choosesPage, const QString &word)
{
    switch (step) {
    case KeptPage::Step::signIn:
        return tr("Sign in here, in this window");
    case KeptPage::Step::findPage:
        return tr("Now open the page showing “%1”").arg(word);
    case KeptPage::Step::found:
        break;
    }
    if (choosesPage)
        return tr("Found “%1” here. Is this the page?").arg(word);
    return tr("Found “%1” — leave it to me").arg(word);
}

QString HandOverBanner::detail(KeptPage::Step step, bool choosesPage, const QString &word)
{
    switch (step) {
    case KeptPage::Step::signIn:
        if (choosesPage)
            return tr("When you are on the page showing “%1”, choose “This is the page”.").arg(word);
        return tr("Then, as soon as the page with “%1” shows, this window closes by itself.").arg(word);
    case KeptPage::Step::findPage:
        return tr("Go to the statement, the sales or wherever it shows. Site notices you answered before, I answer for you.");
    case KeptPage::Step::found:
        break;
    }
    if (choosesPage)
        return tr("If it is, choose “This is the page”. If not, keep browsing.");
    return tr("Handing it to the server; this window closes in a moment and I tell you once when it is watching.");
}

void HandOverBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF box = rect();
    painter.fillRect(box, Theme::brand(box));
    const double found = m_found->currentValue().toDouble();
    if (found > 0)
        painter.fillRect(box, Theme::alpha(Theme::good(), found));
}

KeptPageWindow::KeptPageWindow(KeptPage *page, KeptPages *pages, QWidget *parent)
    : KeptPageFrame(parent), m_page(page), m_pages(pages)
{
    setWindowTitle(page->url.host().isEmpty() ? QStringLiteral("Tollbeck") : page->url.host());
    setMinimumSize(760, 520);
    resize(1100, 760);
    const auto restyle = [this] {
        setPalette(Theme::palette());
        setStyleSheet(Theme::shared().styleSheet());
    };
    setAutoFillBackground(true);
    restyle();
    connect(&Theme::shared(), &Theme::changed, this, restyle);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_banner = new HandOverBanner;
    connect(m_banner, &HandOverBanner::confirm, this, [this] {
        if (!m_page)
            return;
        m_page->keepCurrent();
        if (m_page && m_page->readyToHandOver)
            m_page->readyToHandOver();
    });
    column->addWidget(m_banner);

    auto *toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(10, 10, 10, 10);
    toolbar->setSpacing(8);
    m_back = new IconButton(QString::fromLatin1(Icons::sym("chevron.left")), tr("Back"));
    m_back->setFocusPolicy(Qt::StrongFocus);
    connect(m_back, &IconButton::clicked, this, [this] {
        if (m_page)
            m_page->goBack();
    });
    m_reload = new IconButton(QString::fromLatin1(Icons::sym("arrow.clockwise")), tr("Reload"));
    m_reload->setFocusPolicy(Qt::StrongFocus);
    connect(m_reload, &IconButton::clicked, this, [this] {
        if (m_page)
            m_page->reload();
    });
    m_address = new QLineEdit;
    m_address->setPlaceholderText(QStringLiteral("https://…"));
    m_address->setAccessibleName(tr("Address"));
    m_address->setFont(Theme::font(12));
    connect(m_address, &QLineEdit::returnPressed, this, [this] {
        if (m_page)
            m_page->go(m_address->text());
    });
    m_keepThis = Controls::quietButton(tr("Keep this page"));
    m_stopKeeping = Controls::quietButton(tr("Stop keeping"));
    m_keepOpen = Controls::primaryButton(tr("Keep this page open"));
    for (QPushButton *keep : {m_keepThis, m_keepOpen})
        connect(keep, &QPushButton::clicked, this, [this] {
            if (m_page && m_pages)
                m_pages->keep(m_page);
        });
    connect(m_stopKeeping, &QPushButton::clicked, this, [this] {
        if (m_page && m_pages)
            m_pages->stop(m_page);
    });
    toolbar->addWidget(m_back);
    toolbar->addWidget(m_reload);
    toolbar->addWidget(m_address, 1);
    toolbar->addWidget(m_keepThis);
    toolbar->addWidget(m_stopKeeping);
    toolbar->addWidget(m_keepOpen);
    column->addLayout(toolbar);

    m_hint = Controls::label({}, 11, QFont::Normal, Controls::Tone::secondary);
    m_hint->setWordWrap(true);
    m_hint->setContentsMargins(12, 0, 12, 8);
    column->addWidget(m_hint);

    m_wordRow = new QWidget;
    auto *wordRow = new QHBoxLayout(m_wordRow);
    wordRow->setContentsMargins(12, 0, 12, 8);
    wordRow->setSpacing(8);
    wordRow->addWidget(Controls::label(tr("Alert on each"), 12));
    m_word = new QLineEdit;
    m_word->setPlaceholderText(tr("word shown with each sale, e.g. Paid"));
    m_word->setAccessibleName(tr("Alert on each"));
    m_word->setFont(Theme::font(12));
    m_word->setMaximumWidth(300);
    m_alert = Controls::primaryButton(tr("Alert me"));
    m_server = Controls::quietButton(tr("On the server, without the computer"));
    m_server->setToolTip(tr("The server loads this page with your sign-in every minute and alerts, even with the computer off."));
    const auto host = [this] { return m_page ? m_page->url.host() : QString(); };
    connect(m_word, &QLineEdit::returnPressed, this, [this, host] { watch(host()); });
    connect(m_alert, &QPushButton::clicked, this, [this, host] { watch(host()); });
    connect(m_server, &QPushButton::clicked, this, [this] { detach(keepOnServer(), area, "keep on server"); });
    connect(m_word, &QLineEdit::textChanged, this, &KeptPageWindow::refresh);
    wordRow->addWidget(m_word, 1);
    wordRow->addWidget(m_alert);
    wordRow->addWidget(m_server);
    wordRow->addStretch();
    column->addWidget(m_wordRow);

    m_status = Controls::label({}, 11, QFont::Normal, Controls::Tone::accent);
    m_status->setWordWrap(true);
    m_status->setContentsMargins(12, 0, 12, 8);
    column->addWidget(m_status);
    column->addWidget(Controls::hairline());

    m_pageArea = new QWidget;
    m_pageArea->setAccessibleName(tr("Page"));
    m_pageArea->setFocusPolicy(Qt::StrongFocus);
    m_pageArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_pageArea->installEventFilter(this);
    column->addWidget(m_pageArea, 1);
    // Never a silent blank: a page whose browser window is missing says so and offers another try.
    m_notShown = new QWidget(m_pageArea);
    m_notShown->setObjectName(QStringLiteral("keptPageNotShown"));
    auto *notice = new QVBoxLayout(m_notShown);
    notice->setAlignment(Qt::AlignCenter);
    notice->setSpacing(10);
    QLabel *why = Controls::label(tr("The page did not show in this window."), 13,
                                  QFont::DemiBold, Controls::Tone::secondary, m_notShown);
    why->setAlignment(Qt::AlignCenter);
    notice->addWidget(why, 0, Qt::AlignCenter);
    QPushButton *retry = Controls::quietButton(tr("Try again"), m_notShown);
    retry->setObjectName(QStringLiteral("keptPageRetry"));
    connect(retry, &QPushButton::clicked, this, [this] {
        if (m_page)
            m_page->reopen();
    });
    notice->addWidget(retry, 0, Qt::AlignCenter);
    auto *areaLayout = new QVBoxLayout(m_pageArea);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    areaLayout->addWidget(m_notShown);
    m_notShown->hide();

    const auto current = page->current ? *page->current : page->url;
    m_address->setText(current.toString());
    m_shownCurrent = page->current;
    connect(page, &KeptPage::changed, this, &KeptPageWindow::pageChanged);
    // A press in the page hands it the keyboard: typing goes there, and its own pop-ups stay open.
    connect(page, &KeptPage::pressed, this, [this] {
        if (!m_browser || !m_browserWindow || !isVisible())
            return;
        // The container's focus hands the X input focus to the browser window inside.
        m_browser->setFocus(Qt::MouseFocusReason);
    });
    connect(pages, &KeptPages::pagesChanged, this, &KeptPageWindow::refresh);
    refresh();
}

void KeptPageWindow::pageChanged()
{
    if (!m_page)
        return;
    // The address field follows the page's navigation, over anything typed.
    if (m_page->current && m_page->current != m_shownCurrent)
        m_address->setText(m_page->current->toString());
    m_shownCurrent = m_page->current;
    refresh();
}

void KeptPageWindow::refresh()
{
    if (!m_page || !m_pages)
        return;
    const bool waiting = m_page->pendingWord.has_value();
    const bool kept = m_pages->isKept(m_page);
    m_banner->setVisible(waiting);
    if (waiting)
        m_banner->show(m_page, *m_page->pendingWord);
    m_back->setEnabled(m_page->canGoBack);
    m_keepThis->setVisible(!waiting && kept && m_page->current && *m_page->current != m_page->url);
    m_stopKeeping->setVisible(!waiting && kept);
    m_keepOpen->setVisible(!waiting && !kept);
    m_keepOpen->setEnabled(m_page->current.has_value());
    m_hint->setVisible(!waiting);
    m_hint->setText(kept ? tr("Tollbeck keeps this page open and reading, even with this window and your browser closed. You can close the window.")
                         : tr("Sign in and open the page you want to watch, then choose Keep this page open."));
    m_wordRow->setVisible(kept && !m_page->url.host().isEmpty() && m_pages->watchWord);
    const bool hasWord = !m_word->text().trimmed().isEmpty();
    m_alert->setEnabled(hasWord);
    m_server->setVisible(bool(m_pages->keepOnServer));
    m_server->setEnabled(hasWord && !m_sendingToServer);
    std::optional<QString> status = m_wordStatus;
    if (!status && !waiting)
        status = m_page->handOverStatus;
    m_status->setVisible(status.has_value());
    m_status->setText(status.value_or(QString()));
    // Once the page has opened (or failed to), it either shows in the page area or the area says why not.
    m_notShown->setVisible(!m_page->opening() && (!m_page->available() || !m_page->browserWindow()));
}

void KeptPageWindow::showBrowser(QWindow *browser, int chrome)
{
    m_chrome = std::max(chrome, 0);
    if (m_browserWindow == browser && m_browser) {
        placeBrowser();
        return;
    }
    releaseBrowser();
    // The page area clips what lies above its edge only as a window of its own, holding the container
    // as one (else the browser's window would sit right in our top-level window, over the toolbar).
    m_pageArea->winId();
    m_browser = QWidget::createWindowContainer(browser, m_pageArea);
    m_browser->winId();
    m_browser->setAccessibleName(m_pageArea->accessibleName());
    m_browser->setFocusPolicy(Qt::StrongFocus);
    m_browserWindow = browser;
    placeBrowser();
    m_browser->show();
    // Mapped again in its new place: a window manager that let go of it may have left it unmapped.
    browser->setVisible(false);
    browser->setVisible(true);
}

void KeptPageWindow::placeBrowser()
{
    if (!m_browser)
        return;
    const QSize size(m_pageArea->width(), m_pageArea->height() + m_chrome);
    m_browser->setGeometry(QRect(QPoint(0, -m_chrome), size));
    if (m_browserWindow)
        m_browserWindow->setGeometry(QRect(QPoint(0, 0), size));
}

void KeptPageWindow::releaseBrowser()
{
    // Taken out of the container first: a container ends the window it holds.
    // It goes straight to where the manager keeps it: let go on the root window, it would become a
    // top-level window that a window manager takes, frames and unmaps.
    if (m_browserWindow && m_browserWindow->parent() && m_browser
        && m_browserWindow->parent() == m_browser->windowHandle()) {
        if (parkBrowser)
            parkBrowser();
        else
            m_browserWindow->setParent(nullptr);
    }
    delete m_browser;
    m_browserWindow = nullptr;
}

bool KeptPageWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pageArea && event->type() == QEvent::Resize)
        placeBrowser();
    return QWidget::eventFilter(watched, event);
}

KeptPages::WindowMaker KeptPageWindow::maker()
{
    return [](KeptPage *page, KeptPages *pages) -> KeptPageFrame * { return new KeptPageWindow(page, pages); };
}

void KeptPageWindow::watch(const QString &host)
{
    const QString word = m_word->text().trimmed();
    if (word.isEmpty() || !m_pages || !m_pages->watchWord)
        return;
    const auto error = m_pages->watchWord(word, host);
    m_wordStatus = error ? *error
                         : tr("Done: this computer and your phone are alerted on each new “%1” on this page.").arg(word);
    m_word->clear();
    refresh();
}

QCoro::Task<void> KeptPageWindow::keepOnServer()
{
    const QString word = m_word->text().trimmed();
    if (word.isEmpty() || !m_pages || !m_pages->keepOnServer || !m_page)
        co_return;
    QPointer<KeptPageWindow> self(this);
    m_sendingToServer = true;
    refresh();
    const auto call = m_pages->keepOnServer;
    const auto error = co_await call(m_page.data(), word);
    if (!self)
        co_return;
    m_wordStatus = error ? *error
                         : tr("Done: the server watches this page and alerts your phone and this computer on each new “%1”, "
                              "with the computer off. You can close the window.")
                               .arg(word);
    m_word->clear();
    m_sendingToServer = false;
    refresh();
}

void KeptPageWindow::closeEvent(QCloseEvent *event)
{
    // The browser's window leaves its container before the manager is told: the page's last changes
    // lay this window out again, and a container must not hold a window parked elsewhere.
    releaseBrowser();
    emit closing();
    QWidget::closeEvent(event);
}
