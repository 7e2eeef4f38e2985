#pragma once

#include <QList>
#include <QString>

#include <optional>

// How often a watcher is looked at. The watcher list turns each case into its texts.
struct MonitoringCadence
{
    enum class Kind {
        polling,    // the server polls the source; `intervalSeconds` when known
        notified,   // the source notifies the server; `intervalSeconds` when known
        schedule,   // a timed reminder: `everySeconds`, `atTime`, `daysOfWeek`
        events,
        continuous,
        content,
        browser,
        unknown,
    };

    Kind kind = Kind::unknown;
    std::optional<qint64> intervalSeconds;
    std::optional<qint64> everySeconds;
    std::optional<QString> atTime;
    QList<qint64> daysOfWeek;

    static MonitoringCadence polling(std::optional<qint64> interval)
    {
        MonitoringCadence c;
        c.kind = Kind::polling;
        c.intervalSeconds = interval;
        return c;
    }
    static MonitoringCadence notified(std::optional<qint64> interval)
    {
        MonitoringCadence c;
        c.kind = Kind::notified;
        c.intervalSeconds = interval;
        return c;
    }
    static MonitoringCadence schedule(std::optional<qint64> everySeconds, std::optional<QString> atTime,
                                      QList<qint64> daysOfWeek)
    {
        MonitoringCadence c;
        c.kind = Kind::schedule;
        c.everySeconds = everySeconds;
        c.atTime = std::move(atTime);
        c.daysOfWeek = std::move(daysOfWeek);
        return c;
    }
    static MonitoringCadence of(Kind kind)
    {
        MonitoringCadence c;
        c.kind = kind;
        return c;
    }

    // The long text, in the language asked for.
    QString label(bool portuguese) const;
    // The text of a watcher row: the long text, but shorter for the cadences of this computer.
    QString shortLabel() const;
    // One sentence on what the cadence means.
    QString detail() const;

    bool operator==(const MonitoringCadence &) const = default;
};
