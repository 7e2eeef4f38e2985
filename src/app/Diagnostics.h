#pragma once

#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Tasks.h"
#include "ui/DiagnosticsLog.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <optional>
#include <stop_token>

class Clock;

// The per-account log of coded watcher and alert events: the newest 200 records of the selected
// account, with repeats throttled, mirrored to one JSON file per account in "Pealmark/Diagnostics".
// Main thread only; file writes run in order on a worker of their own. A file is written at most once
// per writeInterval, with the newest list; a list not yet written is written at quit.
class Diagnostics : public DiagnosticsLog
{
    Q_OBJECT
public:
    static constexpr int maxEntries = 200;
    static constexpr qint64 maxFileBytes = 256'000;
    // The watcher, trace and sound identifiers of an entry are kept to this many characters.
    static constexpr qsizetype maxIdLength = 256;
    // The shortest time between two writes of the files, in seconds.
    static constexpr double writeInterval = 0.25;

    // The high-frequency codes, throttled for 300 s instead of 5 s. A code outside the table of labels
    // is never recorded.
    static const QSet<QString> &routine();

    explicit Diagnostics(Clock &clock, QObject *parent = nullptr);
    ~Diagnostics() override;

    // Switches to an account (or none) and loads its file. Selecting the selected account again does nothing.
    void selectAccount(const std::optional<QString> &account);
    void record(const QString &code, const std::optional<QString> &monitorID = std::nullopt,
                const std::optional<qint64> &count = std::nullopt, const std::optional<QString> &traceID = std::nullopt,
                const std::optional<QString> &soundID = std::nullopt, const std::optional<qint64> &elapsedMs = std::nullopt);

    const QList<Entry> &entries() const override { return m_entries; }
    bool storageFailed() const override { return m_storageFailed; }
    std::optional<QString> account() const { return m_account; }
    // The selected account's file, empty when there is none.
    QString file() const { return m_file; }

    // The file of an account: lower-case hex SHA-256 of its identifier, ".json".
    static QString fileName(const QString &account);
    // Writes the list not yet written now, and waits until every write has finished (tests, quit).
    void waitForWrites();

private:
    // A list to be written to an account's file.
    struct Snapshot
    {
        QString path;
        QList<Entry> entries;
    };
    // The time a throttle key was last kept, and how long it throttles.
    struct Kept
    {
        double at = 0;
        double window = 0;
    };

    void setStorageFailed(bool failed);
    void setEntries(QList<Entry> entries);
    // Keeps the current list as its file's newest snapshot and writes it when the pace allows.
    void keepForWriting();
    void scheduleWrite();
    // Hands the snapshots not yet written to the writer.
    void startWrite();
    static QCoro::Task<void> writeAfter(QPointer<Diagnostics> self, Clock *clock, double seconds, std::stop_token token);

    Clock &m_clock;
    QList<Entry> m_entries;
    bool m_storageFailed = false;
    QString m_file;
    std::optional<QString> m_account;
    QHash<QString, Kept> m_recent; // throttle key -> the last kept record
    double m_prunedAt = 0;
    QThreadPool m_writes;
    // The newest list of each file not handed to the writer yet (one file, or two across a switch).
    QList<Snapshot> m_unwritten;
    std::atomic<int> m_writesRunning{0};
    bool m_dirty = false; // the selected account's list changed since it was last handed to the writer
    std::optional<double> m_lastWriteAt; // uptime
    bool m_writeWaiting = false;
    TaskSlot m_pacer;
};

void fromJson(const Json &json, DiagnosticsEntry &entry);
Json toJson(const DiagnosticsEntry &entry);
