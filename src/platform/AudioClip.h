#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class QAudioSink;
class QBuffer;

// One decoded sound, ready to play on the default output. The file is decoded whole when it is
// opened (libsndfile: WAV, FLAC, Ogg, MP3, …), so its duration is known at once.
class AudioClip final : public QObject
{
    Q_OBJECT
public:
    ~AudioClip() override;

    // The clip of a sound file; nullptr when the file cannot be read or decoded as sound.
    static std::unique_ptr<AudioClip> open(const QString &path);

    // Length in seconds.
    double duration() const { return m_duration; }
    // Loudness from 0 to 1 for the next and the current playback.
    void setVolume(double volume);
    double volume() const { return m_volume; }

    // Plays from the start (restarting if it plays already); false when the output refused to start.
    bool play();
    void stop();
    bool isPlaying() const;

    int sampleRate() const { return m_rate; }
    int channels() const { return m_channels; }

private:
    AudioClip() = default;

    QByteArray m_pcm; // 16-bit interleaved
    int m_rate = 0;
    int m_channels = 0;
    double m_duration = 0;
    double m_volume = 1;
    QAudioSink *m_sink = nullptr;
    QBuffer *m_buffer = nullptr;
};
