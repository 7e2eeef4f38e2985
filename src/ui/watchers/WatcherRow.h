#pragma once

#include "api/Monitor.h"
#include "api/WatcherTone.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

// What one row of the watcher list shows, the same for every kind of watcher.
struct WatcherRowModel
{
    // Where the watcher runs. Private-conversation watchers run on this computer too.
    enum class Place { server, thisMac };

    QString id; // the server rule's identifier, or the watcher's upper-case UUID text
    Place place = Place::server;
    QString title;
    std::optional<QString> source;
    QString cadence;
    QString cadenceHelp;
    std::optional<QString> value;
    QString status;
    std::optional<QDateTime> lastVerifiedAt;
    WatcherTone tone = WatcherTone::good;
    std::optional<QString> count; // occurrences so far; absent when there were none
    QColor tint;
    QString symbol; // icon name of the watcher's kind
    std::optional<QString> glyph; // shown instead of the symbol when not empty
    bool isActive = true;
    bool isFocused = false;
    bool muted = false;

    bool operator==(const WatcherRowModel &) const = default;
};

// What a row's buttons and menus do. Each holds the app model weakly and works on the watcher as it was
// when the list was built.
struct WatcherRowActions
{
    std::function<void()> open;
    std::function<void()> toggle;
    std::function<void()> remove;
    std::function<void()> test;
    std::function<void()> check;
    std::function<void()> keepOpen;
    std::function<void()> signIn;
};

// What a row's inline editor starts from and what its controls call; the watchers pane builds the
// editor's widgets from it.
namespace WatcherEditors {

// A private-conversation watcher: its sound-library target and its alert duration.
struct PrivateChat
{
    QString soundTargetID;
    qint64 durationMs = 5000;
    std::function<void(qint64 milliseconds)> saveDuration;
};

// A watcher of this computer.
struct Local
{
    QString color;
    std::optional<QString> soundKey;
    QStringList audioAssetIds;
    qint64 durationMs = 8000;
    double volume = 1.0;
    std::optional<QString> visualDetector;
    std::optional<QString> evidenceLabel;
    std::optional<QString> evidenceDetail;
    QString soundTargetID;
    bool wholePage = false;
    std::function<void(bool wholePage)> setWholePage;
    std::optional<qint64> alertRepeats;
    std::function<void(std::optional<qint64> count)> setAlertRepeats;
    // The delivery of the server watcher it is mirrored to, when that one is listed.
    std::optional<Monitor::Rule::Delivery> choices;
    std::function<void(const QString &field, const QString &value)> setChoice; // only with choices
    std::function<void(std::optional<QString> color, std::optional<QString> soundKey, std::optional<qint64> durationMs,
                       std::optional<double> volume)>
        restyle;
};

// A server watcher: its editor works on the model's operations for this monitor.
struct Server
{
    Monitor monitor;
};

} // namespace WatcherEditors

struct WatcherEditor
{
    using PrivateChat = WatcherEditors::PrivateChat;
    using Local = WatcherEditors::Local;
    using Server = WatcherEditors::Server;

    std::variant<PrivateChat, Local, Server> kind;
};

struct WatcherRow
{
    WatcherRowModel model;
    WatcherRowActions actions;
    WatcherEditor editor;
};
