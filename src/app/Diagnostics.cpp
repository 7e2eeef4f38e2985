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
}

Diagnostics::~Diagnostics()
{
    m_writes.waitForDone();
}

QString Diagnostics::fileName(const QString &account)
{
    return QString::fromLatin1(QCryptographicHash::hash(account.toUtf8(), QCryptographicHash::Sha256).toHex())
        + QStringLiteral(".json");
}

void Diagnostics::waitForWrites()
{
    m_writes.waitForDone();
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

    QFile in(m_file);
    if (in.open(QIODevice::ReadOnly) && in.size() <= maxFileBytes) {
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
    if (last != m_recent.cend() && now - *last < window)
        return;
    for (auto it = m_recent.begin(); it != m_recent.end();) {
        if (now - it.value() < routineWindow)
            ++it;
        else
            it = m_recent.erase(it);
    }
    m_recent.insert(key, now);

    QList<Entry> entries = m_entries;
    entries.append(Entry{QUuid::createUuid(), QDateTime::fromMSecsSinceEpoch(qint64(now * 1000.0), Qt::UTC), code,
                         boundedId(monitor), count, boundedId(traceID), boundedId(soundID), elapsedMs});
    if (entries.size() > maxEntries)
        entries = entries.mid(entries.size() - maxEntries);
    setEntries(std::move(entries));

    if (m_file.isEmpty())
        return;
    QByteArray bytes;
    try {
        bytes = encodedWithinCap(m_entries);
    } catch (const std::exception &) {
        return;
    }
    QPointer<Diagnostics> self(this);
    const QString path = m_file;
    (void)QtConcurrent::run(&m_writes, [self, path, bytes] {
        if (writeFile(path, bytes))
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                if (self)
                    self->setStorageFailed(true);
            },
            Qt::QueuedConnection);
    });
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
