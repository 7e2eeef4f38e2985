#include "api/MonitoringCadence.h"

#include "platform/Lang.h"

#include <QCoreApplication>
#include <QSet>
#include <QStringList>

namespace {

// Seconds in days, hours, minutes and seconds, no zero parts ("1 h 30 min"); none below one second.
std::optional<QString> interval(std::optional<qint64> seconds)
{
    if (!seconds || *seconds < 1)
        return std::nullopt;
    static const std::pair<qint64, const char *> units[] = {{86400, "d"}, {3600, "h"}, {60, "min"}, {1, "s"}};
    qint64 rest = *seconds;
    QStringList parts;
    for (const auto &[size, name] : units) {
        if (rest >= size) {
            parts.append(QString::number(rest / size) + QLatin1Char(' ') + QLatin1String(name));
            rest %= size;
        }
    }
    return parts.join(QLatin1Char(' '));
}

QString pick(bool portuguese, const char *pt, const char *en)
{
    return QString::fromUtf8(portuguese ? pt : en);
}

} // namespace

QString MonitoringCadence::label(bool portuguese) const
{
    switch (kind) {
    case Kind::polling:
        if (const auto every = interval(intervalSeconds))
            return pick(portuguese, "A cada ", "Every ") + *every;
        return pick(portuguese, "Consultas periódicas", "Periodic checks");
    case Kind::notified:
        if (const auto every = interval(intervalSeconds))
            return pick(portuguese, "Por eventos · confere a cada ", "By events · checks every ") + *every;
        return pick(portuguese, "Por eventos e consultas", "Events and checks");
    case Kind::schedule: {
        if (const auto every = interval(everySeconds))
            return pick(portuguese, "Lembrete · a cada ", "Reminder · every ") + *every;
        if (!atTime)
            return pick(portuguese, "Agendado", "Scheduled");
        const QSet<qint64> days(daysOfWeek.begin(), daysOfWeek.end());
        if (days.isEmpty() || days.size() == 7)
            return pick(portuguese, "Diariamente às ", "Daily at ") + *atTime;
        return pick(portuguese, "Agendado às ", "Scheduled at ") + *atTime;
    }
    case Kind::events:
        return pick(portuguese, "Em tempo real", "Real time");
    case Kind::continuous:
        return pick(portuguese, "Leitura contínua", "Continuous");
    case Kind::content:
        return pick(portuguese, "Texto acessível · contínuo", "Accessible text · continuous");
    case Kind::browser:
        return pick(portuguese, "Conforme o navegador", "As the browser reports");
    case Kind::unknown:
        break;
    }
    return pick(portuguese, "Frequência não informada", "Cadence not reported");
}

QString MonitoringCadence::shortLabel() const
{
    switch (kind) {
    case Kind::continuous:
        return QCoreApplication::translate("MonitoringCadence", "Continuous");
    case Kind::content:
        return QCoreApplication::translate("MonitoringCadence", "Text only");
    case Kind::browser:
        return QCoreApplication::translate("MonitoringCadence", "Via browser");
    default:
        return label(L::portuguese());
    }
}

QString MonitoringCadence::detail() const
{
    switch (kind) {
    case Kind::polling:
        return QCoreApplication::translate("MonitoringCadence",
                                           "Time between checks. Source responses, rate limits and analysis can delay the alert.");
    case Kind::notified:
        return QCoreApplication::translate("MonitoringCadence",
                                           "Checks the account when the platform reports changes. Groups nearby notices and keeps periodic checks "
                    "to recover missed notices.");
    case Kind::schedule:
        return QCoreApplication::translate("MonitoringCadence",
                                           "A reminder at the configured time or interval, on the chosen days and time zone.");
    case Kind::events:
        return QCoreApplication::translate("MonitoringCadence",
                                           "Receives events as soon as the source sends them. Connection and processing can add delay.");
    case Kind::continuous:
        return QCoreApplication::translate("MonitoringCadence", "Watches browsing continuously on this computer without using AI credits.");
    case Kind::content:
        return QCoreApplication::translate("MonitoringCadence",
                                           "Reads accessible text from pages and apps in the requested scope without using AI credits. This can "
                    "include off-screen text; closed tabs are not read.");
    case Kind::browser:
        return QCoreApplication::translate("MonitoringCadence",
                                           "Depends on readings from the authorized browser; check the connection status.");
    case Kind::unknown:
        break;
    }
    return QCoreApplication::translate("MonitoringCadence", "This source has not reported how often it is read.");
}
