#include "alerts/SoundPlayer.h"

#include "alerts/SoundLibrary.h"
#include "platform/AudioClip.h"
#include "platform/Bundle.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QFileInfo>
#include <QRandomGenerator>

SoundPlayer::SoundPlayer(QString builtInFolder, QString userFolder)
    : m_userFolder(std::move(userFolder))
{
    for (SoundKey key : allCases<SoundKey>()) {
        const QString path = builtInFolder + QLatin1Char('/') + rawValue(key) + QLatin1Char('.') + builtInExtension;
        if (!QFileInfo(path).isFile())
            continue;
        if (std::unique_ptr<AudioClip> clip = AudioClip::openInstalled(path))
            m_prepared.insert(key, std::shared_ptr<AudioClip>(std::move(clip)));
    }
}

SoundPlayer::~SoundPlayer()
{
    stop();
}

namespace {

QThreadPool &decodePool()
{
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(1);
        made->setObjectName(QStringLiteral("sound decoding"));
        return made;
    }();
    return *pool;
}

} // namespace

QString SoundPlayer::defaultBuiltInFolder()
{
    return Bundle::resource(QStringLiteral("sounds"));
}

QString SoundPlayer::defaultUserFolder()
{
    return QDir::homePath() + QStringLiteral("/.config/harkwell/sounds");
}

void SoundPlayer::prepareOutput()
{
    if (!m_prepared.isEmpty()) {
        const std::shared_ptr<AudioClip> clip = *m_prepared.cbegin();
        AudioClip::prepareOutput(clip->sampleRate(), clip->channels());
    }
}

SoundPlayer::Opened SoundPlayer::openFile(const QString &path)
{
    const QFileInfo info(path);
    if (info.size() > maxFileBytes) {
        HKW_LOG("audio") << "Sound file refused, over" << maxFileBytes << "bytes:" << Log::priv(info.fileName());
        return {};
    }
    const QDateTime modified = info.lastModified();
    for (qsizetype i = 0; i < m_cache.size(); ++i) {
        if (m_cache[i].path == path && m_cache[i].modified == modified) {
            m_cache.move(i, 0);
            return {std::shared_ptr<AudioClip>(AudioClip::of(m_cache.first().sound)), std::nullopt};
        }
    }
    return {nullptr, AudioClip::probe(path)};
}

std::optional<double> SoundPlayer::play(SoundKey key, const std::optional<QString> &audioAssetId, double volume)
{
    QString name = rawValue(key);
    std::optional<QString> file;
    Opened opened;

    if (audioAssetId) {
        if (const std::optional<QString> asset = SoundLibrary::url(*audioAssetId)) {
            opened = openFile(*asset);
            if (opened) {
                file = asset;
                name = *audioAssetId;
            }
        }
    }
    if (!opened) {
        if (const std::optional<QString> personal = personalFile(key)) {
            opened = openFile(*personal);
            if (!opened && QFileInfo(*personal).size() <= maxFileBytes)
                return std::nullopt;
            file = personal;
        }
        if (!opened) {
            opened.clip = m_prepared.value(key);
            if (!opened.clip)
                return std::nullopt;
        }
    }

    if (opened.clip)
        return start(opened.clip, volume, name);

    // Decoded on a worker; the sound starts when it is ready, unless something else started or stopped
    // in the meantime.
    if (m_playing)
        m_playing->stop();
    m_playing.reset();
    const quint64 request = ++m_request;
    m_lastPlayedAssetID = name;
    decodeThenPlay(*file, QFileInfo(*file).lastModified(), request, volume);
    const double duration = *opened.pendingDuration;
    return std::isfinite(duration) && duration >= 0 ? duration : 0.0;
}

std::optional<double> SoundPlayer::start(std::shared_ptr<AudioClip> chosen, double volume, const QString &name)
{
    ++m_request;
    m_decoding = false;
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

void SoundPlayer::decodeThenPlay(QString path, QDateTime modified, quint64 request, double volume)
{
    m_decoding = true;
    std::weak_ptr<bool> alive = m_alive;
    QFuture<std::shared_ptr<const DecodedSound>> decoded =
        QtConcurrent::run(&decodePool(), [path] { return AudioClip::decode(path); });
    decoded.then(qApp, [this, alive, path, modified, request, volume](std::shared_ptr<const DecodedSound> sound) {
        if (alive.expired())
            return;
        // A sound larger than the whole allowance is not kept; otherwise the least recently played make room.
        if (sound && sound->pcm.size() <= maxCachedBytes) {
            m_cache.prepend(Cached{path, modified, sound});
            while (m_cache.size() > cachedFiles || cachedBytes() > maxCachedBytes)
                m_cache.removeLast();
        }
        if (request != m_request)
            return;
        m_decoding = false;
        if (!sound) {
            HKW_LOG("audio") << "Sound file could not be decoded:" << Log::priv(QFileInfo(path).fileName());
            return;
        }
        std::shared_ptr<AudioClip> clip(AudioClip::of(sound));
        clip->setVolume(volume);
        m_playing = clip;
        clip->play();
    });
}

qint64 SoundPlayer::cachedBytes() const
{
    qint64 bytes = 0;
    for (const Cached &cached : m_cache)
        bytes += cached.sound->pcm.size();
    return bytes;
}

void SoundPlayer::stop()
{
    ++m_request;
    m_decoding = false;
    if (m_playing)
        m_playing->stop();
    m_playing.reset();
}

bool SoundPlayer::isPlaying() const
{
    return m_decoding || (m_playing && m_playing->isPlaying());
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
