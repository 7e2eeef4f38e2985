#pragma once

// Sound files made for the sound tests: tones of a known length, in libsndfile's formats and in AAC, and
// the same files with their samples broken behind a header that still tells their length.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QtEndian>
#include <sndfile.h>

#include <cmath>
#include <vector>

namespace soundfiles {

// A 440 Hz tone of `seconds`, written by libsndfile in `format` (FLAC by default).
inline bool writeTone(const QString &path, double seconds, int format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
                      int rate = 8000)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = format;
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    std::vector<short> samples(std::size_t(seconds * rate));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = short(12000 * std::sin(2 * M_PI * 440 * double(i) / rate));
    const bool written = sf_write_short(file, samples.data(), sf_count_t(samples.size())) == sf_count_t(samples.size());
    sf_close(file);
    return written;
}

// The same tone as AAC in an MPEG-4 file (.m4a), made by the ffmpeg program.
inline bool writeAacTone(const QString &path, double seconds)
{
    const QString tone = QStringLiteral("sine=frequency=440:duration=%1:sample_rate=44100").arg(seconds);
    return QProcess::execute(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                                        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), tone,
                                                        QStringLiteral("-c:a"), QStringLiteral("aac"), path})
        == 0;
}

// Overwrites the samples of a FLAC or MPEG-4 file with noise and leaves its header as it was: the file
// still opens and tells its length, but its samples do not decode.
inline bool breakSamples(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray data = file.readAll();
    qsizetype from = -1;
    qsizetype to = data.size();
    if (data.startsWith("fLaC")) {
        // The metadata blocks, up to the one marked last.
        for (qsizetype at = 4; at + 4 <= data.size();) {
            const bool last = quint8(data[at]) & 0x80;
            at += 4 + ((quint8(data[at + 1]) << 16) | (quint8(data[at + 2]) << 8) | quint8(data[at + 3]));
            if (last) {
                from = at;
                break;
            }
        }
    } else if (const qsizetype box = data.indexOf("mdat"); box >= 4) {
        from = box + 4;
        to = std::min<qsizetype>(data.size(), box - 4 + qFromBigEndian<quint32>(data.constData() + box - 4));
    }
    if (from < 0 || from >= to)
        return false;
    quint32 noise = 12345;
    for (qsizetype i = from; i < to; ++i) {
        noise = noise * 1103515245u + 12345u;
        data[i] = char(noise >> 16);
    }
    return file.seek(0) && file.write(data) == data.size();
}

// A sound library folder whose catalogue lists one asset, `id`, whose file tells `seconds` by its header
// but whose samples are broken.
inline bool writeBrokenLibrary(const QString &folder, const QString &id, double seconds)
{
    QFile catalogue(folder + QStringLiteral("/catalog.json"));
    if (!catalogue.open(QIODevice::WriteOnly))
        return false;
    catalogue.write(QStringLiteral(R"([{"id": "%1", "title": "Broken", "category": "alertas", "duration": %2, "file": "hkw_%1.mp3",
                                       "author": "Ana", "sourceUrl": "https://sounds.example/a", "licenseUrl": "https://sounds.example/l"}])")
                        .arg(id)
                        .arg(seconds)
                        .toUtf8());
    catalogue.close();
    const QString file = folder + QStringLiteral("/hkw_") + id + QStringLiteral(".mp3");
    return writeTone(file, seconds) && breakSamples(file);
}

} // namespace soundfiles
