#pragma once

#include "alerts/AlertPresentation.h"
#include "alerts/AlertPresentationQueue.h"
#include "alerts/StripeBacking.h"
#include "api/Alert.h"
#include "platform/Tasks.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <memory>
#include <optional>

class BandTicker;
class Clock;
class QScreen;
class SoundPlayer;
class StripeWindow;

// Turns each alert into its announcement: its sound first, at the loudness of the current output
// route, then a band over the top of every screen. Alerts take turns through the pacing queue; an
// alarm rings again at the end of every turn until its band is clicked or it is dismissed. What
// happened to each alert is reported as a stage through onTelemetry. Main thread only.
class OverlayController : public QObject
{
    Q_OBJECT
public:
    using Telemetry = std::function<void(const Alert &alert, const QString &stage)>;

    // `sounds`: the controller's own player (a new one from the resources when absent).
    explicit OverlayController(Clock &clock, std::unique_ptr<SoundPlayer> sounds = nullptr, QObject *parent = nullptr);
    OverlayController();
    ~OverlayController() override;

    // Receives "audio_fallback", "audio_started", "audio_failed", "muted" and "visual_presented".
    Telemetry onTelemetry;

    // What is drawn behind the band; the application core sets it before every alert.
    StripeBacking backing() const { return m_backing; }
    void setBacking(StripeBacking backing) { m_backing = backing; }

    // System uptime (seconds) at which the current alert's sound ends.
    std::optional<double> soundEndsAt() const { return m_soundEndsAt; }

    // Hands over an alert: it takes its turn now, or waits (or merges by its coalescing key).
    void show(const Alert &alert);
    // Starts an alert's turn: sound, then band.
    void present(const Alert &alert);
    // Removes every alert of one identity (its ruleId, else its id): queued, current or on screen.
    void dismiss(const QString &ruleId);
    // Stops everything and takes every band off screen.
    void clear();
    // Gets the first alert's road ready ahead of it: a hidden band window per screen, the band's fonts
    // and text handling, and the sound output. Run once the program has started.
    void prepare();

    const AlertPresentationQueue<Alert> &presentations() const { return m_presentations; }
    const std::optional<Alert> &ringing() const { return m_ringing; }
    const QList<StripeWindow *> &windows() const { return m_windows; }
    SoundPlayer &sounds() { return *m_sounds; }
    BandTicker &ticker() { return *m_ticker; }

    static QString identity(const Alert &alert) { return alert.ruleId.value_or(alert.id); }
    static bool isSticky(const Alert &alert) { return presentationOf(alert).durationMs < 1 || alert.alarm; }

    // The camera housing of a screen, in points from its left edge; Linux screens have none.
    static std::optional<std::pair<double, double>> notch(QScreen *screen);
    // The housing between the two top areas beside it, when both exist and leave a gap.
    static std::optional<std::pair<double, double>> notch(const std::optional<QRectF> &leftArea,
                                                          const std::optional<QRectF> &rightArea);
    // The band's height on a screen: the top panel's height, never below 26.
    static int bandHeight(QScreen *screen);

private:
    void finishTurn();
    // Ends the current turn: the next pending alert is presented, else a still-ringing alarm is offered
    // again. Returns whether a new turn began.
    bool beginNextTurn();
    void refreshVisuals();
    // Times the next band's expiry from `now` (clock time).
    void scheduleVisualExpiry(double now);
    void rebuild();
    // The stages of the alert's sound: a fallback (the working copy then loses its asset), then started,
    // failed or muted.
    void reportSound(Alert &working, bool repeatRing, bool muted, const std::optional<double> &duration);
    // The sound of the current turn, decoded after play() answered, has started or failed.
    void soundStarted(std::optional<double> duration);
    static double turnSoundSeconds(const Alert &alert, const std::optional<double> &duration);
    // A band window with that frame: the next kept hidden one when there is one, else a new one.
    StripeWindow *windowFor(const QRect &frame);
    void retire(StripeWindow *window);
    void report(const Alert &alert, const char *stage);
    void startTimer(TaskSlot &slot, double seconds, void (OverlayController::*step)(), const char *what);
    static QCoro::Task<void> fireAfter(QPointer<OverlayController> self, Clock *clock, double seconds,
                                       std::stop_token token, void (OverlayController::*step)());

    Clock &m_clock;
    QList<StripeWindow *> m_windows;
    // Band windows kept hidden between bands, by screen index, so that a band never waits for one.
    QList<StripeWindow *> m_spare;
    AlertPresentationQueue<Alert> m_presentations;
    std::optional<Alert> m_ringing;
    TaskSlot m_turnExpiry;
    TaskSlot m_visualExpiry;
    std::unique_ptr<SoundPlayer> m_sounds;
    std::unique_ptr<BandTicker> m_ticker;
    StripeBacking m_backing = StripeBacking::solid;
    std::optional<double> m_soundEndsAt;
    // The current turn's alert while its sound is still being decoded, and when (clock time) the turn began.
    struct SoundStarting
    {
        Alert alert;
        bool repeatRing = false;
        double turnBegan = 0;
    };
    std::optional<SoundStarting> m_soundStarting;
};
