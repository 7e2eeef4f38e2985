#include "platform/Bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace Bundle {

namespace {

QString executableDir()
{
    QString exeDir = QCoreApplication::applicationDirPath();
    if (exeDir.isEmpty())
        exeDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    return exeDir;
}

} // namespace

QString resourceDir()
{
    const QByteArray overridden = qgetenv("HKW_RESOURCE_DIR");
    if (!overridden.isEmpty())
        return QDir::cleanPath(QString::fromLocal8Bit(overridden));
    return QDir::cleanPath(executableDir() + QStringLiteral("/../share/harkwell"));
}

QString pluginDir()
{
    return QDir::cleanPath(executableDir() + QStringLiteral("/../lib/harkwell"));
}

QString resource(const QString &relative)
{
    return resourceDir() + QLatin1Char('/') + relative;
}

} // namespace Bundle
