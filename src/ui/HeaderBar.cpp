#include "ui/HeaderBar.h"

#include "platform/DesktopSettings.h"
#include "ui/BrandMark.h"
#include "ui/Controls.h"
#include "ui/CoveredWindows.h"
#include "ui/Icons.h"
#include "ui/PlansSheet.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

// ---- Motto ----

Motto::Motto(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("motto"));
    setAccessibleName(text());
    // It paints the canvas under its letters itself, so a frame repaints this rectangle alone and nothing
    // behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Motto::step);
    connect(&DesktopSettings::shared(), &DesktopSettings::changed, this, &Motto::startOrStop);
    connect(&CoveredWindows::shared(), &CoveredWindows::changed, this, &Motto::startOrStop);
    setFixedSize(sizeHint());
}

QFont Motto::mottoFont() const
{
    QFont font = Theme::font(9.5, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    font.setCapitalization(QFont::AllUppercase);
    return font;
}

QSize Motto::sizeHint() const
{
    const QFontMetrics metrics(mottoFont());
    return {metrics.horizontalAdvance(text()) + 2, metrics.height()};
}

bool Motto::onScreen() const
{
    const QWindow *handle = window()->windowHandle();
    return isVisible() && handle && handle->isExposed() && !window()->isMinimized()
        && !CoveredWindows::shared().covered(handle);
}

void Motto::followWindow()
{
    // The top-level widget tells when it is minimised or restored, its native window when it is exposed.
    QWidget *top = window();
    QWindow *handle = top->windowHandle();
    if (top == m_followedWidget && handle == m_followed)
        return;
    if (m_followedWidget)
        m_followedWidget->removeEventFilter(this);
    if (m_followed)
        m_followed->removeEventFilter(this);
    m_followedWidget = top;
    m_followed = handle;
    if (top != this)
        top->installEventFilter(this);
    if (handle) {
        handle->installEventFilter(this);
        CoveredWindows::shared().follow(handle);
    }
}

bool Motto::eventFilter(QObject *watched, QEvent *event)
{
    const bool relevant = (watched == m_followed && event->type() == QEvent::Expose)
        || (watched == m_followedWidget && event->type() == QEvent::WindowStateChange);
    if (relevant)
        QMetaObject::invokeMethod(this, &Motto::startOrStop, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void Motto::startOrStop()
{
    followWindow();
    const bool reduceMotion = DesktopSettings::shared().reduceMotion();
    const bool run = !reduceMotion && onScreen();
    if (run && !m_timer.isActive()) {
        // One frame for every three device pixels the gradient moves: each colour band is about a hundred
        // pixels wide, so a letter's colour changes by a few hundredths per frame, too little to see as
        // a step.
        const qreal ratio = std::max<qreal>(1, devicePixelRatioF());
        m_timer.setInterval(std::max(16, int(std::lround(pixelsPerFrame * periodMs / (travel * ratio)))));
        m_phaseAtStart = m_shift;
        m_running.start();
        m_timer.start();
    } else if (!run && m_timer.isActive()) {
        m_timer.stop();
    }
    if (reduceMotion && m_shift != -1) {
        m_shift = -1;
        update();
    }
}

void Motto::step()
{
    if (!onScreen()) {
        m_timer.stop();
        return;
    }
    // From the phase it had when it started, towards 0, then back to −1 and on again.
    const double progressed = (m_phaseAtStart + 1) + double(m_running.elapsed()) / periodMs;
    m_shift = std::fmod(progressed, 1.0) - 1;
    if (!putFrame())
        update();
}

bool Motto::putFrame()
{
    composeFrame();
    return m_pixels.put(this, m_frame);
}

void Motto::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    startOrStop();
}

void Motto::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void Motto::prepareImages()
{
    static const QColor colors[] = {
        QColor::fromRgbF(0.15f, 0.42f, 0.92f), QColor::fromRgbF(0.10f, 0.64f, 0.41f), QColor::fromRgbF(0.98f, 0.74f, 0.14f),
        QColor::fromRgbF(0.96f, 0.45f, 0.11f), QColor::fromRgbF(0.86f, 0.15f, 0.15f), QColor::fromRgbF(0.15f, 0.42f, 0.92f),
    };
    const qreal ratio = devicePixelRatioF();
    if (m_ratio == ratio && m_mask.deviceIndependentSize().toSize() == size())
        return;
    m_ratio = ratio;

    m_mask = QImage(size() * ratio, QImage::Format_Alpha8);
    m_mask.setDevicePixelRatio(ratio);
    m_mask.fill(Qt::transparent);
    {
        QPainter p(&m_mask);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont font = mottoFont();
        QPainterPath path;
        path.addText(QPointF(1, QFontMetrics(font).ascent()), font, text().toUpper());
        p.fillPath(path, Qt::black);
    }

    // The gradient spans three widths from its leading edge; every phase keeps the letters inside it.
    // It changes along its width only, so one row of it is enough.
    const int span = 3 * width();
    QImage ramp(QSize(span, 1) * ratio, QImage::Format_RGB32);
    ramp.setDevicePixelRatio(ratio);
    {
        QPainter p(&ramp);
        QLinearGradient gradient(QPointF(0, 0), QPointF(span, 0));
        for (int i = 0; i < 6; ++i)
            gradient.setColorAt(i / 5.0, colors[i]);
        p.fillRect(QRectF(0, 0, span, 1), gradient);
    }
    m_ramp.resize(ramp.width());
    std::copy_n(reinterpret_cast<const QRgb *>(ramp.constScanLine(0)), ramp.width(), m_ramp.begin());
    m_frame = QImage(size() * ratio, QImage::Format_RGB32);
    m_frame.setDevicePixelRatio(ratio);
}

void Motto::composeFrame()
{
    prepareImages();
    // Each pixel: the canvas, and over it the gradient's colour at that column as much as the letters
    // cover the pixel. Whole device pixels, so the gradient moves without resampling.
    const QRgb canvas = Theme::canvas().rgb();
    const int offset = int(std::lround(-m_shift * travel * m_ratio));
    const int width = m_frame.width();
    const int rampWidth = int(m_ramp.size());
    for (int y = 0; y < m_frame.height(); ++y) {
        const uchar *alpha = m_mask.constScanLine(y);
        auto *out = reinterpret_cast<QRgb *>(m_frame.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int a = alpha[x];
            if (a == 0) {
                out[x] = canvas;
                continue;
            }
            const QRgb colour = m_ramp[std::clamp(x + offset, 0, rampWidth - 1)];
            auto mix = [a](int under, int over) { return (under * (255 - a) + over * a + 127) / 255; };
            out[x] = qRgb(mix(qRed(canvas), qRed(colour)), mix(qGreen(canvas), qGreen(colour)), mix(qBlue(canvas), qBlue(colour)));
        }
    }
}

void Motto::paintEvent(QPaintEvent *)
{
    composeFrame();
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_frame);
}

// ---- ConnectionPill ----

ConnectionPill::ConnectionPill(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("connectionPill"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setConnection(Connection::signedOut());
}

QString ConnectionPill::text(const Connection &connection)
{
    switch (connection.state) {
    case Connection::State::pairing: return tr("Waiting for approval");
    case Connection::State::failed: return tr("Reconnecting");
    case Connection::State::signedOut: return tr("Signed out");
    case Connection::State::connecting: return tr("Connecting…");
    case Connection::State::listening: return tr("Connected");
    }
    return {};
}

QColor ConnectionPill::tint(const Connection &connection)
{
    switch (connection.state) {
    case Connection::State::pairing:
    case Connection::State::connecting: return Theme::accent();
    case Connection::State::failed: return Theme::warning();
    case Connection::State::signedOut: return Theme::secondary();
    case Connection::State::listening: return Theme::good();
    }
    return Theme::secondary();
}

void ConnectionPill::setConnection(const Connection &connection)
{
    m_connection = connection;
    setToolTip(connection.state == Connection::State::failed ? connection.text : text(connection));
    setAccessibleName(text(connection));
    setFixedSize(sizeHint());
    update();
}

QSize ConnectionPill::sizeHint() const
{
    const QFontMetrics metrics(Theme::font(11, QFont::Medium));
    return {9 + 7 + 6 + metrics.horizontalAdvance(text(m_connection)) + 9, metrics.height() + 10};
}

void ConnectionPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tint = ConnectionPill::tint(m_connection);
    const QRectF r = rect();
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::alpha(tint, 0.12));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setBrush(tint);
    p.drawEllipse(QRectF(9, (r.height() - 7) / 2, 7, 7));
    p.setPen(tint);
    p.setFont(Theme::font(11, QFont::Medium));
    p.drawText(QRectF(9 + 7 + 6, 0, r.width() - 22, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text(m_connection));
}

// ---- PlanPill ----

PlanPill::PlanPill(ContentModel *model, QWidget *parent)
    : QAbstractButton(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("planPill"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("Your plan and the other plans"));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_model)
            m_model->openPlans();
    });
    refresh();
}

QString PlanPill::planName(const ContentModel &model)
{
    const auto usage = model.usage();
    if (!usage)
        return tr("Plans");
    return PlansSheet::planName(usage->plan, model.planCatalog());
}

void PlanPill::refresh()
{
    if (!m_model)
        return;
    setText(planName(*m_model));
    setFixedSize(sizeHint());
    update();
}

QSize PlanPill::sizeHint() const
{
    const QFontMetrics metrics(Theme::font(11, QFont::DemiBold));
    return {9 + 9 + 5 + metrics.horizontalAdvance(text()) + 9, metrics.height() + 10};
}

void PlanPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const QColor accent = Theme::accent();
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::alpha(accent, isDown() ? 0.2 : 0.12));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.drawPixmap(QPointF(9, (r.height() - 9) / 2),
                 Icons::pixmap(QString::fromLatin1(Icons::sym("crown.fill")), 9, accent, devicePixelRatioF()));
    p.setPen(accent);
    p.setFont(Theme::font(11, QFont::DemiBold));
    p.drawText(QRectF(9 + 9 + 5, 0, r.width() - 23, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// ---- HeaderBar ----

HeaderBar::HeaderBar(ContentModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("headerBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 10);
    row->setSpacing(10);

    auto *mark = new BrandMark(34, this);
    mark->setObjectName(QStringLiteral("headerBrandMark"));
    // The mark's shadow room is not part of the row's spacing.
    row->addWidget(mark);
    row->setContentsMargins(14 - mark->margin(), 12 - mark->margin(), 14, 10 - mark->margin());

    auto *titles = new QVBoxLayout;
    titles->setSpacing(1);
    auto *title = Controls::label(QStringLiteral("Tollbeck"), 19, QFont::Bold, Controls::Tone::text, this);
    title->setObjectName(QStringLiteral("productTitle"));
    QFont titleFont = title->font();
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
    title->setFont(titleFont);
    titles->addWidget(title);
    titles->addWidget(new Motto(this));
    row->addLayout(titles);
    row->addStretch(1);

    m_plan = new PlanPill(model, this);
    row->addWidget(m_plan);
    m_pill = new ConnectionPill(this);
    row->addWidget(m_pill);

    m_account = new IconButton(QString::fromLatin1(Icons::sym("person.crop.circle")), QString(), std::nullopt, false, this);
    m_account->setObjectName(QStringLiteral("accountMenuButton"));
    m_account->setMetrics(19, 28);
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("accountMenu"));
    connect(m_account, &QAbstractButton::clicked, this, [this] {
        buildMenu();
        m_menu->popup(m_account->mapToGlobal(QPoint(m_account->width() - m_menu->sizeHint().width(), m_account->height() + 4)));
    });
    row->addWidget(m_account);

    if (m_model)
        connect(m_model, &ContentModel::changed, this, &HeaderBar::refresh);
    connect(&Theme::shared(), &Theme::changed, this, [this] { update(); });
    refresh();
}

QString HeaderBar::accountTooltip() const
{
    if (!m_model)
        return {};
    if (auto email = m_model->email())
        return *email;
    const QUrl url = m_model->apiBaseURL();
    if (!url.host().isEmpty())
        return url.host();
    return url.toString();
}

void HeaderBar::refresh()
{
    if (!m_model)
        return;
    const Connection connection = m_model->connection();
    const bool account = connection.state == Connection::State::failed || connection.state == Connection::State::connecting
        || connection.state == Connection::State::listening;
    m_plan->refresh();
    m_plan->setVisible(account);
    m_pill->setConnection(connection);
    m_account->setVisible(account);
    m_account->setToolTip(accountTooltip());
    m_account->setAccessibleName(accountTooltip());
}

void HeaderBar::buildMenu()
{
    m_menu->clear();
    auto add = [this](const QString &name, const QString &text, auto slot) {
        QAction *action = m_menu->addAction(text);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    if (m_model) {
        if (auto email = m_model->email()) {
            QAction *line = m_menu->addAction(*email);
            line->setObjectName(QStringLiteral("menuEmail"));
            line->setEnabled(false);
            m_menu->addSeparator();
        }
    }
    add(QStringLiteral("menuTestAlert"), tr("Send a test alert"), [this] {
        if (m_model)
            m_model->sendTestEvent();
    });
    add(QStringLiteral("menuConnections"), tr("Connections"), [this] { Q_EMIT paneRequested(Pane::connections); });
    add(QStringLiteral("menuLook"), tr("How alerts look"), [this] { Q_EMIT paneRequested(Pane::look); });
    m_menu->addSeparator();
    add(QStringLiteral("menuPlans"), tr("Plans and subscription…"), [this] {
        if (m_model)
            m_model->openPlans();
    });
    m_menu->addSeparator();
    add(QStringLiteral("menuExport"), tr("Export my data"), [this] {
        if (m_model)
            m_model->exportAccount();
    });
    add(QStringLiteral("menuDelete"), tr("Delete my account…"), [this] { confirmDelete(); });
    m_menu->addSeparator();
    add(QStringLiteral("menuSignOut"), tr("Sign out"), [this] {
        if (m_model)
            m_model->signOut();
    });
}

QMenu *HeaderBar::accountMenu()
{
    buildMenu();
    return m_menu;
}

bool HeaderBar::confirmingDelete() const
{
    return m_confirmation && m_confirmation->isVisible();
}

void HeaderBar::confirmDelete()
{
    if (confirmingDelete())
        return;
    auto *box = new QMessageBox(window());
    box->setObjectName(QStringLiteral("deleteConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(tr("Delete your account and everything in it?"));
    box->setText(tr("Delete your account and everything in it?"));
    box->setInformativeText(tr("Watchers, history, keys and connections are removed. Subscriptions are cancelled first."));
    QPushButton *erase = box->addButton(tr("Delete forever"), QMessageBox::DestructiveRole);
    erase->setObjectName(QStringLiteral("deleteForever"));
    QPushButton *cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("deleteCancel"));
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::buttonClicked, this, [this, erase](QAbstractButton *button) {
        if (button == erase && m_model)
            m_model->deleteAccount();
    });
    m_confirmation = box;
    box->open();
}
