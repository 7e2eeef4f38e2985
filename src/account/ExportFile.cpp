#include "account/ExportFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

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

QString writePrivate(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // The account's data is for this user only, whatever the umask.
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        file.cancelWriting();
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

} // namespace ExportFile
