#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <optional>

// One record of the diagnostics log: a coded watcher or alert event.
struct DiagnosticsEntry
{
    QUuid id;
    QDateTime date;
    QString code;
    std::optional<QString> monitorID;
    std::optional<qint64> count;
    std::optional<QString> traceID;
    std::optional<QString> soundID;
    std::optional<qint64> elapsedMs;

    bool operator==(const DiagnosticsEntry &) const = default;
};

// The diagnostics log as the views read it: its records and whether its file could be written.
class DiagnosticsLog : public QObject
{
    Q_OBJECT
public:
    using Entry = DiagnosticsEntry;
    using QObject::QObject;

    // The labels of the known codes (Portuguese only).
    static const QHash<QString, QString> &labels();

    virtual const QList<Entry> &entries() const = 0;
    virtual bool storageFailed() const = 0;

Q_SIGNALS:
    void entriesChanged();
    void storageFailedChanged();
};
