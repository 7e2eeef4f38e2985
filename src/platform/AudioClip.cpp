#include "platform/AudioClip.h"

#include "platform/AudioDecoderPlugin.h"
#include "platform/Bundle.h"
#include "platform/Log.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QLibrary>
#include <QMediaDevices>
#include <QSysInfo>
#include <QtEndian>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Where the samples of a RIFF WAVE file of 16-bit PCM lie; absent for any other file, and for one whose
// chunks are anything but plain (libsndfile reads those). The built-in sounds are such files, read at
// start: through libsndfile they ran its decoders' set-up and left its buffers in the heap.
struct PlainWave
{
    int rate = 0;
    int channels = 0;
    qint64 dataOffset = 0;
    qint64 frames = 0;
};

std::optional<PlainWave> plainWave(QFile &file)
{
    if (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
        return std::nullopt;
    const QByteArray riff = file.read(12);
    if (riff.size() != 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
        return std::nullopt;
    PlainWave wave;
    bool format = false;
    for (;;) {
        const QByteArray header = file.read(8);
        if (header.size() != 8)
            return std::nullopt;
        const quint32 size = qFromLittleEndian<quint32>(header.constData() + 4);
        const QByteArray id = header.left(4);
        if (id == "fmt ") {
            if (size < 16 || size > 64)
                return std::nullopt;
            const QByteArray fmt = file.read(size + (size & 1));
            if (fmt.size() < qsizetype(size))
                return std::nullopt;
            const quint16 tag = qFromLittleEndian<quint16>(fmt.constData());
            const quint16 channels = qFromLittleEndian<quint16>(fmt.constData() + 2);
            const quint32 rate = qFromLittleEndian<quint32>(fmt.constData() + 4);
            const quint16 blockAlign = qFromLittleEndian<quint16>(fmt.constData() + 12);
            const quint16 bits = qFromLittleEndian<quint16>(fmt.constData() + 14);
            if (tag != 1 || bits != 16 || channels < 1 || channels > 8 || blockAlign != channels * 2 || rate < 1
                || rate > 768000)
                return std::nullopt;
            wave.rate = int(rate);
            wave.channels = channels;
            format = true;
        } else if (id == "data") {
            // The samples must all be there: a cut file is left to libsndfile.
            if (!format || file.pos() + qint64(size) > file.size())
                return std::nullopt;
            wave.dataOffset = file.pos();
            wave.frames = qint64(size) / (wave.channels * 2);
            return wave;
        } else if (!file.seek(file.pos() + qint64(size) + (size & 1))) {
            return std::nullopt;
        }
    }
}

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

// The sound of a plain WAV file as far as it plays (at most maxSeconds), its samples still to be filled
// in: `bytes` of them, from the file's data offset.
std::shared_ptr<DecodedSound> playedPart(const PlainWave &wave, qint64 &bytes)
{
    const qint64 frames = std::min(wave.frames, qint64(AudioClip::maxSeconds * wave.rate));
    auto sound = std::make_shared<DecodedSound>();
    sound->rate = wave.rate;
    sound->channels = wave.channels;
    sound->duration = double(frames) / double(wave.rate);
    bytes = frames * wave.channels * 2;
    return sound;
}

// The plugin library that decodes with FFmpeg what libsndfile cannot, opened when a file first needs it
// and kept for the program's life.
struct OtherFormats
{
    HkwAudioProbe probe = nullptr;
    HkwAudioDecode decode = nullptr;
};

const OtherFormats *otherFormats()
{
    static const OtherFormats loaded = [] {
        OtherFormats formats;
        QLibrary library(Bundle::pluginDir() + QStringLiteral("/libhkw-audio-ffmpeg.so"));
        if (!library.load()) {
            HKW_WARN("audio") << "The sound decoding library could not be opened:" << library.errorString();
            return formats;
        }
        formats.probe = reinterpret_cast<HkwAudioProbe>(library.resolve(HKW_AUDIO_PROBE));
        formats.decode = reinterpret_cast<HkwAudioDecode>(library.resolve(HKW_AUDIO_DECODE));
        if (!formats.probe || !formats.decode) {
            HKW_WARN("audio") << "The sound decoding library lacks its entry points";
            formats = {};
        }
        return formats;
    }();
    return loaded.decode ? &loaded : nullptr;
}

std::shared_ptr<const DecodedSound> decodeOtherFormat(const QString &path)
{
    const OtherFormats *formats = otherFormats();
    if (!formats)
        return nullptr;
    auto sound = std::make_shared<DecodedSound>();
    const HkwAudioAppend append = [](void *context, const short *samples, int frames) {
        auto *into = static_cast<DecodedSound *>(context);
        into->pcm.append(reinterpret_cast<const char *>(samples), qsizetype(frames) * into->channels * 2);
    };
    char error[256] = {};
    if (formats->decode(QFile::encodeName(path).constData(), AudioClip::maxSeconds, append, sound.get(), &sound->rate,
                        &sound->channels, error, sizeof error)
        != 0) {
        HKW_LOG("audio") << "Sound file not decoded:" << error;
        return nullptr;
    }
    if (sound->rate <= 0 || sound->channels <= 0 || sound->pcm.isEmpty())
        return nullptr;
    sound->duration = double(sound->pcm.size()) / double(sound->channels * 2) / double(sound->rate);
    return sound;
}

std::optional<double> probeOtherFormat(const QString &path)
{
    const OtherFormats *formats = otherFormats();
    if (!formats)
        return std::nullopt;
    int rate = 0;
    int channels = 0;
    double seconds = -1;
    char error[256] = {};
    if (formats->probe(QFile::encodeName(path).constData(), &rate, &channels, &seconds, error, sizeof error) != 0)
        return std::nullopt;
    // A header that tells no length: the sound counts as long as it may play.
    return seconds < 0 ? AudioClip::maxSeconds : std::min(seconds, AudioClip::maxSeconds);
}

} // namespace

AudioClip::~AudioClip()
{
    stop();
}

std::shared_ptr<const DecodedSound> AudioClip::decode(const QString &path)
{
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return nullptr;
        if (const std::optional<PlainWave> wave = plainWave(file)) {
            qint64 bytes = 0;
            const std::shared_ptr<DecodedSound> sound = playedPart(*wave, bytes);
            sound->pcm = file.read(bytes);
            if (sound->pcm.size() != bytes)
                return nullptr;
            return sound;
        }
    }
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return decodeOtherFormat(path);
    if (info.channels <= 0 || info.channels > 8 || info.samplerate <= 0 || info.frames < 0) {
        sf_close(file);
        return nullptr;
    }
    auto sound = std::make_shared<DecodedSound>();
    sound->rate = info.samplerate;
    sound->channels = info.channels;
    // Some formats (MP3) give an estimate of the frame count; read until the decoder stops or the
    // longest sound has been read.
    const sf_count_t chunk = 4096;
    const sf_count_t limit = sf_count_t(AudioClip::maxSeconds * info.samplerate);
    QByteArray block(int(chunk * info.channels * sizeof(short)), Qt::Uninitialized);
    for (sf_count_t read = 0; read < limit;) {
        const sf_count_t got = sf_readf_short(file, reinterpret_cast<short *>(block.data()), std::min(chunk, limit - read));
        if (got <= 0)
            break;
        read += got;
        sound->pcm.append(block.constData(), int(got * info.channels * sizeof(short)));
    }
    sf_close(file);
    // A header without a sound behind it (the samples cut away or not decodable) is not sound.
    if (sound->pcm.isEmpty())
        return nullptr;
    const double frames = double(sound->pcm.size()) / double(info.channels * sizeof(short));
    sound->duration = frames / double(info.samplerate);
    return sound;
}

std::optional<double> AudioClip::probe(const QString &path)
{
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        if (const std::optional<PlainWave> wave = plainWave(file))
            return std::min(double(wave->frames) / double(wave->rate), AudioClip::maxSeconds);
    }
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return probeOtherFormat(path);
    sf_close(file);
    if (info.channels <= 0 || info.channels > 8 || info.samplerate <= 0 || info.frames < 0)
        return std::nullopt;
    return std::min(double(info.frames) / double(info.samplerate), AudioClip::maxSeconds);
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

std::unique_ptr<AudioClip> AudioClip::openInstalled(const QString &path)
{
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    const std::optional<PlainWave> wave = plainWave(*file);
    if (!wave)
        return open(path);
    qint64 bytes = 0;
    const std::shared_ptr<DecodedSound> sound = playedPart(*wave, bytes);
    uchar *samples = bytes > 0 ? file->map(wave->dataOffset, bytes) : nullptr;
    if (!samples)
        return open(path);
    sound->pcm = QByteArray::fromRawData(reinterpret_cast<const char *>(samples), bytes);
    sound->mapped = std::move(file);
    return of(std::move(sound));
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
    // The samples may be the pages of the sound's file: they stay mapped as long as the buffer shows them.
    connect(m_buffer, &QObject::destroyed, m_buffer, [keep = m_sound] {});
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
