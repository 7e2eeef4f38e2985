#pragma once

#include <QString>

#include <optional>

// A volume command said in the conversation of a watcher of this computer ("abaixe o volume",
// "volume 30%", "mute"): the watcher's new volume from 0 to 1, worked out here without the server.
namespace VolumeCommand {

// The volume the message asks for given the current one, or none when it is not a volume command.
std::optional<double> read(const QString &text, double current);

// The sentence that confirms a change from `previous` to `next`, in the interface language.
QString describe(double previous, double next);

} // namespace VolumeCommand
