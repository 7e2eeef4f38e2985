#pragma once

#include "api/Alert.h"

#include <QString>
#include <QStringList>
#include <optional>

// The sounds chosen for one watcher: a built-in sound and library sounds, one of which plays at random.
struct MonitorSoundSelection
{
    std::optional<SoundKey> soundKey;
    QStringList assetIds;

    bool operator==(const MonitorSoundSelection &) const = default;
};

// A watcher as the sound library sees it. Its identifier is "server:", "site:" or "private:" followed by
// the watcher's own.
struct SoundTarget
{
    QString id;
    QString title;
    MonitorSoundSelection selection;

    bool operator==(const SoundTarget &) const = default;
};
