#include "readers/VisualDetectionState.h"

#include "platform/JsonFields.h"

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

namespace {

// Only a damaged document holds a count outside 0...2; it is taken as its nearest bound.
struct ClearFrames
{
    static int decode(const Json &v) { return int(std::clamp<long long>(json::decode<long long>(v), 0, 2)); }
    static Json encode(int frames) { return json::encode(frames); }
};

constexpr auto visualDetectionStateFields = json::fields(
    json::field("active", &VisualDetectionState::active),
    json::field<ClearFrames>("clearFrames", &VisualDetectionState::clearFrames));

} // namespace

void fromJson(const Json &j, VisualDetectionState &state)
{
    state = {};
    json::readFields(j, state, visualDetectionStateFields);
}

Json toJson(const VisualDetectionState &state)
{
    return json::writeFields(state, visualDetectionStateFields);
}
