#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class QAudioSink;
class QBuffer;

// A whole sound decoded to 16-bit interleaved samples. Plain data: made on any thread, shared freely.
struct DecodedSound
{
    std::shared_ptr<QFile> mapped; // the file whose pages `pcm` shows, when it is not a copy
    QByteArray pcm;
    int rate = 0;
    int channels = 0;
    double duration = 0; // seconds
};

// One decoded sound, ready to play on the default output. Plain 16-bit PCM WAV files are read as they
// are, other files with libsndfile (other WAV files, FLAC, Ogg, MP3, …), and the formats libsndfile
// lacks (AAC in .m4a, …) with FFmpeg, whose plugin library is opened when such a file first comes.
class AudioClip final : public QObject
{
    Q_OBJECT
public:
    ~AudioClip() override;

    // The clip of a sound file, decoded now; nullptr when the file cannot be read or decoded as sound.
    static std::unique_ptr<AudioClip> open(const QString &path);
    // The same for a file installed with the program, which nothing rewrites while it runs: the samples of
    // a plain WAV file stay in the file's pages, which take memory only while the sound plays.
    static std::unique_ptr<AudioClip> openInstalled(const QString &path);
    // The clip of a sound decoded earlier.
    static std::unique_ptr<AudioClip> of(std::shared_ptr<const DecodedSound> sound);
    // The longest a sound plays: an alert's sound lasts a few seconds, and its length holds the alerts
    // that come after it. Longer files play their first maxSeconds.
    static constexpr double maxSeconds = 30;

    // Decodes a file, up to maxSeconds of it; nullptr when it is not sound or its samples do not decode.
    // Safe on any thread.
    static std::shared_ptr<const DecodedSound> decode(const QString &path);
    // The length in seconds that the file will play (at most maxSeconds), from its header alone, without
    // decoding it; nothing when the file is not sound.
    static std::optional<double> probe(const QString &path);
    // Connects to the sound server now and keeps an output open (paused), so that the first sound does
    // not wait for the connection.
    static void prepareOutput(int rate, int channels);

    // Length in seconds.
    double duration() const { return m_sound->duration; }
    // Loudness from 0 to 1 for the next and the current playback.
    void setVolume(double volume);
    double volume() const { return m_volume; }

    // Plays from the start (restarting if it plays already); false when the output refused to start.
    bool play();
    void stop();
    bool isPlaying() const;

    // The samples it plays.
    const DecodedSound &sound() const { return *m_sound; }
    int sampleRate() const { return m_sound->rate; }
    int channels() const { return m_sound->channels; }

private:
    AudioClip() = default;

    std::shared_ptr<const DecodedSound> m_sound;
    double m_volume = 1;
    QAudioSink *m_sink = nullptr;
    QBuffer *m_buffer = nullptr;
};
