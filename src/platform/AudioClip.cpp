#include "platform/AudioClip.h"

#include "platform/Log.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QFile>
#include <QMediaDevices>
#include <sndfile.h>

#include <cmath>

AudioClip::~AudioClip()
{
    stop();
}

std::unique_ptr<AudioClip> AudioClip::open(const QString &path)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return nullptr;
    std::unique_ptr<AudioClip> clip(new AudioClip);
    if (info.channels <= 0 || info.channels > 8 || info.samplerate <= 0 || info.frames < 0) {
        sf_close(file);
        return nullptr;
    }
    clip->m_rate = info.samplerate;
    clip->m_channels = info.channels;
    // Some formats (MP3) give an estimate of the frame count; read until the decoder stops.
    QByteArray pcm;
    const sf_count_t chunk = 4096;
    QByteArray block(int(chunk * info.channels * sizeof(short)), Qt::Uninitialized);
    for (;;) {
        const sf_count_t got = sf_readf_short(file, reinterpret_cast<short *>(block.data()), chunk);
        if (got <= 0)
            break;
        pcm.append(block.constData(), int(got * info.channels * sizeof(short)));
    }
    const int error = sf_error(file);
    sf_close(file);
    if (error != SF_ERR_NO_ERROR && pcm.isEmpty())
        return nullptr;
    clip->m_pcm = pcm;
    const double frames = double(pcm.size()) / double(info.channels * sizeof(short));
    clip->m_duration = frames / double(info.samplerate);
    return clip;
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
    QAudioFormat format;
    format.setSampleRate(m_rate);
    format.setChannelCount(m_channels);
    format.setSampleFormat(QAudioFormat::Int16);
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        HKW_LOG("audio") << "No audio output";
        return false;
    }
    // The sink owns its buffer, so the buffer outlives every use the sink makes of it; the sink itself is
    // let go through deleteLater, never from inside its own signal.
    m_sink = new QAudioSink(device, format);
    m_buffer = new QBuffer(m_sink);
    m_buffer->setData(m_pcm);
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
