#include "readers/ReadingAdvice.h"

#include "platform/Lang.h"

#include <QCoreApplication>

namespace {

// "Chromium", "Chromium e Firefox", "Chromium, Brave e Firefox" (with the article in Portuguese).
QString names(const QStringList &browsers, bool portuguese)
{
    QStringList named;
    for (const QString &browser : browsers)
        named.append(portuguese ? QStringLiteral("o ") + browser : browser);
    if (named.size() < 2)
        return named.join(QString());
    const QString last = named.takeLast();
    return named.join(QStringLiteral(", ")) + (portuguese ? QStringLiteral(" e ") : QStringLiteral(" and ")) + last;
}

} // namespace

QString ReadingAdvice::busSilent(bool stepMade)
{
    if (stepMade)
        return QCoreApplication::translate("ReadingAdvice", "This computer's accessibility service does not answer; Tollbeck keeps trying.");
    return QCoreApplication::translate("ReadingAdvice", "Choose “Allow page reading” in Tollbeck's tray menu to start.");
}

QString ReadingAdvice::restart(const QStringList &browsers, bool stepMade)
{
    const QString named = names(browsers, L::portuguese());
    if (stepMade)
        return QCoreApplication::translate("ReadingAdvice", "Tollbeck could not read the open pages: quit and restart %1.").arg(named);
    return QCoreApplication::translate("ReadingAdvice",
                                       "Tollbeck could not read the open pages: allow page reading when Tollbeck asks (or in "
                                       "Tollbeck's tray menu), then restart %1.")
        .arg(named);
}
