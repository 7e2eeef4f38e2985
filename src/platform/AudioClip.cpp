#include "platform/AudioClip.h"

#include "platform/Log.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QMediaDevices>
#include <sndfile.h>

#include <cmath>

namespace {

QAudioFormat formatOf(int rate, int channels)
{
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

// The connection to the sound server, kept from start-up: a paused output stream that never plays.
// With it open, a sound's own stream opens on a live connection instead of making one first.
QAudioSink *&keptOutput()
{
    static QAudioSink *sink = nullptr;
    return sink;
}

} // namespace

AudioClip::~AudioClip()
{
    stop();
}

std::shared_ptr<const DecodedSound> AudioClip::decode(const QString &path)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return nullptr;
    if (info.channels <= 0 || info.channels > 8 || info.samplerate <= 0 || info.frames < 0) {
        sf_close(file);
        return nullptr;
    }
    auto sound = std::make_shared<DecodedSound>();
    sound->rate = info.samplerate;
    sound->channels = info.channels;
    // Some formats (MP3) give an estimate of the frame count; read until the decoder stops.
    const sf_count_t chunk = 4096;
    QByteArray block(int(chunk * info.channels * sizeof(short)), Qt::Uninitialized);
    for (;;) {
        const sf_count_t got = sf_readf_short(file, reinterpret_cast<short *>(block.data()), chunk);
        if (got <= 0)
            break;
        sound->pcm.append(block.constData(), int(got * info.channels * sizeof(short)));
    }
    const int error = sf_error(file);
    sf_close(file);
    if (error != SF_ERR_NO_ERROR && sound->pcm.isEmpty())
        return nullptr;
    const double frames = double(sound->pcm.size()) / double(info.channels * sizeof(short));
    sound->duration = frames / double(info.samplerate);
    return sound;
}

std::optional<double> AudioClip::probe(const QString &path)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return std::nullopt;
    sf_close(file);
    if (info.channels <= 0 || info.channels > 8 || info.samplerate <= 0 || info.frames < 0)
        return std::nullopt;
    return double(info.frames) / double(info.samplerate);
}

std::unique_ptr<AudioClip> AudioClip::of(std::shared_ptr<const DecodedSound> sound)
{
    if (!sound)
        return nullptr;
    std::unique_ptr<AudioClip> clip(new AudioClip);
    clip->m_sound = std::move(sound);
    return clip;
}

std::unique_ptr<AudioClip> AudioClip::open(const QString &path)
{
    return of(decode(path));
}

void AudioClip::prepareOutput(int rate, int channels)
{
    if (keptOutput())
        return;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return;
    static QBuffer silence;
    if (!silence.isOpen())
        silence.open(QIODevice::ReadOnly);
    keptOutput() = new QAudioSink(device, formatOf(rate, channels), qApp);
    keptOutput()->start(&silence);
    keptOutput()->suspend();
}

void AudioClip::setVolume(double volume)
{
    m_volume = std::isnan(volume) ? 0.0 : std::clamp(volume, 0.0, 1.0);
    if (m_sink)
        m_sink->setVolume(float(m_volume));
}

bool AudioClip::play()
{
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        HKW_LOG("audio") << "No audio output";
        return false;
    }
    // The sink owns its buffer, so the buffer outlives every use the sink makes of it; the sink itself is
    // let go through deleteLater, never from inside its own signal.
    m_sink = new QAudioSink(device, formatOf(m_sound->rate, m_sound->channels));
    m_buffer = new QBuffer(m_sink);
    m_buffer->setData(m_sound->pcm);
    m_buffer->open(QIODevice::ReadOnly);
    m_sink->setVolume(float(m_volume));
    connect(m_sink, &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        // Let the output go once the whole clip has been played.
        if (state == QAudio::IdleState && m_sink && m_buffer && m_buffer->atEnd())
            stop();
    });
    m_sink->start(m_buffer);
    if (m_sink->error() != QAudio::NoError || m_sink->state() == QAudio::StoppedState) {
        HKW_LOG("audio") << "Audio output did not start:" << int(m_sink->error());
        stop();
        return false;
    }
    return true;
}

void AudioClip::stop()
{
    if (m_sink) {
        QAudioSink *sink = m_sink;
        m_sink = nullptr;
        sink->disconnect(this);
        sink->stop();
        sink->deleteLater();
    }
    m_buffer = nullptr;
}

bool AudioClip::isPlaying() const
{
    return m_sink && m_sink->state() == QAudio::ActiveState;
}
