#include "readers/AppIdentity.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>

#include <array>
#include <optional>
#include <utility>

namespace {

// Identifiers stored by watchers and sent by the server, and the desktop entries that run those
// programs here (an identifier with two entries: the first is this system's own package).
constexpr std::array<std::pair<const char *, const char *>, 11> knownPrograms{{
    {"com.google.Chrome", "google-chrome"},
    {"com.google.Chrome.beta", "google-chrome-beta"},
    {"com.brave.Browser", "brave-browser"},
    {"com.brave.Browser.beta", "brave-browser-beta"},
    {"com.microsoft.edgemac", "microsoft-edge"},
    {"com.vivaldi.Vivaldi", "vivaldi-stable"},
    {"com.operasoftware.Opera", "opera"},
    {"org.chromium.Chromium", "chromium"},
    {"org.mozilla.firefox", "firefox-esr"},
    {"org.mozilla.firefox", "firefox"},
    {"app.harkwell.macos", "harkwell"},
}};

// Where the browsers' vendors put the executable that runs, and the desktop entry each package ships.
constexpr std::array<std::pair<const char *, const char *>, 12> vendorExecutables{{
    {"/opt/google/chrome/chrome", "google-chrome"},
    {"/opt/google/chrome-beta/chrome", "google-chrome-beta"},
    {"/opt/brave.com/brave/brave", "brave-browser"},
    {"/opt/brave.com/brave-beta/brave", "brave-browser-beta"},
    {"/opt/microsoft/msedge/msedge", "microsoft-edge"},
    {"/opt/vivaldi/vivaldi-bin", "vivaldi-stable"},
    {"/usr/lib/x86_64-linux-gnu/opera/opera", "opera"},
    {"/usr/lib/aarch64-linux-gnu/opera/opera", "opera"},
    {"/usr/lib/firefox/firefox", "firefox"},
    {"/opt/firefox/firefox", "firefox"},
    {"/usr/lib/firefox-esr/firefox-esr", "firefox-esr"},
    {"/usr/lib/chromium/chromium", "chromium"},
}};

// The programs a desktop entry starts: the first word of its Exec line (after an "env" and its
// assignments) and its TryExec.
QStringList programsOf(const QString &desktopFile)
{
    QFile file(desktopFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList programs;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
        } else if (inEntry && line.startsWith(QLatin1String("TryExec="))) {
            programs.append(line.mid(8).trimmed());
        } else if (inEntry && line.startsWith(QLatin1String("Exec="))) {
            QStringList words = line.mid(5).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (!words.isEmpty() && words.first() == QLatin1String("env"))
                words.removeFirst();
            while (!words.isEmpty() && words.first().contains(QLatin1Char('=')))
                words.removeFirst();
            if (!words.isEmpty())
                programs.append(words.first().remove(QLatin1Char('"')));
        }
    }
    programs.removeAll(QString());
    return programs;
}

// The programs beside it that a wrapper script starts as the vendors' wrappers do ("$HERE/chrome", HERE
// being the script's own folder); none when the file is no script. Other paths a script names (its
// interpreter, the tools it calls) are not the program it starts.
QStringList startedBeside(const QString &script)
{
    QFile file(script);
    if (!file.open(QIODevice::ReadOnly) || file.peek(2) != "#!")
        return {};
    const QString text = QString::fromUtf8(file.read(64 * 1024));
    const QString folder = QFileInfo(script).absolutePath();
    QStringList found;
    static const QRegularExpression here(QStringLiteral(R"(\$\{?HERE\}?/([\w.+-]+))"));
    for (auto it = here.globalMatch(text); it.hasNext();)
        found.append(folder + QLatin1Char('/') + it.next().captured(1));
    found.removeAll(script);
    found.removeDuplicates();
    return found;
}

// The real path of an executable file; empty when there is none.
QString realExecutable(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable() ? info.canonicalFilePath() : QString();
}

} // namespace

AppIdentity::Programs::Programs(QString root, const QStringList &applicationFolders, QStringList pathFolders)
    : m_root(std::move(root))
    , m_pathFolders(std::move(pathFolders))
{
    for (const QString &folder : applicationFolders) {
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList entries;
        while (it.hasNext())
            entries.append(it.next());
        entries.sort(); // the same answer on every run when two entries start one program
        for (const QString &path : std::as_const(entries)) {
            QString id = QDir(folder).relativeFilePath(path);
            id.chop(int(qstrlen(".desktop")));
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            for (const QString &program : programsOf(path))
                index(program, id); // the first folder wins, as in the XDG lookup
        }
    }
    for (const auto &[path, id] : vendorExecutables)
        if (const QString real = realExecutable(m_root + QLatin1String(path)); !real.isEmpty() && !m_vendors.contains(real))
            m_vendors.insert(real, QLatin1String(id));
}

QString AppIdentity::Programs::resolve(const QString &program) const
{
    if (program.startsWith(QLatin1Char('/')))
        return realExecutable(m_root + program);
    if (program.contains(QLatin1Char('/')))
        return {};
    for (const QString &folder : m_pathFolders)
        if (const QString real = realExecutable(folder + QLatin1Char('/') + program); !real.isEmpty())
            return real;
    return {};
}

void AppIdentity::Programs::index(const QString &program, const QString &desktopId)
{
    const QString name = QFileInfo(program).fileName();
    if (!name.isEmpty() && !m_byName.contains(name))
        m_byName.insert(name, desktopId);
    const QString real = resolve(program);
    if (real.isEmpty())
        return;
    if (!m_byPath.contains(real))
        m_byPath.insert(real, desktopId);
    for (const QString &started : startedBeside(real))
        if (const QString startedReal = realExecutable(started); !startedReal.isEmpty() && !m_byPath.contains(startedReal))
            m_byPath.insert(startedReal, desktopId);
}

const AppIdentity::Programs &AppIdentity::Programs::system()
{
    static const Programs programs(QString(), QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation),
                                   QString::fromLocal8Bit(qgetenv("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts));
    return programs;
}

QString AppIdentity::Programs::identify(const QString &executable, const QString &argv0) const
{
    const QString real = QFileInfo(executable).canonicalFilePath();
    if (const auto found = m_byPath.constFind(real); !real.isEmpty() && found != m_byPath.cend())
        return fromDesktopId(*found);
    // Started through a link or a wrapper that keeps the name it was called by.
    if (!argv0.isEmpty()) {
        QString started;
        if (argv0.contains(QLatin1Char('/'))) {
            started = realExecutable(argv0);
        } else {
            for (const QString &folder : m_pathFolders)
                if (started = realExecutable(folder + QLatin1Char('/') + argv0); !started.isEmpty())
                    break;
        }
        if (const auto found = m_byPath.constFind(started); !started.isEmpty() && found != m_byPath.cend())
            return fromDesktopId(*found);
    }
    if (const auto found = m_vendors.constFind(real); !real.isEmpty() && found != m_vendors.cend())
        return fromDesktopId(*found);
    const QString name = QFileInfo(executable).fileName();
    return fromDesktopId(m_byName.value(name, name));
}

QString AppIdentity::Programs::ofProcess(qint64 pid) const
{
    if (pid <= 0)
        return {};
    QString executable = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    if (executable.isEmpty())
        return {};
    // A browser that updated itself keeps running the program it started with.
    if (executable.endsWith(QLatin1String(" (deleted)")))
        executable.chop(int(qstrlen(" (deleted)")));
    QString argv0;
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!m_byPath.contains(executable) && cmdline.open(QIODevice::ReadOnly))
        argv0 = QString::fromLocal8Bit(cmdline.read(4096).split('\0').first());
    return identify(executable, argv0);
}

QString AppIdentity::ofProcess(qint64 pid)
{
    return Programs::system().ofProcess(pid);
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
