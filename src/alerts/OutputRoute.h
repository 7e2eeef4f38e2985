#pragma once

#include "platform/OutputRouteProbe.h"

#include <QString>
#include <optional>

// Where the sound goes now: headphones or speakers.
namespace OutputRoute {

// True when the default output is a pair of headphones, as the sound server last told it. Never blocks.
bool headphones();

// The rule on one description of the default output: a Bluetooth sink, or an active headphone or
// headset port, is headphones; otherwise the output's name decides ("headphone", "headset", "airpods",
// "earbuds", "fone", in any letter case). No output: speakers.
bool headphones(const std::optional<AudioSinkInfo> &sink);

} // namespace OutputRoute

// The loudness share (0 to 1) stored for a route.
namespace AlertLoudness {

inline const QString speakersKey = QStringLiteral("hkw.alertLevel.speakers");
inline const QString headphonesKey = QStringLiteral("hkw.alertLevel.headphones");

// The share under `key`: 1 when nothing is stored, else the stored number clamped into 0…1 (a value
// that is not a number reads 0).
double level(const QString &key);

// The share of the current route.
inline double currentLevel()
{
    return level(OutputRoute::headphones() ? headphonesKey : speakersKey);
}

} // namespace AlertLoudness
