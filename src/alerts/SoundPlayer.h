#pragma once

#include "api/Alert.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class AudioClip;
struct DecodedSound;

// Plays one alert sound at a time. A sound is looked for in the sound library (when an asset is named),
// then among the user's own sounds (~/.config/harkwell/sounds), then among the built-in sounds.
// Files of the library and the user's folder are decoded on a worker thread (the length comes from the
// file's header at once, the sound starts as soon as it is decoded) and the last few decoded files are
// kept, by path and modification time. A file over maxFileBytes is refused, as if it were missing.
// A library file that turns out not to decode gives way to the user's own or the built-in sound, as one
// that does not open would; a user's file that does not decode plays nothing.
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
    // A sound that play() answered while its file was still to be decoded has started (with the length of
    // the sound that did, a fallback's when the library file did not decode) or could not start (nothing;
    // lastPlayedAssetID is then cleared). Not called for a start that stop() or a later play() overtook.
    std::function<void(std::optional<double> duration)> onStarted;
    // Opens the sound output ahead of the first sound.
    void prepareOutput();

    // What the last successful start played: the asset identifier, or the key's raw value for the user's
    // own file or the built-in sound. Cleared when a start fails.
    const std::optional<QString> &lastPlayedAssetID() const { return m_lastPlayedAssetID; }
    bool isPlaying() const;

    static QString defaultBuiltInFolder();
    static QString defaultUserFolder();
    // The user's own sounds in `folder` that cannot play: the files some key would play whose samples do
    // not decode, named as within the folder ("cash.m4a", "soft_chime/two.mp3"). Each file is decoded, on
    // the decoding worker.
    static QFuture<QStringList> unreadableFiles(QString folder);
    static inline const QString builtInExtension = QStringLiteral("wav");
    static constexpr qint64 maxFileBytes = 20 * 1024 * 1024;
    // Decoded files are kept, at most this many and together at most this many bytes of samples.
    static constexpr int cachedFiles = 8;
    static constexpr qint64 maxCachedBytes = 16 * 1024 * 1024;
    // Files decoded and kept.
    int cachedCount() const { return int(m_cache.size()); }
    qint64 cachedBytes() const;
    // A file is being decoded to play: the sound answered by the last play() has not started yet.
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
    // A file to decode and play once decoded.
    struct Decoding
    {
        QString path;
        QDateTime modified;
        quint64 request = 0;
        double volume = 0;
        SoundKey key = SoundKey::softChime;
        QString name;
        bool fromLibrary = false;
    };
    Opened openFile(const QString &path);
    // The user's own sound for `key`, else the built-in one.
    std::optional<double> playOwnOrBuiltIn(SoundKey key, double volume);
    std::optional<double> begin(const Opened &opened, const QString &path, const QString &name, bool fromLibrary,
                                SoundKey key, double volume);
    std::optional<double> start(std::shared_ptr<AudioClip> clip, double volume, const QString &name);
    void decodeThenPlay(Decoding decoding);
    void decoded(const Decoding &decoding, std::shared_ptr<const DecodedSound> sound);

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
