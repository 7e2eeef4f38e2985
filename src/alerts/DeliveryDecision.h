#pragma once

#include "api/Alert.h"
#include "api/Monitor.h"
#include "api/SurfacePreference.h"

#include <QStringList>

#include <optional>
#include <variant>

// Whether an alert goes on the band, and what its watcher and this computer's sound setting for that
// watcher make of it. Pure: the caller reads the output route, picks the sounds from the candidates and
// does the logging.
struct DeliveryDecision
{
    // Where the alert comes from. An alert of the account server also answers to its watcher's pause,
    // text detail and volume and to this computer's sound setting; an alert of a watcher on this
    // computer answers only to the phone and headphone conditions, alarm and screen of the server
    // watcher it is mirrored to.
    enum class Origin { server, thisComputer };

    // Why an alert is not shown.
    enum class Skip { pausedWatcher, phoneOnly, headphoneCondition };

    // What to apply to an alert that is shown.
    struct Announcement
    {
        // The watcher's sounds, for an alert that came without a sound of its own.
        QStringList watcherSounds;
        // This computer's setting, when it has one: muted or not; a built-in sound in place of the
        // watcher's, which also drops the alert's sound; sounds of which one, when any is known,
        // replaces whatever sound the alert has.
        std::optional<bool> soundMuted;
        std::optional<SoundKey> soundKey;
        QStringList localSounds;
        bool fullText = false;
        bool alarm = false;
        bool showsOnScreen = true;
        // The watcher's volume (none: full). Alerts of this computer leave it empty: they play at the
        // volume their own watcher asks.
        std::optional<double> volume;

        bool operator==(const Announcement &) const = default;
    };

    std::variant<Announcement, Skip> outcome;

    // `watcher`: the listed server watcher of the alert, if any. `localPreference`: this computer's
    // setting for it, read only for alerts of the server. `headphonesOn`: where the sound goes now.
    static DeliveryDecision decide(Origin origin, const std::optional<Monitor::Rule> &watcher,
                                   const SurfacePreference *localPreference, bool headphonesOn);

    const Announcement *announcement() const { return std::get_if<Announcement>(&outcome); }
    std::optional<Skip> skip() const
    {
        if (const Skip *reason = std::get_if<Skip>(&outcome))
            return *reason;
        return std::nullopt;
    }

    bool operator==(const DeliveryDecision &) const = default;
};
