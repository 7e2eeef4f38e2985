#include "alerts/SoundPlayer.h"

#include "alerts/SoundLibrary.h"
#include "platform/AudioClip.h"
#include "platform/Bundle.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

SoundPlayer::SoundPlayer(QString builtInFolder, QString userFolder)
    : m_userFolder(std::move(userFolder))
{
    for (SoundKey key : allCases<SoundKey>()) {
        const QString path = builtInFolder + QLatin1Char('/') + rawValue(key) + QLatin1Char('.') + builtInExtension;
        if (!QFileInfo(path).isFile())
            continue;
        if (std::unique_ptr<AudioClip> clip = AudioClip::open(path))
            m_prepared.insert(key, std::shared_ptr<AudioClip>(std::move(clip)));
    }
}

SoundPlayer::~SoundPlayer()
{
    stop();
}

QString SoundPlayer::defaultBuiltInFolder()
{
    return Bundle::resource(QStringLiteral("sounds"));
}

QString SoundPlayer::defaultUserFolder()
{
    return QDir::homePath() + QStringLiteral("/.config/harkwell/sounds");
}

std::optional<double> SoundPlayer::play(SoundKey key, const std::optional<QString> &audioAssetId, double volume)
{
    QString name = rawValue(key);
    std::shared_ptr<AudioClip> chosen;

    if (audioAssetId) {
        if (const std::optional<QString> file = SoundLibrary::url(*audioAssetId)) {
            if (std::unique_ptr<AudioClip> clip = AudioClip::open(*file)) {
                chosen = std::move(clip);
                name = *audioAssetId;
            }
        }
    }
    if (!chosen) {
        if (const std::optional<QString> file = personalFile(key)) {
            std::unique_ptr<AudioClip> clip = AudioClip::open(*file);
            if (!clip)
                return std::nullopt;
            chosen = std::move(clip);
        } else {
            chosen = m_prepared.value(key);
            if (!chosen)
                return std::nullopt;
        }
    }

    if (m_playing)
        m_playing->stop();
    m_playing.reset();
    chosen->setVolume(volume);
    m_playing = chosen;
    m_lastPlayedAssetID = name;
    if (!chosen->play()) {
        m_playing.reset();
        m_lastPlayedAssetID.reset();
        return std::nullopt;
    }
    const double duration = chosen->duration();
    return std::isfinite(duration) && duration >= 0 ? duration : 0.0;
}

void SoundPlayer::stop()
{
    if (m_playing)
        m_playing->stop();
    m_playing.reset();
}

bool SoundPlayer::isPlaying() const
{
    return m_playing && m_playing->isPlaying();
}

std::optional<QString> SoundPlayer::personalFile(SoundKey key) const
{
    const QString name = rawValue(key);
    const QFileInfo candidate(m_userFolder + QLatin1Char('/') + name);
    if (candidate.exists()) {
        if (candidate.isDir()) {
            const QStringList files = takes(candidate.filePath());
            if (files.isEmpty())
                return std::nullopt;
            return files.at(QRandomGenerator::system()->bounded(qsizetype(files.size())));
        }
        return candidate.filePath();
    }
    for (const QString &file : takes(m_userFolder)) {
        const QString fileName = QFileInfo(file).fileName();
        const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
        if (dot > 0 && fileName.left(dot) == name)
            return file;
    }
    return std::nullopt;
}

QStringList SoundPlayer::takes(const QString &folder)
{
    QStringList out;
    const QDir dir(folder);
    // Hidden files are skipped; any regular file is a take, whatever its extension.
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        if (info.isFile())
            out.append(info.filePath());
    }
    return out;
}
