#pragma once

#include "api/Alert.h"
#include "api/JsonValue.h"
#include "api/LocalMatch.h"
#include "api/MonitoringCadence.h"
#include "api/WatcherTone.h"
#include "platform/Json.h"
#include "platform/OpenEnum.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// Where a watcher's alerts play.
enum class PlayOn { everywhere, phone, computer };
// Whether a watcher alerts always, only with headphones on, or only without them.
enum class HeadphoneCondition { any, with, without };
// How much of the alert's text the band shows.
enum class AlertDetail { brief, full };

template<>
struct EnumTable<PlayOn>
{
    static constexpr std::array<std::pair<PlayOn, std::string_view>, 3> entries{{
        {PlayOn::everywhere, "everywhere"}, {PlayOn::phone, "phone"}, {PlayOn::computer, "computer"},
    }};
};
template<>
struct EnumTable<HeadphoneCondition>
{
    static constexpr std::array<std::pair<HeadphoneCondition, std::string_view>, 3> entries{{
        {HeadphoneCondition::any, "any"}, {HeadphoneCondition::with, "with"}, {HeadphoneCondition::without, "without"},
    }};
};
template<>
struct EnumTable<AlertDetail>
{
    static constexpr std::array<std::pair<AlertDetail, std::string_view>, 2> entries{{
        {AlertDetail::brief, "brief"}, {AlertDetail::full, "full"},
    }};
};

// A server watcher as the account server lists it: its rule and the server's view of its health and
// latest values. Every record decodes strictly (a missing or null required key, or an unknown sound
// key, urgency, level or style, fails the whole reply) and encodes without absent optionals. The
// delivery's place to play, headphone condition and text detail keep a text this program does not
// know as it came.
struct Monitor
{
    struct Rule
    {
        struct Source
        {
            struct Http
            {
                QString url;
                std::optional<QString> valuePath;
                std::optional<QString> reader;
                std::optional<bool> wakeOnChange;
                std::optional<QString> posts;
                std::optional<QStringList> publications;
                qint64 intervalSeconds = 0;
                bool operator==(const Http &) const = default;
            };
            struct Mcp
            {
                qint64 intervalSeconds = 0;
                bool operator==(const Mcp &) const = default;
            };
            struct Semantic
            {
                QString condition;
                std::optional<QString> operation;
                std::optional<LocalMatch> localMatch;
                bool operator==(const Semantic &) const = default;
            };
            struct Device
            {
                QString runner;
                std::optional<QString> installationId;
                JSONValue definition; // opaque; sent back unchanged
                // Definitions compare as JSON values: object members in any order.
                bool operator==(const Device &other) const;
            };

            QString provider;
            std::optional<QString> label;
            std::optional<QString> targetUrl;
            std::optional<QString> targetId;
            std::optional<Http> http;
            std::optional<Mcp> mcp;
            std::optional<Semantic> semantic;
            std::optional<Device> device;
            bool operator==(const Source &) const = default;
        };

        struct Trigger
        {
            QString mode;
            std::optional<QString> metric;
            std::optional<double> value;
            std::optional<qint64> increment;
            std::optional<QString> direction;
            std::optional<double> threshold;
            std::optional<QString> period;
            std::optional<qint64> everySeconds;
            std::optional<QString> atTime;
            std::optional<QList<qint64>> daysOfWeek;
            bool operator==(const Trigger &) const = default;
        };

        struct Delivery
        {
            SoundKey soundKey = SoundKey::softChime;
            Urgency urgency = Urgency::normal;
            std::optional<bool> showAmount;
            std::optional<Level> level;
            std::optional<Style> style;
            std::optional<QStringList> colors;
            std::optional<qint64> durationMs;
            std::optional<double> volume;
            std::optional<OpenEnum<PlayOn>> playOn;
            std::optional<QStringList> audioAssetIds;
            std::optional<OpenEnum<AlertDetail>> detail;
            std::optional<OpenEnum<HeadphoneCondition>> headphones;
            std::optional<QString> phoneStream;
            std::optional<bool> alarm;
            std::optional<QString> vibration;
            std::optional<bool> visual;
            bool operator==(const Delivery &) const = default;
        };

        QString id;
        QString name;
        Source source;
        Trigger trigger;
        Delivery delivery;
        bool active = true;
        QString updatedAt; // the server's stamp, kept as text
        bool operator==(const Rule &) const = default;
    };

    Rule rule;
    QString health;
    std::optional<QString> healthMessage;
    std::optional<double> currentValue;
    std::optional<double> nextTargetValue;
    std::optional<QDateTime> lastAlertAt;
    std::optional<QDateTime> lastObservationAt;
    std::optional<QDateTime> lastEvaluatedAt;
    std::optional<QDateTime> lastValueChangedAt;

    const QString &id() const { return rule.id; }
    // How often the watcher is looked at, from its trigger and source.
    MonitoringCadence cadence() const;

    // The texts of the watcher list, in the interface language.
    // The title in lists and logs.
    QString displayTitle() const;
    // What or where the watcher watches.
    std::optional<QString> sourceLine() const;
    // The last value the server reported.
    std::optional<QString> valueLine() const;
    // The status line and its colour class.
    std::pair<QString, WatcherTone> status() const;

    bool operator==(const Monitor &) const = default;
};

void fromJson(const Json &json, Monitor &monitor);
Json toJson(const Monitor &monitor);
void fromJson(const Json &json, Monitor::Rule &rule);
Json toJson(const Monitor::Rule &rule);
void fromJson(const Json &json, Monitor::Rule::Source &source);
Json toJson(const Monitor::Rule::Source &source);
void fromJson(const Json &json, Monitor::Rule::Source::Http &http);
Json toJson(const Monitor::Rule::Source::Http &http);
void fromJson(const Json &json, Monitor::Rule::Source::Mcp &mcp);
Json toJson(const Monitor::Rule::Source::Mcp &mcp);
void fromJson(const Json &json, Monitor::Rule::Source::Semantic &semantic);
Json toJson(const Monitor::Rule::Source::Semantic &semantic);
void fromJson(const Json &json, Monitor::Rule::Source::Device &device);
Json toJson(const Monitor::Rule::Source::Device &device);
void fromJson(const Json &json, Monitor::Rule::Trigger &trigger);
Json toJson(const Monitor::Rule::Trigger &trigger);
void fromJson(const Json &json, Monitor::Rule::Delivery &delivery);
Json toJson(const Monitor::Rule::Delivery &delivery);
