#pragma once

#include "platform/Json.h"
#include "platform/Log.h"
#include "ui/DiagnosticsLog.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <optional>

class Clock;

// The per-account log of coded watcher and alert events: the newest 200 records of the selected
// account, with repeats throttled, mirrored to one JSON file per account in "Pealmark/Diagnostics".
// Main thread only; file writes run in order on a worker of their own.
class Diagnostics : public DiagnosticsLog
{
    Q_OBJECT
public:
    static constexpr int maxEntries = 200;
    static constexpr qint64 maxFileBytes = 256'000;
    // The watcher, trace and sound identifiers of an entry are kept to this many characters.
    static constexpr qsizetype maxIdLength = 256;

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
    // Waits until every queued write has finished (tests, shutdown).
    void waitForWrites();

private:
    void setStorageFailed(bool failed);
    void setEntries(QList<Entry> entries);

    Clock &m_clock;
    QList<Entry> m_entries;
    bool m_storageFailed = false;
    QString m_file;
    std::optional<QString> m_account;
    QHash<QString, double> m_recent; // throttle key -> wall time of the last kept record
    QThreadPool m_writes;
};

void fromJson(const Json &json, DiagnosticsEntry &entry);
Json toJson(const DiagnosticsEntry &entry);
