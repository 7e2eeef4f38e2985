#include "alerts/OverlayController.h"

#include "alerts/AlertPresentation.h"
#include "alerts/BandTicker.h"
#include "alerts/OutputRoute.h"
#include "alerts/SoundPlayer.h"
#include "alerts/StripeRenderer.h"
#include "alerts/StripeView.h"
#include "alerts/StripeWindow.h"
#include "platform/Clock.h"
#include "platform/DesktopSettings.h"
#include "platform/Log.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>

OverlayController::OverlayController()
    : OverlayController(Clock::system())
{
}

OverlayController::OverlayController(Clock &clock, std::unique_ptr<SoundPlayer> sounds, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_presentations(&OverlayController::identity, &OverlayController::isSticky,
                      [](const Alert &alert) { return alert.coalescing; })
    , m_sounds(sounds ? std::move(sounds) : std::make_unique<SoundPlayer>())
    , m_ticker(std::make_unique<BandTicker>(clock))
{
    m_sounds->onStarted = [this](std::optional<double> duration) { soundStarted(duration); };
    // Start following the output route now, so that the first alert finds it known.
    OutputRouteProbe::system();
    auto follow = [this](QScreen *screen) {
        connect(screen, &QScreen::geometryChanged, this, &OverlayController::rebuild);
        connect(screen, &QScreen::availableGeometryChanged, this, &OverlayController::rebuild);
    };
    for (QScreen *screen : QGuiApplication::screens())
        follow(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, follow](QScreen *screen) {
        follow(screen);
        rebuild();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this] {
        // The screen list changes after this signal; rebuild once it has.
        QMetaObject::invokeMethod(this, &OverlayController::rebuild, Qt::QueuedConnection);
    });
}

OverlayController::~OverlayController()
{
    m_turnExpiry.cancel();
    m_visualExpiry.cancel();
    qDeleteAll(m_windows);
    qDeleteAll(m_spare);
}

void OverlayController::prepare()
{
    QElapsedTimer took;
    took.start();
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (qsizetype i = m_windows.size() + m_spare.size(); i < screens.size(); ++i) {
        const QRect geometry = screens.at(i)->geometry();
        auto *window = new StripeWindow(QRect(geometry.left(), geometry.top(), geometry.width(), bandHeight(screens.at(i))));
        window->prepare(); // the native window and its buffer, made now rather than at the first band
        m_spare.append(window);
    }
    // One band drawn off screen loads its fonts, glyphs and the text handling it uses.
    Alert sample;
    sample.id = QStringLiteral("prepare");
    sample.title = QStringLiteral("Tollbeck");
    sample.body = QStringLiteral("R$ 1.234,56 · pedido 48000");
    for (StripeBacking backing : {StripeBacking::solid, StripeBacking::capsule}) {
        QImage image(QSize(1280, 26), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        StripeRenderer(sample, backing).draw(painter, QSizeF(image.size()), 0.5, false);
    }
    // The toolkit connects to the accessibility bus when a window first tells it anything, which the
    // first band's window would otherwise do on the alert's road.
    QAccessible::isActive();
    const qint64 drawn = took.elapsed();
    m_sounds->prepareOutput();
    HKW_LOG("overlay") << "Prepared the band windows and fonts in" << drawn << "ms, the sound output in"
                       << took.elapsed() - drawn << "ms";
}

void OverlayController::show(const Alert &alert)
{
    // Thousands may wait: each holds only its bounded form.
    const Alert queued = queuedForm(alert);
    if (m_presentations.enqueue(queued))
        present(queued);
}

void OverlayController::report(const Alert &alert, const char *stage)
{
    if (onTelemetry)
        onTelemetry(alert, QString::fromLatin1(stage));
}

void OverlayController::present(const Alert &alert)
{
    const bool repeatRing = alert.alarm && m_ringing && m_ringing->id == alert.id;
    Alert working = alert;
    const double t0 = m_clock.uptime();
    m_soundStarting.reset();

    const bool muted = alert.soundMuted || (alert.volume && *alert.volume == 0);
    std::optional<double> duration;
    if (!muted) {
        const double share = AlertLoudness::currentLevel();
        duration = m_sounds->play(alert.soundKey, alert.audioAssetId, share * alert.volume.value_or(1.0));
    }
    // A sound still being decoded reports how it went once it starts, or fails and perhaps falls back.
    const bool starting = duration && m_sounds->isDecoding();
    if (!starting)
        reportSound(working, repeatRing, muted, duration);
    const QString asset = working.audioAssetId.value_or(rawValue(working.soundKey));
    HKW_LOG("audio") << QStringLiteral("Sound start: asset=%1 alert=%2 setupMs=%3 accepted=%4")
                            .arg(asset, working.id)
                            .arg((m_clock.uptime() - t0) * 1000.0, 0, 'f', 6)
                            .arg(duration ? 1 : 0);

    m_soundEndsAt = m_clock.uptime() + duration.value_or(0.0);
    const double now = m_clock.now();
    const double turn = m_presentations.beginCurrent(now, presentationOf(working).durationMs / 1000.0,
                                                     turnSoundSeconds(working, duration),
                                                     working.showsOnScreen || working.alarm);
    if (starting)
        m_soundStarting = SoundStarting{working, repeatRing, now};

    if (!muted && working.alarm)
        m_ringing = working;

    refreshVisuals();
    // Only this alert's own band counts: an older band still on screen is not its presentation.
    if ((working.showsOnScreen || working.alarm) && !m_windows.isEmpty() && !repeatRing)
        report(working, "visual_presented");

    startTimer(m_turnExpiry, std::max(turn, 0.01), &OverlayController::finishTurn, "turn timer");
}

double OverlayController::turnSoundSeconds(const Alert &alert, const std::optional<double> &duration)
{
    const double seconds = duration.value_or(0.0);
    return alert.alarm ? std::max(seconds, 1.5) : seconds;
}

void OverlayController::reportSound(Alert &working, bool repeatRing, bool muted, const std::optional<double> &duration)
{
    auto stage = [&](const char *name) {
        if (!repeatRing)
            report(working, name);
    };
    if (duration && working.audioAssetId && m_sounds->lastPlayedAssetID() != working.audioAssetId) {
        stage("audio_fallback");
        working.audioAssetId.reset();
    }
    stage(muted ? "muted" : duration ? "audio_started" : "audio_failed");
}

void OverlayController::soundStarted(std::optional<double> duration)
{
    if (!m_soundStarting)
        return;
    SoundStarting starting = *std::exchange(m_soundStarting, std::nullopt);
    Alert &working = starting.alert;
    if (!m_presentations.current || m_presentations.current->id != working.id)
        return;
    reportSound(working, starting.repeatRing, false, duration);
    // A ringing alarm asks again for the sound that really played.
    if (m_ringing && m_ringing->id == working.id)
        m_ringing->audioAssetId = working.audioAssetId;

    // The turn lasts as long as the sound that really plays, from now on.
    m_soundEndsAt = m_clock.uptime() + duration.value_or(0.0);
    const double now = m_clock.now();
    const double turn = m_presentations.retimeCurrent(presentationOf(working).durationMs / 1000.0,
                                                      now - starting.turnBegan + turnSoundSeconds(working, duration),
                                                      working.showsOnScreen || working.alarm);
    startTimer(m_turnExpiry, std::max(starting.turnBegan + turn - now, 0.01), &OverlayController::finishTurn,
               "turn timer");
    scheduleVisualExpiry(now);
}

void OverlayController::finishTurn()
{
    beginNextTurn();
}

bool OverlayController::beginNextTurn()
{
    m_turnExpiry.cancel();
    m_soundStarting.reset();
    m_sounds->stop();
    m_presentations.promoteNext();
    if (m_presentations.current) {
        const Alert next = *m_presentations.current;
        present(next);
        return true;
    }
    if (m_ringing) {
        const Alert again = *m_ringing;
        if (m_presentations.enqueue(again)) {
            present(again);
            return true;
        }
    }
    return false;
}

void OverlayController::dismiss(const QString &ruleId)
{
    if (m_ringing && identity(*m_ringing) == ruleId)
        m_ringing.reset();
    const bool wasCurrent = m_presentations.removeAll(ruleId);
    // A turn that ends by dismissal ends like any other: the next alert, else a ringing alarm again.
    if (wasCurrent && beginNextTurn())
        return;
    refreshVisuals();
}

void OverlayController::clear()
{
    m_ringing.reset();
    m_turnExpiry.cancel();
    m_soundEndsAt.reset();
    m_soundStarting.reset();
    m_visualExpiry.cancel();
    m_sounds->stop();
    m_presentations.clear();
    rebuild();
}

void OverlayController::refreshVisuals()
{
    m_visualExpiry.cancel();
    const double now = m_clock.now();
    m_presentations.dropExpired(now);
    rebuild();
    scheduleVisualExpiry(now);
}

void OverlayController::scheduleVisualExpiry(double now)
{
    m_visualExpiry.cancel();
    if (const std::optional<double> next = m_presentations.nextExpiration())
        startTimer(m_visualExpiry, std::max(*next - now, 0.01), &OverlayController::refreshVisuals, "band expiry");
}

StripeWindow *OverlayController::windowFor(const QRect &frame)
{
    // Windows made for the other compositing answer draw wrongly; they are not reused.
    if (!m_spare.isEmpty() && m_spare.first()->madeForCompositing() != StripeWindow::compositing()) {
        qDeleteAll(m_spare);
        m_spare.clear();
    }
    if (m_spare.isEmpty())
        return new StripeWindow(frame);
    StripeWindow *window = m_spare.takeFirst();
    window->setGeometry(frame);
    return window;
}

void OverlayController::retire(StripeWindow *window)
{
    if (window->view())
        m_ticker->detach(window->view());
    window->hide();
}

void OverlayController::rebuild()
{
    if (m_presentations.visible.isEmpty()) {
        for (StripeWindow *window : std::as_const(m_windows))
            retire(window);
        // Kept in screen order for the next band.
        m_spare = m_windows + m_spare;
        m_windows.clear();
        StripeWindow::recheckCompositing();
        return;
    }
    const auto entry = m_presentations.visible.last();
    const QList<QScreen *> screens = QGuiApplication::screens();
    while (m_windows.size() > screens.size()) {
        StripeWindow *window = m_windows.takeLast();
        retire(window);
        window->deleteLater();
    }
    while (m_windows.size() + m_spare.size() > screens.size())
        delete m_spare.takeLast();
    StripeBacking backing = m_backing;
    if (backing == StripeBacking::glass
        && (DesktopSettings::shared().reduceTransparency() || !StripeWindow::compositing()))
        backing = StripeBacking::solid;

    std::function<void()> onClick;
    if (isSticky(entry.element)) {
        // A band that stays until dismissed goes away when clicked: the click dismisses its own identity.
        QPointer<OverlayController> self(this);
        const QString id = identity(entry.element);
        onClick = [self, id] {
            if (self)
                self->dismiss(id);
        };
    }

    for (qsizetype i = 0; i < screens.size(); ++i) {
        QScreen *screen = screens.at(i);
        const QRect frame(screen->geometry().left(), screen->geometry().top(), screen->geometry().width(),
                          bandHeight(screen));
        StripeWindow *window = nullptr;
        if (i < m_windows.size()) {
            window = m_windows.at(i);
            window->setGeometry(frame);
        } else {
            window = windowFor(frame);
            m_windows.append(window);
        }
        if (window->screen() != screen)
            window->setScreen(screen);
        if (window->view())
            m_ticker->detach(window->view());
        auto *view = new StripeView(entry.element, entry.startedAt, backing, notch(screen));
        window->setContent(view, onClick);
        m_ticker->attach(view);
        window->show();
        window->raise();
    }
}

void OverlayController::startTimer(TaskSlot &slot, double seconds, void (OverlayController::*step)(), const char *what)
{
    Clock *clock = &m_clock;
    QPointer<OverlayController> self(this);
    slot.start([=](std::stop_token token) { return fireAfter(self, clock, seconds, std::move(token), step); },
               "overlay", what);
}

QCoro::Task<void> OverlayController::fireAfter(QPointer<OverlayController> self, Clock *clock, double seconds,
                                               std::stop_token token, void (OverlayController::*step)())
{
    const bool elapsed = co_await clock->sleep(seconds, token);
    if (!elapsed || token.stop_requested() || !self)
        co_return;
    (self.data()->*step)();
}

std::optional<std::pair<double, double>> OverlayController::notch(QScreen *)
{
    return std::nullopt;
}

std::optional<std::pair<double, double>> OverlayController::notch(const std::optional<QRectF> &leftArea,
                                                                  const std::optional<QRectF> &rightArea)
{
    if (!leftArea || !rightArea)
        return std::nullopt;
    const double lower = leftArea->right() - leftArea->left();
    const double upper = rightArea->left() - leftArea->left();
    if (lower < upper)
        return std::pair{lower, upper};
    return std::nullopt;
}

int OverlayController::bandHeight(QScreen *screen)
{
    const int panel = screen->availableGeometry().top() - screen->geometry().top();
    return std::max(26, panel);
}
