#pragma once

#include "alerts/Alert.h"

#include <QHash>
#include <QString>
#include <memory>
#include <optional>

class AudioClip;

// Plays one alert sound at a time. A sound is looked for in the sound library (when an asset is named),
// then among the user's own sounds (~/.config/harkwell/sounds), then among the built-in sounds.
class SoundPlayer
{
public:
    // The built-in sounds are read once, here, from `builtInFolder` ("<key>.wav"); the user's folder is
    // looked at afresh by every play.
    explicit SoundPlayer(QString builtInFolder = defaultBuiltInFolder(), QString userFolder = defaultUserFolder());
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer &) = delete;
    SoundPlayer &operator=(const SoundPlayer &) = delete;

    // Starts the sound of `key`, preferring the library asset `audioAssetId`. Returns the length in seconds
    // of the sound that started, or nothing when nothing could be played (a sound already playing then
    // goes on). Volume is clamped into 0…1.
    std::optional<double> play(SoundKey key, const std::optional<QString> &audioAssetId, double volume);
    // Stops the playing sound; lastPlayedAssetID stays.
    void stop();

    // What the last successful start played: the asset identifier, or the key's raw value for the user's
    // own file or the built-in sound. Cleared when a start fails.
    const std::optional<QString> &lastPlayedAssetID() const { return m_lastPlayedAssetID; }
    bool isPlaying() const;

    static QString defaultBuiltInFolder();
    static QString defaultUserFolder();
    static inline const QString builtInExtension = QStringLiteral("wav");

private:
    std::optional<QString> personalFile(SoundKey key) const;
    static QStringList takes(const QString &folder);

    QString m_userFolder;
    QHash<SoundKey, std::shared_ptr<AudioClip>> m_prepared;
    std::shared_ptr<AudioClip> m_playing;
    std::optional<QString> m_lastPlayedAssetID;
};
