#pragma once

#include "platform/Json.h"

#include <QDateTime>

#include <optional>

// Turns the per-reading verdicts of the image detector into alerts. One explicit frame only arms the
// state; two in a row start an episode, during which alerts repeat no faster than the given spacing (never
// under a second) and no more often than the given limit; two clear frames in a row end the episode.
// Only "active" and "clearFrames" are stored: a state read back alerts afresh.
struct VisualDetectionState
{
    bool active = false;
    int clearFrames = 0;     // clear frames in a row, at most 2
    int candidateFrames = 0; // explicit frames in a row, at most 2
    std::optional<QDateTime> lastAlertAt;
    int alerts = 0; // alerts raised in this episode

    bool operator==(const VisualDetectionState &) const = default;

    // Feeds one verdict; true when an alert is to be raised for this frame.
    bool observe(bool explicitFrame, const QDateTime &at, double repeatEvery, std::optional<int> limit);
};

void fromJson(const Json &json, VisualDetectionState &state);
Json toJson(const VisualDetectionState &state);
