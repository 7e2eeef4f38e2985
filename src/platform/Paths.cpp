#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace Paths {
namespace {

QString xdg(const char *var, const QString &fallbackBelowHome)
{
    const QByteArray value = qgetenv(var);
    if (!value.isEmpty() && value.startsWith('/'))
        return QString::fromLocal8Bit(value);
    return QDir::homePath() + QLatin1Char('/') + fallbackBelowHome;
}

} // namespace

bool ensurePrivateDir(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    QFileInfo info(clean);
    if (info.exists() && !info.isDir())
        return false;
    if (!info.exists()) {
        const QString parent = info.absolutePath();
        if (parent != clean && !QFileInfo::exists(parent) && !ensurePrivateDir(parent))
            return false;
        if (::mkdir(QFile::encodeName(clean).constData(), 0700) != 0 && !QFileInfo(clean).isDir())
            return false;
    }
    return ::chmod(QFile::encodeName(clean).constData(), 0700) == 0;
}

QString configDir()
{
    const QString dir = xdg("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/Pealmark");
    ensurePrivateDir(dir);
    return dir;
}

QString dataDir()
{
    const QString dir = xdg("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/Pealmark");
    ensurePrivateDir(dir);
    return dir;
}

QString dataSubdir(const QString &name)
{
    const QString dir = dataDir() + QLatin1Char('/') + name;
    ensurePrivateDir(dir);
    return dir;
}

QString runtimeDir()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (!runtime.startsWith('/') || ::stat(runtime.constData(), &info) != 0 || !S_ISDIR(info.st_mode)
        || info.st_uid != ::geteuid() || (info.st_mode & 0077) != 0)
        return {};
    const QString dir = QString::fromLocal8Bit(runtime) + QStringLiteral("/Pealmark");
    if (!ensurePrivateDir(dir))
        return {};
    return dir;
}

} // namespace Paths
