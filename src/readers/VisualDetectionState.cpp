#include "readers/VisualDetectionState.h"

#include <algorithm>

bool VisualDetectionState::observe(bool explicitFrame, const QDateTime &at, double repeatEvery,
                                   std::optional<int> limit)
{
    if (!explicitFrame) {
        candidateFrames = 0;
        clearFrames = std::min(clearFrames + 1, 2);
        if (clearFrames == 2) {
            active = false;
            lastAlertAt.reset();
            alerts = 0;
        }
        return false;
    }

    clearFrames = 0;
    candidateFrames = std::min(candidateFrames + 1, 2);
    if (candidateFrames < 2 && !active)
        return false;
    active = true;
    if (limit && alerts >= *limit)
        return false;
    if (lastAlertAt) {
        const double elapsed = double(lastAlertAt->msecsTo(at)) / 1000.0;
        if (elapsed >= 0 && elapsed < std::max(repeatEvery, 1.0))
            return false;
    }
    lastAlertAt = at;
    ++alerts;
    return true;
}

void fromJson(const Json &j, VisualDetectionState &state)
{
    state = {};
    state.active = json::required<bool>(j, "active");
    // Only a damaged document holds a count outside 0...2; it is taken as its nearest bound.
    state.clearFrames = int(std::clamp<long long>(json::required<long long>(j, "clearFrames"), 0, 2));
}

Json toJson(const VisualDetectionState &state)
{
    Json j = Json::object();
    json::put(j, "active", state.active);
    json::put(j, "clearFrames", state.clearFrames);
    return j;
}
