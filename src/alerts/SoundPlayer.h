#pragma once

#include "api/Alert.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

class AudioClip;
struct DecodedSound;

// Plays one alert sound at a time. A sound is looked for in the sound library (when an asset is named),
// then among the user's own sounds (~/.config/harkwell/sounds), then among the built-in sounds.
// Files of the library and the user's folder are decoded on a worker thread (the length comes from the
// file's header at once, the sound starts as soon as it is decoded) and the last few decoded files are
// kept, by path and modification time. A file over maxFileBytes is refused, as if it were missing.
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
    // Opens the sound output ahead of the first sound.
    void prepareOutput();

    // What the last successful start played: the asset identifier, or the key's raw value for the user's
    // own file or the built-in sound. Cleared when a start fails.
    const std::optional<QString> &lastPlayedAssetID() const { return m_lastPlayedAssetID; }
    bool isPlaying() const;

    static QString defaultBuiltInFolder();
    static QString defaultUserFolder();
    static inline const QString builtInExtension = QStringLiteral("wav");
    static constexpr qint64 maxFileBytes = 20 * 1024 * 1024;
    // Decoded files are kept, at most this many and together at most this many bytes of samples.
    static constexpr int cachedFiles = 8;
    static constexpr qint64 maxCachedBytes = 16 * 1024 * 1024;
    // Files decoded and kept.
    int cachedCount() const { return int(m_cache.size()); }
    qint64 cachedBytes() const;
    // A file is being decoded to play.
    bool isDecoding() const { return m_decoding; }

private:
    struct Cached
    {
        QString path;
        QDateTime modified;
        std::shared_ptr<const DecodedSound> sound;
    };
    // What a file gives: a clip to play now, a length whose sound starts once decoded, or nothing
    // (not a sound, too large, or gone).
    struct Opened
    {
        std::shared_ptr<AudioClip> clip;
        std::optional<double> pendingDuration;
        explicit operator bool() const { return clip || pendingDuration; }
    };
    Opened openFile(const QString &path);
    std::optional<double> start(std::shared_ptr<AudioClip> clip, double volume, const QString &name);
    void decodeThenPlay(QString path, QDateTime modified, quint64 request, double volume);

    std::optional<QString> personalFile(SoundKey key) const;
    static QStringList takes(const QString &folder);

    QString m_userFolder;
    QHash<SoundKey, std::shared_ptr<AudioClip>> m_prepared;
    std::shared_ptr<AudioClip> m_playing;
    std::optional<QString> m_lastPlayedAssetID;
    QList<Cached> m_cache; // most recently used first
    quint64 m_request = 0; // bumped by every start and stop: a decode that finds it moved on plays nothing
    bool m_decoding = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
