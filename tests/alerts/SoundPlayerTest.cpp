#include "alerts/SoundLibrary.h"
#include "alerts/SoundPlayer.h"
#include "platform/AudioClip.h"
#include "platform/Bundle.h"
#include "support/Coro.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace {

QString builtIn(const char *name)
{
    return Bundle::resource(QStringLiteral("sounds/%1.wav").arg(QLatin1String(name)));
}

double lengthOf(const QString &path)
{
    auto clip = AudioClip::open(path);
    return clip ? clip->duration() : -1;
}

// The built-in sounds play their files' own samples, shown in place rather than copied into memory;
// any other file is decoded as before.
TEST(AudioClipInstalled, PlaysTheFilesOwnSamplesInPlace)
{
    for (SoundKey key : allCases<SoundKey>()) {
        const QString path = Bundle::resource(QStringLiteral("sounds/%1.wav").arg(rawValue(key)));
        const auto copied = AudioClip::open(path);
        const auto installed = AudioClip::openInstalled(path);
        ASSERT_TRUE(copied && installed) << path.toStdString();
        EXPECT_EQ(installed->sound().pcm, copied->sound().pcm) << path.toStdString();
        EXPECT_EQ(installed->duration(), copied->duration());
        EXPECT_TRUE(installed->sound().mapped) << path.toStdString();
        EXPECT_FALSE(copied->sound().mapped);
    }
    EXPECT_EQ(AudioClip::openInstalled(QStringLiteral("/nonexistent/sound.wav")), nullptr);
}

void copy(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).path());
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(from, to)) << to.toStdString();
}

class SoundPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(builtIn("cash")).isFile()) << "the build writes the built-in sounds";
        user = home.filePath("sounds");
        QDir().mkpath(user);
    }
    void TearDown() override { SoundLibrary::setShared(nullptr); }

    QTemporaryDir home;
    QString user;
};

} // namespace

TEST_F(SoundPlayerTest, BuiltInAndLibraryAsset)
{
    SoundPlayer player(Bundle::resource("sounds"), user);
    auto played = player.play(SoundKey::cash, std::nullopt, 1);
    ASSERT_TRUE(played);
    EXPECT_NEAR(*played, lengthOf(builtIn("cash")), 1e-9);
    EXPECT_EQ(player.lastPlayedAssetID(), "cash");
    // Volumes out of range are clamped; a silent sound still starts and reports its length.
    EXPECT_EQ(player.play(SoundKey::cash, std::nullopt, -1), played);
    EXPECT_EQ(player.play(SoundKey::cash, std::nullopt, 1.5), played);

    // A library asset whose file opens plays under its own identifier.
    QTemporaryDir libraryDir;
    const QString library = Bundle::resource("SoundLibrary");
    QFile::copy(library + "/catalog.json", libraryDir.filePath("catalog.json"));
    const SoundLibrary real(library);
    ASSERT_FALSE(real.assets().isEmpty());
    const SoundAsset asset = real.assets().first();
    copy(*real.fileOf(asset.id), libraryDir.filePath(asset.file));
    SoundLibrary::setShared(std::make_shared<SoundLibrary>(libraryDir.path()));
    played = player.play(SoundKey::cash, asset.id, 1);
    ASSERT_TRUE(played);
    EXPECT_NEAR(*played, asset.duration, 0.002);
    EXPECT_EQ(player.lastPlayedAssetID(), asset.id);

    // An asset the catalogue does not know, or whose file is missing: the key's sound, seen as a fallback.
    for (const QString &id : {QStringLiteral("no_such_asset"), real.assets().at(1).id}) {
        played = player.play(SoundKey::cash, id, 1);
        ASSERT_TRUE(played);
        EXPECT_EQ(player.lastPlayedAssetID(), "cash");
    }
    player.stop();
    EXPECT_EQ(player.lastPlayedAssetID(), "cash");
}

TEST_F(SoundPlayerTest, UsersOwnSoundsComeBeforeBuiltIns)
{
    const double cash = lengthOf(builtIn("cash"));
    const double bubble = lengthOf(builtIn("bubble"));
    const double sparkle = lengthOf(builtIn("sparkle"));
    const double chime = lengthOf(builtIn("soft_chime"));
    ASSERT_EQ(QSet<double>({cash, bubble, sparkle, chime}).size(), 4) << "the sounds are told apart by length";

    // A folder of takes: one of its files at random, never a hidden one.
    copy(builtIn("bubble"), user + "/soft_chime/one.wav");
    copy(builtIn("sparkle"), user + "/soft_chime/two");
    copy(builtIn("cash"), user + "/soft_chime/.hidden.wav");
    QDir().mkpath(user + "/soft_chime/sub");
    SoundPlayer player(Bundle::resource("sounds"), user);
    QSet<double> heard;
    for (int i = 0; i < 30; ++i) {
        auto played = player.play(SoundKey::softChime, std::nullopt, 1);
        ASSERT_TRUE(played);
        heard.insert(*played);
        EXPECT_EQ(player.lastPlayedAssetID(), "soft_chime");
    }
    EXPECT_EQ(heard, QSet<double>({bubble, sparkle}));

    // A folder with nothing playable in it: the built-in sound.
    QFile::remove(user + "/soft_chime/one.wav");
    QFile::remove(user + "/soft_chime/two");
    EXPECT_EQ(player.play(SoundKey::softChime, std::nullopt, 1), chime);

    // A file named exactly like the key; else the first file whose name without its last extension is the key.
    copy(builtIn("sparkle"), user + "/bubble");
    EXPECT_EQ(player.play(SoundKey::bubble, std::nullopt, 1), sparkle);
    copy(builtIn("sparkle"), user + "/Cash.wav");
    copy(builtIn("sparkle"), user + "/cash.old.wav");
    EXPECT_EQ(player.play(SoundKey::cash, std::nullopt, 1), cash);
    copy(builtIn("bubble"), user + "/cash.mp3");
    EXPECT_EQ(player.play(SoundKey::cash, std::nullopt, 1), bubble);

    // A user's file that is not sound: nothing plays, no built-in fallback, and the playing sound goes on.
    ASSERT_TRUE(player.play(SoundKey::sparkle, std::nullopt, 1));
    QFile text(user + "/wood_tick.txt");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a sound at all");
    text.close();
    EXPECT_FALSE(player.play(SoundKey::woodTick, std::nullopt, 1));
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(player.lastPlayedAssetID(), "sparkle");
}

// A plain 16-bit WAV file at 44.1 kHz of `bytes` bytes of silence.
void writeSilence(const QString &path, quint32 bytes, quint16 channels = 1)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QByteArray header;
    QDataStream out(&header, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + bytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << channels << quint32(44100) << quint32(88200 * channels) << quint16(2 * channels) << quint16(16);
    out.writeRawData("data", 4);
    out << bytes;
    file.write(header);
    ASSERT_TRUE(file.resize(header.size() + bytes));
}

void setModified(const QString &path, const QDateTime &when)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

TEST_F(SoundPlayerTest, LargeFilesAreRefusedAndDecodedFilesKept)
{
    const double cash = lengthOf(builtIn("cash"));
    const double bubble = lengthOf(builtIn("bubble"));
    const double sparkle = lengthOf(builtIn("sparkle"));
    SoundPlayer player(Bundle::resource("sounds"), user);
    const QString file = user + "/cash.wav";

    // Over the cap: refused as if it were missing, so the built-in sound plays.
    writeSilence(file, quint32(SoundPlayer::maxFileBytes));
    EXPECT_EQ(player.play(SoundKey::cash, std::nullopt, 1), cash);
    EXPECT_EQ(player.cachedCount(), 0);

    // Under it: decoded once and kept by path and modification time.
    copy(builtIn("bubble"), file);
    EXPECT_EQ(player.play(SoundKey::cash, std::nullopt, 1), bubble);
    ASSERT_TRUE(spinUntil([&] { return player.cachedCount() == 1; }));
    const QDateTime stamp = QFileInfo(file).lastModified().addSecs(-60);
    setModified(file, stamp);
    EXPECT_EQ(player.play(SoundKey::cash, std::nullopt, 1), bubble);
    ASSERT_TRUE(spinUntil([&] { return player.cachedCount() == 2; })) << "a new stamp is a new entry";

    // Other content under the same stamp is taken from the cache; a new stamp reads the file again.
    copy(builtIn("sparkle"), file);
    setModified(file, stamp);
    EXPECT_EQ(player.play(SoundKey::cash, std::nullopt, 1), bubble);
    setModified(file, stamp.addSecs(5));
    EXPECT_EQ(player.play(SoundKey::cash, std::nullopt, 1), sparkle);
    EXPECT_TRUE(player.isPlaying());
}

// A small file can hold a long sound (an hour of silence compresses to almost nothing): its length would
// hold every later alert's turn and its samples the memory. Each plays, and counts, for 30 s at most, and
// the kept sounds stay within their allowance.
TEST_F(SoundPlayerTest, LongSoundsPlayTheirFirstThirtySecondsAndTheKeptOnesStayWithinBounds)
{
    // A minute of stereo silence for each sound.
    const quint32 minute = 60 * 88200 * 2;
    const QString first = user + "/cash.wav";
    writeSilence(first, minute, 2);
    EXPECT_EQ(AudioClip::probe(first), AudioClip::maxSeconds);
    const std::shared_ptr<const DecodedSound> decoded = AudioClip::decode(first);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->duration, AudioClip::maxSeconds);
    EXPECT_EQ(decoded->pcm.size(), qsizetype(AudioClip::maxSeconds * 88200 * 2));

    SoundPlayer player(Bundle::resource("sounds"), user);
    SoundKey last = SoundKey::cash;
    int played = 0;
    for (SoundKey key : allCases<SoundKey>()) {
        const QString file = user + "/" + rawValue(key) + ".wav";
        writeSilence(file, minute, 2);
        EXPECT_EQ(player.play(key, std::nullopt, 0), AudioClip::maxSeconds) << rawValue(key).toStdString();
        ASSERT_TRUE(spinUntil([&] { return !player.isDecoding(); }));
        last = key;
        ++played;
    }
    const int fit = int(SoundPlayer::maxCachedBytes / decoded->pcm.size());
    ASSERT_GT(played, fit);
    EXPECT_LE(player.cachedBytes(), SoundPlayer::maxCachedBytes);
    EXPECT_EQ(player.cachedCount(), fit);
    // The one played last is kept: it plays again at once.
    player.stop();
    EXPECT_EQ(player.play(last, std::nullopt, 0), AudioClip::maxSeconds);
    EXPECT_FALSE(player.isDecoding());
}

// The samples libsndfile reads from a file, as 16-bit integers.
QByteArray samplesOf(const QString &path, int &rate, int &channels)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return {};
    QByteArray pcm(qsizetype(info.frames * info.channels * 2), Qt::Uninitialized);
    pcm.truncate(qsizetype(sf_readf_short(file, reinterpret_cast<short *>(pcm.data()), info.frames)) * info.channels * 2);
    sf_close(file);
    rate = info.samplerate;
    channels = info.channels;
    return pcm;
}

// Writes the built-in sound `from` again in another format.
bool convert(const QString &from, const QString &to, int format)
{
    int rate = 0, channels = 0;
    const QByteArray pcm = samplesOf(from, rate, channels);
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE *file = sf_open(QFile::encodeName(to).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    const sf_count_t frames = pcm.size() / (2 * channels);
    const bool written = sf_writef_short(file, reinterpret_cast<const short *>(pcm.constData()), frames) == frames;
    sf_close(file);
    return written;
}

// Plain 16-bit WAV files (the built-in sounds) are read without libsndfile, everything else through it;
// either way a sound decodes to the samples libsndfile reads, with its rate, channels and length.
TEST_F(SoundPlayerTest, EveryFormatDecodesToTheSamplesOfTheFile)
{
    QStringList files;
    for (SoundKey key : allCases<SoundKey>())
        files << builtIn(rawValue(key).toLatin1().constData());
    const struct {
        const char *name;
        int format;
    } others[] = {
        {"rewritten.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16}, // the chunks as libsndfile writes them
        {"24bit.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"sound.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"sound.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    };
    for (const auto &other : others) {
        const QString path = home.filePath(QString::fromLatin1(other.name));
        ASSERT_TRUE(convert(builtIn("cash"), path, other.format)) << other.name;
        files << path;
    }
    for (const QString &path : files) {
        int rate = 0, channels = 0;
        const QByteArray expected = samplesOf(path, rate, channels);
        ASSERT_FALSE(expected.isEmpty()) << path.toStdString();
        const std::shared_ptr<const DecodedSound> decoded = AudioClip::decode(path);
        ASSERT_TRUE(decoded) << path.toStdString();
        EXPECT_EQ(decoded->rate, rate) << path.toStdString();
        EXPECT_EQ(decoded->channels, channels) << path.toStdString();
        EXPECT_TRUE(decoded->pcm == expected) << path.toStdString();
        EXPECT_DOUBLE_EQ(decoded->duration, double(expected.size()) / (2 * channels) / rate) << path.toStdString();
        EXPECT_EQ(AudioClip::probe(path), decoded->duration) << path.toStdString();
    }
}

TEST_F(SoundPlayerTest, MissingBuiltInsPlayNothing)
{
    SoundPlayer player(home.filePath("nowhere"), user);
    EXPECT_FALSE(player.play(SoundKey::cash, std::nullopt, 1));
    EXPECT_FALSE(player.lastPlayedAssetID());
}

// The sound really reaches the default output (the session's null sink, recorded from its monitor), and
// volume 0 is silent.
TEST(SoundOutput, PlaysOnTheDefaultSink)
{
    if (qEnvironmentVariableIsEmpty("HKW_IN_SESSION"))
        GTEST_SKIP() << "needs the test session's sound server";
    if (qgetenv("HKW_TEST_LANGUAGE") == "pt")
        GTEST_SKIP() << "the same in every language; recorded once";
    auto peakWhilePlaying = [](double volume) {
        QProcess recorder;
        recorder.start(QStringLiteral("parec"), {QStringLiteral("-d"), QStringLiteral("hkw_null.monitor"),
                                                 QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                                                 QStringLiteral("--rate=44100"), QStringLiteral("--channels=1"),
                                                 QStringLiteral("--latency-msec=50")});
        EXPECT_TRUE(recorder.waitForStarted(3000));
        QByteArray pcm;
        // The monitor delivers in blocks; wait until it has delivered a moment of sound before the start.
        spinUntil([&] { pcm += recorder.readAllStandardOutput(); return pcm.size() >= 8820; }, 8000);
        SoundPlayer player;
        auto played = player.play(SoundKey::softChime, std::nullopt, volume);
        EXPECT_TRUE(played);
        const qsizetype wanted = pcm.size() + qsizetype((played.value_or(1) + 0.3) * 44100) * 2;
        EXPECT_TRUE(spinUntil([&] { pcm += recorder.readAllStandardOutput(); return pcm.size() >= wanted; }, 10000))
            << "the monitor recorded " << pcm.size() << " bytes";
        recorder.kill();
        recorder.waitForFinished(3000);
        int peak = 0;
        const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
        for (qsizetype i = 0; i < pcm.size() / 2; ++i)
            peak = std::max(peak, std::abs(int(samples[i])));
        return peak;
    };
    EXPECT_GT(peakWhilePlaying(1.0), 3000);
    EXPECT_LT(peakWhilePlaying(0.0), 10);
}
