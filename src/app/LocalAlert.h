#pragma once

#include "alerts/SoundLibrary.h"
#include "api/Alert.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QUuid>

// A new identifier in the upper-case 8-4-4-4-12 form.
inline QString newAlertIdentifier()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The fields every alert raised on this computer starts from: normal urgency, the info level, the pulse
// style, fired now.
inline Alert localAlert(const Clock &clock)
{
    Alert alert;
    alert.urgency = Urgency::normal;
    alert.level = Level::info;
    alert.style = Style::pulse;
    alert.firedAt = QDateTime::fromMSecsSinceEpoch(qint64(clock.now() * 1000.0), Qt::UTC);
    return alert;
}

// The sound and colour a watcher of this computer chose: its sound key (soft chime when absent or not
// a built-in sound), one of its library sounds at random, its colour.
inline void applyWatcherLook(Alert &alert, const std::optional<QString> &soundKey, const std::optional<QStringList> &assetIds,
                             const QString &color)
{
    alert.soundKey = SoundKey::softChime;
    if (soundKey) {
        if (const std::optional<SoundKey> key = fromRaw<SoundKey>(*soundKey))
            alert.soundKey = *key;
    }
    alert.audioAssetId = SoundLibrary::pick(assetIds);
    alert.colors = QStringList{color};
}

// A preview: "preview-" and a new identifier, no rule.
inline Alert previewAlert(const Clock &clock)
{
    Alert alert = localAlert(clock);
    alert.id = QStringLiteral("preview-") + newAlertIdentifier();
    return alert;
}
