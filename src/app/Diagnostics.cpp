#include "app/Diagnostics.h"

#include "platform/Clock.h"
#include "platform/JsonFields.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <QCryptographicHash>
#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#include <sys/stat.h>

namespace {

// Dates in the file are seconds since 2001-01-01 00:00:00 UTC.
constexpr double referenceEpoch = 978'307'200.0;

constexpr double routineWindow = 300.0;
constexpr double ordinaryWindow = 5.0;
// How often the throttle memory lets go of the keys whose window has passed, in seconds.
constexpr double pruneInterval = 1.0;

// Identifiers come from outside (servers, pages): each is kept to what an identifier needs.
std::optional<QString> boundedId(const std::optional<QString> &id)
{
    if (!id)
        return std::nullopt;
    return Text::bounded(*id, Diagnostics::maxIdLength);
}

// The file's bytes: the newest entries whose encoding fits the file's cap, so that the file never
// grows past what loading it accepts.
QByteArray encodedWithinCap(QList<Diagnostics::Entry> entries)
{
    QByteArray bytes = json::dump(json::encode(entries));
    while (bytes.size() > Diagnostics::maxFileBytes && !entries.isEmpty()) {
        // Drop a share of the oldest entries in proportion to the excess, at least one.
        const qsizetype excess = bytes.size() - Diagnostics::maxFileBytes;
        const qsizetype drop = std::clamp<qsizetype>(excess * entries.size() / bytes.size() + 1, 1, entries.size());
        entries = entries.mid(drop);
        bytes = json::dump(json::encode(entries));
    }
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (out.write(bytes) != bytes.size() || !out.commit())
        return false;
    return ::chmod(QFile::encodeName(path).constData(), 0600) == 0;
}

} // namespace

const QSet<QString> &Diagnostics::routine()
{
    static const QSet<QString> codes{QStringLiteral("captured"), QStringLiteral("source_unreadable"),
                                     QStringLiteral("no_match"), QStringLiteral("duplicate")};
    return codes;
}

Diagnostics::Diagnostics(Clock &clock, QObject *parent)
    : DiagnosticsLog(parent)
    , m_clock(clock)
{
    m_writes.setMaxThreadCount(1);
    m_writes.setObjectName(QStringLiteral("app.harkwell.diagnostics"));
    // At quit the list not yet written goes to the writer at once; the end of the log waits for it.
    if (QCoreApplication *application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, [this] {
            m_pacer.cancel();
            m_writeWaiting = false;
            startWrite();
        });
    }
}

Diagnostics::~Diagnostics()
{
    waitForWrites();
}

QString Diagnostics::fileName(const QString &account)
{
    return QString::fromLatin1(QCryptographicHash::hash(account.toUtf8(), QCryptographicHash::Sha256).toHex())
        + QStringLiteral(".json");
}

void Diagnostics::waitForWrites()
{
    m_pacer.cancel();
    m_writeWaiting = false;
    startWrite();
    m_writes.waitForDone();
}

void Diagnostics::keepForWriting()
{
    if (m_file.isEmpty())
        return;
    m_dirty = true;
    scheduleWrite();
}

void Diagnostics::scheduleWrite()
{
    // A write under way, or one waiting for its turn, takes the newest list when it comes.
    if ((!m_dirty && m_unwritten.isEmpty()) || m_writeWaiting || m_writesRunning.load() > 0)
        return;
    const double now = m_clock.uptime();
    if (!m_lastWriteAt || now - *m_lastWriteAt >= writeInterval || now < *m_lastWriteAt) {
        startWrite();
        return;
    }
    m_writeWaiting = true;
    QPointer<Diagnostics> self(this);
    Clock *clock = &m_clock;
    const double wait = *m_lastWriteAt + writeInterval - now;
    m_pacer.start([=](std::stop_token token) { return writeAfter(self, clock, wait, std::move(token)); },
                  "diagnostics", "the next write of the log");
}

QCoro::Task<void> Diagnostics::writeAfter(QPointer<Diagnostics> self, Clock *clock, double seconds, std::stop_token token)
{
    const bool elapsed = co_await clock->sleep(seconds, token);
    if (!elapsed || token.stop_requested() || !self)
        co_return;
    self->m_writeWaiting = false;
    self->scheduleWrite();
}

void Diagnostics::startWrite()
{
    QList<Snapshot> snapshots = std::exchange(m_unwritten, {});
    if (m_dirty && !m_file.isEmpty())
        snapshots.append(Snapshot{m_file, m_entries});
    m_dirty = false;
    if (snapshots.isEmpty())
        return;
    m_lastWriteAt = m_clock.uptime();
    ++m_writesRunning;
    QPointer<Diagnostics> self(this);
    // The log waits for its writes before it goes, so the count outlives every job.
    std::atomic<int> *running = &m_writesRunning;
    (void)QtConcurrent::run(&m_writes, [self, running, snapshots = std::move(snapshots)] {
        bool failed = false;
        for (const Snapshot &snapshot : snapshots) {
            QByteArray bytes;
            try {
                bytes = encodedWithinCap(snapshot.entries);
            } catch (const std::exception &) {
                continue; // a list that does not encode is not written
            }
            failed = !writeFile(snapshot.path, bytes) || failed;
        }
        --*running;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, failed] {
                if (!self)
                    return;
                if (failed)
                    self->setStorageFailed(true);
                self->scheduleWrite();
            },
            Qt::QueuedConnection);
    });
}

void Diagnostics::setStorageFailed(bool failed)
{
    if (m_storageFailed == failed)
        return;
    m_storageFailed = failed;
    Q_EMIT storageFailedChanged();
}

void Diagnostics::setEntries(QList<Entry> entries)
{
    m_entries = std::move(entries);
    Q_EMIT entriesChanged();
}

void Diagnostics::selectAccount(const std::optional<QString> &account)
{
    if (account == m_account)
        return;
    // The list of the account left behind is still written, to its own file.
    if (m_dirty) {
        const QString path = m_file;
        m_unwritten.removeIf([&path](const Snapshot &snapshot) { return snapshot.path == path; });
        m_unwritten.append(Snapshot{path, m_entries});
        m_dirty = false;
        scheduleWrite();
    }
    m_account = account;
    setEntries({});
    m_recent.clear();
    m_file.clear();
    if (!account)
        return;

    const QString folder = Paths::dataDir() + QStringLiteral("/Diagnostics");
    if (!Paths::ensurePrivateDir(folder)) {
        setStorageFailed(true);
        return;
    }
    m_file = folder + QLatin1Char('/') + fileName(*account);

    // A list of this account still waiting for the writer is newer than its file.
    const auto unwritten = std::find_if(m_unwritten.begin(), m_unwritten.end(),
                                        [this](const Snapshot &snapshot) { return snapshot.path == m_file; });
    QFile in(m_file);
    if (unwritten != m_unwritten.end()) {
        setEntries(unwritten->entries);
        m_unwritten.erase(unwritten);
        m_dirty = true;
    } else if (in.open(QIODevice::ReadOnly) && in.size() <= maxFileBytes) {
        try {
            QList<Entry> loaded;
            for (const Entry &e : json::decode<QList<Entry>>(json::parse(in.readAll()))) {
                if (labels().contains(e.code))
                    loaded.append(e);
            }
            if (loaded.size() > maxEntries)
                loaded = loaded.mid(loaded.size() - maxEntries);
            setEntries(std::move(loaded));
        } catch (const DecodeError &) {
            // An unreadable log starts empty; the file is rewritten by the next kept event.
        }
    }
    setStorageFailed(false);
}

void Diagnostics::record(const QString &code, const std::optional<QString> &monitorID, const std::optional<qint64> &count,
                         const std::optional<QString> &traceID, const std::optional<QString> &soundID,
                         const std::optional<qint64> &elapsedMs)
{
    if (!labels().contains(code) || !m_account)
        return;

    std::optional<QString> monitor = monitorID;
    if (!monitor && traceID) {
        for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it) {
            if (it->traceID == traceID) {
                monitor = it->monitorID;
                break;
            }
        }
    }

    const QString key = code + monitor.value_or(QString()) + traceID.value_or(QString())
        + QString::number(count.value_or(-1));
    const double now = m_clock.now();
    const double window = routine().contains(code) ? routineWindow : ordinaryWindow;
    const auto last = m_recent.constFind(key);
    if (last != m_recent.cend() && now - last->at < window)
        return;
    // A key whose window has passed throttles nothing more; such keys are let go now and then rather
    // than on every record, which a burst of alerts would make quadratic.
    if (now - m_prunedAt >= pruneInterval || now < m_prunedAt) {
        for (auto it = m_recent.begin(); it != m_recent.end();) {
            if (now - it->at < it->window)
                ++it;
            else
                it = m_recent.erase(it);
        }
        m_prunedAt = now;
    }
    m_recent.insert(key, Kept{now, window});

    m_entries.append(Entry{QUuid::createUuid(), QDateTime::fromMSecsSinceEpoch(qint64(now * 1000.0), Qt::UTC), code,
                           boundedId(monitor), count, boundedId(traceID), boundedId(soundID), elapsedMs});
    if (m_entries.size() > maxEntries)
        m_entries.remove(0, m_entries.size() - maxEntries);
    Q_EMIT entriesChanged();
    keepForWriting();
}

namespace {

// A moment written as seconds since the reference date.
struct ReferenceSeconds
{
    static QDateTime decode(const Json &v)
    {
        const double seconds = json::decode<double>(v);
        return QDateTime::fromMSecsSinceEpoch(qint64((seconds + referenceEpoch) * 1000.0), Qt::UTC);
    }
    static Json encode(const QDateTime &date) { return double(date.toMSecsSinceEpoch()) / 1000.0 - referenceEpoch; }
};

constexpr auto entryFields = json::fields(
    json::field<json::UpperUuidText>("id", &Diagnostics::Entry::id),
    json::field<ReferenceSeconds>("date", &Diagnostics::Entry::date),
    json::field("code", &Diagnostics::Entry::code),
    json::field("monitorID", &Diagnostics::Entry::monitorID),
    json::field("count", &Diagnostics::Entry::count),
    json::field("traceID", &Diagnostics::Entry::traceID),
    json::field("soundID", &Diagnostics::Entry::soundID),
    json::field("elapsedMs", &Diagnostics::Entry::elapsedMs));

} // namespace

void fromJson(const Json &j, Diagnostics::Entry &e)
{
    json::readFields(j, e, entryFields);
}

Json toJson(const Diagnostics::Entry &e)
{
    return json::writeFields(e, entryFields);
}
