#pragma once

#include "platform/Json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

enum class Urgency { low, normal, high, critical };
enum class Level { critical, input, warn, done, info };
enum class Style { pulse, heartbeat, scanner, sweep, fill, blink, aurora, edges, siren, ripple };
enum class SoundKey { cash, softChime, bubble, woodTick, sparkle };

template<>
struct EnumTable<Urgency>
{
    static constexpr std::array<std::pair<Urgency, std::string_view>, 4> entries{{
        {Urgency::low, "low"}, {Urgency::normal, "normal"}, {Urgency::high, "high"}, {Urgency::critical, "critical"},
    }};
};
template<>
struct EnumTable<Level>
{
    static constexpr std::array<std::pair<Level, std::string_view>, 5> entries{{
        {Level::critical, "critical"}, {Level::input, "input"}, {Level::warn, "warn"}, {Level::done, "done"},
        {Level::info, "info"},
    }};
};
template<>
struct EnumTable<Style>
{
    static constexpr std::array<std::pair<Style, std::string_view>, 10> entries{{
        {Style::pulse, "pulse"}, {Style::heartbeat, "heartbeat"}, {Style::scanner, "scanner"},
        {Style::sweep, "sweep"}, {Style::fill, "fill"}, {Style::blink, "blink"}, {Style::aurora, "aurora"},
        {Style::edges, "edges"}, {Style::siren, "siren"}, {Style::ripple, "ripple"},
    }};
};
template<>
struct EnumTable<SoundKey>
{
    static constexpr std::array<std::pair<SoundKey, std::string_view>, 5> entries{{
        {SoundKey::cash, "cash"}, {SoundKey::softChime, "soft_chime"}, {SoundKey::bubble, "bubble"},
        {SoundKey::woodTick, "wood_tick"}, {SoundKey::sparkle, "sparkle"},
    }};
};

// The level an alert without one takes from its urgency.
Level levelFor(Urgency urgency);

// One announcement. Coded fields travel as JSON; the others exist only on this computer.
struct Alert
{
    // An alert identifier from outside is printable text of at most this many characters (server
    // identifiers are UUIDs); an alert whose identifier is not does not decode.
    static constexpr qsizetype maxIdLength = 256;
    // Titles and bodies from outside are kept to this many characters: more than a band or a history
    // row shows.
    static constexpr qsizetype maxTextLength = 1000;
    // The longest band an alert asks for: the longest the watcher editor offers.
    static constexpr qint64 maxDurationMs = 600000;

    static bool isAcceptableId(const QString &id);

    QString id;                          // "eventId"
    std::optional<QString> ruleId;
    std::optional<QString> coalescing;   // not coded
    QString title;
    QString body;
    SoundKey soundKey = SoundKey::softChime;
    std::optional<QString> audioAssetId;
    Urgency urgency = Urgency::normal;
    std::optional<Level> level;
    std::optional<Style> style;
    std::optional<QStringList> colors;
    std::optional<qint64> durationMs;
    std::optional<double> intensity;
    std::optional<double> speed;
    std::optional<QDateTime> firedAt;
    std::optional<QString> glyph;        // not coded
    std::optional<double> volume;        // not coded; absent means 1
    bool soundMuted = false;             // not coded
    bool fullText = false;               // not coded
    bool alarm = false;                  // not coded
    bool showsOnScreen = true;           // not coded
    std::optional<double> receivedUptime;    // not coded
    std::optional<double> observationUptime; // not coded

    bool operator==(const Alert &) const = default;

    // The non-empty parts of a text split at " · ", each trimmed of white space other than newlines.
    static QStringList parts(const QString &text);
};

void fromJson(const Json &json, Alert &alert);
Json toJson(const Alert &alert);
