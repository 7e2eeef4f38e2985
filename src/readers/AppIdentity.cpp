#include "readers/AppIdentity.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include <array>
#include <optional>
#include <utility>

namespace {

// Identifiers stored by watchers and sent by the server, and the desktop entries that run those
// programs here.
constexpr std::array<std::pair<const char *, const char *>, 9> knownPrograms{{
    {"com.google.Chrome", "google-chrome"},
    {"com.google.Chrome.beta", "google-chrome-beta"},
    {"com.brave.Browser", "brave-browser"},
    {"com.brave.Browser.beta", "brave-browser-beta"},
    {"com.microsoft.edgemac", "microsoft-edge"},
    {"com.vivaldi.Vivaldi", "vivaldi-stable"},
    {"org.chromium.Chromium", "chromium"},
    {"org.mozilla.firefox", "firefox-esr"},
    {"app.harkwell.macos", "harkwell"},
}};

// The program a desktop entry starts: the first word of its TryExec or Exec line.
QString programOf(const QString &desktopFile)
{
    QFile file(desktopFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QString exec;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(QLatin1String("Exec=")) && exec.isEmpty())
            exec = line.mid(5);
        else if (inEntry && line.startsWith(QLatin1String("TryExec=")))
            return line.mid(8).trimmed();
    }
    return exec.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty).remove(QLatin1Char('"'));
}

// Program base name -> desktop id, read once from the XDG data folders.
QHash<QString, QString> desktopIdsByProgram()
{
    QHash<QString, QString> ids;
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    for (const QString &folder : folders) {
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString program = QFileInfo(programOf(path)).fileName();
            if (program.isEmpty())
                continue;
            QString id = QDir(folder).relativeFilePath(path);
            id.chop(int(qstrlen(".desktop")));
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (!ids.contains(program)) // the first folder wins, as in the XDG lookup
                ids.insert(program, id);
        }
    }
    return ids;
}

} // namespace

QString AppIdentity::ofProcess(qint64 pid)
{
    if (pid <= 0)
        return {};
    const QString executable = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    if (executable.isEmpty())
        return {};
    static QMutex mutex;
    static std::optional<QHash<QString, QString>> ids;
    QMutexLocker locker(&mutex);
    if (!ids)
        ids = desktopIdsByProgram();
    const QString name = QFileInfo(executable).fileName();
    return fromDesktopId(ids->value(name, name));
}

QString AppIdentity::fromDesktopId(const QString &desktopId)
{
    for (const auto &[identifier, id] : knownPrograms)
        if (desktopId == QLatin1String(id))
            return QString::fromLatin1(identifier);
    return desktopId;
}

QString AppIdentity::desktopIdOf(const QString &identifier)
{
    for (const auto &[known, id] : knownPrograms)
        if (identifier == QLatin1String(known))
            return QString::fromLatin1(id);
    return identifier;
}
