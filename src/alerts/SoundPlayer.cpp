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

#include <cmath>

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

namespace {

double playedLength(double duration)
{
    return std::isfinite(duration) && duration >= 0 ? duration : 0.0;
}

} // namespace

std::optional<double> SoundPlayer::play(SoundKey key, const std::optional<QString> &audioAssetId, double volume)
{
    if (audioAssetId) {
        if (const std::optional<QString> asset = SoundLibrary::url(*audioAssetId)) {
            if (const Opened opened = openFile(*asset))
                return begin(opened, *asset, *audioAssetId, true, key, volume);
        }
    }
    return playOwnOrBuiltIn(key, volume);
}

std::optional<double> SoundPlayer::playOwnOrBuiltIn(SoundKey key, double volume)
{
    if (const std::optional<QString> personal = personalFile(key)) {
        if (const Opened opened = openFile(*personal))
            return begin(opened, *personal, rawValue(key), false, key, volume);
        // A file that is not sound plays nothing; one refused for its size counts as missing.
        if (QFileInfo(*personal).size() <= maxFileBytes)
            return std::nullopt;
    }
    const std::shared_ptr<AudioClip> builtIn = m_prepared.value(key);
    if (!builtIn)
        return std::nullopt;
    return start(builtIn, volume, rawValue(key));
}

std::optional<double> SoundPlayer::begin(const Opened &opened, const QString &path, const QString &name,
                                         bool fromLibrary, SoundKey key, double volume)
{
    if (opened.clip)
        return start(opened.clip, volume, name);

    // Decoded on a worker; the sound starts when it is ready, unless something else started or stopped
    // in the meantime.
    if (m_playing)
        m_playing->stop();
    m_playing.reset();
    m_lastPlayedAssetID = name;
    decodeThenPlay(Decoding{path, QFileInfo(path).lastModified(), ++m_request, volume, key, name, fromLibrary});
    return playedLength(*opened.pendingDuration);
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
    return playedLength(chosen->duration());
}

void SoundPlayer::decodeThenPlay(Decoding decoding)
{
    m_decoding = true;
    std::weak_ptr<bool> alive = m_alive;
    // The answer always comes back through the event loop, never inside play(), even when the decoding
    // is over before play() returns.
    decodePool().start([this, alive, decoding = std::move(decoding)] {
        std::shared_ptr<const DecodedSound> sound = AudioClip::decode(decoding.path);
        QMetaObject::invokeMethod(
            qApp,
            [this, alive, decoding, sound = std::move(sound)] {
                if (!alive.expired())
                    decoded(decoding, sound);
            },
            Qt::QueuedConnection);
    });
}

void SoundPlayer::decoded(const Decoding &decoding, std::shared_ptr<const DecodedSound> sound)
{
    // A sound larger than the whole allowance is not kept; otherwise the least recently played make room.
    if (sound && sound->pcm.size() <= maxCachedBytes) {
        m_cache.prepend(Cached{decoding.path, decoding.modified, sound});
        while (m_cache.size() > cachedFiles || cachedBytes() > maxCachedBytes)
            m_cache.removeLast();
    }
    if (decoding.request != m_request)
        return;
    m_decoding = false;
    std::optional<double> started;
    if (sound) {
        started = start(std::shared_ptr<AudioClip>(AudioClip::of(std::move(sound))), decoding.volume, decoding.name);
    } else {
        HKW_LOG("audio") << "Sound file could not be decoded:" << Log::priv(QFileInfo(decoding.path).fileName());
        if (decoding.fromLibrary) {
            started = playOwnOrBuiltIn(decoding.key, decoding.volume);
            // The user's own file is being decoded in turn: that decoding tells how it went.
            if (m_decoding)
                return;
        }
        if (!started) {
            ++m_request;
            m_playing.reset();
            m_lastPlayedAssetID.reset();
        }
    }
    if (onStarted)
        onStarted(started);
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

QFuture<QStringList> SoundPlayer::unreadableFiles(QString folder)
{
    return QtConcurrent::run(&decodePool(), [folder] {
        QStringList candidates;
        for (SoundKey key : allCases<SoundKey>()) {
            const QString name = rawValue(key);
            const QFileInfo own(folder + QLatin1Char('/') + name);
            if (own.isDir())
                candidates << takes(own.filePath());
            else if (own.exists())
                candidates << own.filePath();
        }
        for (const QString &file : takes(folder)) {
            const QString fileName = QFileInfo(file).fileName();
            const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
            if (dot > 0 && fromRaw<SoundKey>(fileName.left(dot)))
                candidates << file;
        }
        QStringList unreadable;
        const QDir base(folder);
        for (const QString &file : std::as_const(candidates)) {
            if (QFileInfo(file).size() <= maxFileBytes && !AudioClip::decode(file))
                unreadable << base.relativeFilePath(file);
        }
        unreadable.sort();
        return unreadable;
    });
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
