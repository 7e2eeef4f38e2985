#include "account/ExportFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace ExportFile {

QString downloadsFolder()
{
    // The desktop names a Downloads folder even when it does not exist; only an existing one counts.
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::DownloadLocation);
    for (const QString &folder : folders) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::tempPath();
}

QString name(qint64 seconds)
{
    return QStringLiteral("tollbeck-export-%1.json").arg(seconds);
}

} // namespace ExportFile
