#include "platform/Bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace Bundle {

QString resourceDir()
{
    const QByteArray overridden = qgetenv("HKW_RESOURCE_DIR");
    if (!overridden.isEmpty())
        return QDir::cleanPath(QString::fromLocal8Bit(overridden));
    QString exeDir = QCoreApplication::applicationDirPath();
    if (exeDir.isEmpty())
        exeDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    return QDir::cleanPath(exeDir + QStringLiteral("/../share/harkwell"));
}

QString resource(const QString &relative)
{
    return resourceDir() + QLatin1Char('/') + relative;
}

} // namespace Bundle
