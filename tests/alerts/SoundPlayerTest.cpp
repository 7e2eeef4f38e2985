#include "SoundFiles.h"
#include "alerts/SoundLibrary.h"
#include "alerts/SoundPlayer.h"
#include "platform/AudioClip.h"
#include "platform/Bundle.h"
#include "support/Coro.h"

#include <QCoreApplication>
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

// A file whose header is sound but whose samples do not decode is found out only once decoded, after
// play() answered with the header's length: it is reported as not started. The user's own such file plays
// nothing; a library file gives way to the user's own or the built-in sound, as one that does not open would.
TEST_F(SoundPlayerTest, AFileWhoseSamplesDoNotDecodeDoesNotStart)
{
    QTemporaryDir library;
    ASSERT_TRUE(soundfiles::writeBrokenLibrary(library.path(), QStringLiteral("broken"), 1.5));
    SoundLibrary::setShared(std::make_shared<SoundLibrary>(library.path()));

    struct Case
    {
        const char *name;
        std::optional<QString> asset;
        bool ownFile;
        bool ownFileBroken;
        std::optional<double> started;
        std::optional<QString> played;
    };
    const QList<Case> cases{
        {"the user's own file", std::nullopt, true, true, std::nullopt, std::nullopt},
        {"a library file", QStringLiteral("broken"), false, false, lengthOf(builtIn("cash")), QStringLiteral("cash")},
        {"a library file, then the user's own", QStringLiteral("broken"), true, false, 2.0, QStringLiteral("cash")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString own = user + "/cash.flac";
        QFile::remove(own);
        if (c.ownFile) {
            ASSERT_TRUE(soundfiles::writeTone(own, 2.0));
            if (c.ownFileBroken)
                ASSERT_TRUE(soundfiles::breakSamples(own));
        }
        SoundPlayer player(Bundle::resource("sounds"), user);
        QList<std::optional<double>> reports;
        player.onStarted = [&reports](std::optional<double> duration) { reports.append(duration); };
        ASSERT_TRUE(player.play(SoundKey::cash, c.asset, 1)) << "the header's length is answered at once";
        EXPECT_TRUE(player.isDecoding());
        ASSERT_TRUE(spinUntil([&] { return !reports.isEmpty() && !player.isDecoding(); }));
        spin(20);
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(reports.first().has_value(), c.started.has_value());
        EXPECT_NEAR(reports.first().value_or(-1), c.started.value_or(-1), 1e-9);
        EXPECT_EQ(player.lastPlayedAssetID(), c.played);
        EXPECT_EQ(player.isPlaying(), c.started.has_value());
    }
}

// The files some key would play but that cannot play are found for the sound pane; other files are not
// the player's concern.
TEST_F(SoundPlayerTest, TheUsersFilesThatCannotPlayAreFound)
{
    ASSERT_TRUE(soundfiles::writeTone(user + "/cash.flac", 0.5));
    ASSERT_TRUE(soundfiles::writeTone(user + "/bubble.flac", 0.5));
    ASSERT_TRUE(soundfiles::breakSamples(user + "/bubble.flac"));
    copy(builtIn("cash"), user + "/soft_chime/one.wav");
    for (const QString &text : {user + "/soft_chime/two.mp3", user + "/notes.txt"}) {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a sound at all");
    }
    QFuture<QStringList> found = SoundPlayer::unreadableFiles(user);
    found.waitForFinished();
    EXPECT_EQ(found.result(), (QStringList{"bubble.flac", "soft_chime/two.mp3"}));
}

// The formats libsndfile lacks, such as AAC in the .m4a files users copy, are decoded with FFmpeg.
TEST_F(SoundPlayerTest, AacFilesDecode)
{
    const QString file = user + "/bubble.m4a";
    ASSERT_TRUE(soundfiles::writeAacTone(file, 1.5)) << "the ffmpeg program makes the file";
    EXPECT_NEAR(AudioClip::probe(file).value_or(0), 1.5, 0.01);
    const std::shared_ptr<const DecodedSound> decoded = AudioClip::decode(file);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->rate, 44100);
    EXPECT_EQ(decoded->channels, 1);
    EXPECT_NEAR(decoded->duration, 1.5, 0.05);
    int peak = 0;
    const auto *samples = reinterpret_cast<const qint16 *>(decoded->pcm.constData());
    for (qsizetype i = 0; i < decoded->pcm.size() / 2; ++i)
        peak = std::max(peak, std::abs(int(samples[i])));
    EXPECT_GT(peak, 3000);

    // Its samples broken behind a whole header: the length is told, but it is not sound.
    ASSERT_TRUE(soundfiles::breakSamples(file));
    EXPECT_NEAR(AudioClip::probe(file).value_or(0), 1.5, 0.01);
    EXPECT_FALSE(AudioClip::decode(file));
}

namespace {

bool ffmpegMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libavcodec");
}

} // namespace

// FFmpeg is opened only when a file needs it: a program that plays the built-in sounds and libsndfile's
// formats never maps it. Checked in a process of its own, as other tests here open it.
TEST(SoundFormats, FfmpegIsOpenedOnlyWhenAFileNeedsIt)
{
    if (!qEnvironmentVariableIsSet("HKW_FFMPEG_CHILD")) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HKW_FFMPEG_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=SoundFormats.FfmpegIsOpenedOnlyWhenAFileNeedsIt")});
        ASSERT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
        return;
    }
    QTemporaryDir dir;
    ASSERT_FALSE(ffmpegMapped());
    ASSERT_TRUE(soundfiles::writeTone(dir.filePath("tone.flac"), 0.5));
    for (SoundKey key : allCases<SoundKey>())
        EXPECT_TRUE(AudioClip::open(builtIn(rawValue(key).toLatin1().constData())));
    EXPECT_TRUE(AudioClip::decode(dir.filePath("tone.flac")));
    EXPECT_FALSE(ffmpegMapped());
    ASSERT_TRUE(soundfiles::writeAacTone(dir.filePath("tone.m4a"), 0.5));
    EXPECT_TRUE(AudioClip::decode(dir.filePath("tone.m4a")));
    EXPECT_TRUE(ffmpegMapped());
}

namespace {

// The loudest sample the session's null sink played (recorded from its monitor) while `play` started a
// sound and it played to its end.
int peakWhilePlaying(const std::function<std::optional<double>()> &play)
{
    QProcess recorder;
    recorder.start(QStringLiteral("parec"), {QStringLiteral("-d"), QStringLiteral("hkw_null.monitor"),
                                             QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                                             QStringLiteral("--rate=44100"), QStringLiteral("--channels=1"),
                                             QStringLiteral("--latency-msec=50")});
    EXPECT_TRUE(recorder.waitForStarted(3000));
    QByteArray pcm;
    // The monitor delivers in blocks; wait until it has delivered a moment of sound before the start.
    spinUntil([&] { pcm += recorder.readAllStandardOutput(); return pcm.size() >= 8820; }, 8000);
    const std::optional<double> played = play();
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
}

bool soundOutputTested()
{
    return !qEnvironmentVariableIsEmpty("HKW_IN_SESSION") && qgetenv("HKW_TEST_LANGUAGE") != "pt";
}

} // namespace

// The sound really reaches the default output (the session's null sink, recorded from its monitor), and
// volume 0 is silent.
TEST(SoundOutput, PlaysOnTheDefaultSink)
{
    if (!soundOutputTested())
        GTEST_SKIP() << "needs the test session's sound server; the same in every language, recorded once";
    SoundPlayer player;
    EXPECT_GT(peakWhilePlaying([&] { return player.play(SoundKey::softChime, std::nullopt, 1.0); }), 3000);
    EXPECT_LT(peakWhilePlaying([&] { return player.play(SoundKey::softChime, std::nullopt, 0.0); }), 10);
}

// A user's own AAC sound (.m4a) in the sounds folder plays for its key; one whose samples are broken is
// reported as not started and leaves the output silent.
TEST(SoundOutput, TheUsersAacSoundPlays)
{
    if (!soundOutputTested())
        GTEST_SKIP() << "needs the test session's sound server; the same in every language, recorded once";
    QTemporaryDir home;
    ASSERT_TRUE(soundfiles::writeAacTone(home.filePath("cash.m4a"), 1.0)) << "the ffmpeg program makes the file";
    SoundPlayer player(home.filePath("no-built-in-sounds"), home.path());
    std::optional<std::optional<double>> started;
    player.onStarted = [&started](std::optional<double> duration) { started = duration; };
    EXPECT_GT(peakWhilePlaying([&] { return player.play(SoundKey::cash, std::nullopt, 1.0); }), 3000);
    ASSERT_TRUE(started);
    EXPECT_NEAR(started->value_or(0), 1.0, 0.05);
    EXPECT_EQ(player.lastPlayedAssetID(), "cash");

    ASSERT_TRUE(soundfiles::breakSamples(home.filePath("cash.m4a")));
    started.reset();
    EXPECT_LT(peakWhilePlaying([&] { return player.play(SoundKey::cash, std::nullopt, 1.0); }), 10);
    ASSERT_TRUE(started);
    EXPECT_FALSE(*started);
    EXPECT_FALSE(player.lastPlayedAssetID());
}
