#include "platform/BrowserLauncher.h"

#include "platform/Log.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace BrowserLauncher {
namespace {

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The value of `key` in `group` of a desktop-entry style file; empty when absent.
QString valueIn(const QString &text, QLatin1String group, QLatin1String key)
{
    bool inGroup = false;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('['))) {
            inGroup = trimmed == QLatin1Char('[') + group + QLatin1Char(']');
            continue;
        }
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        if (inGroup && equals > 0 && trimmed.left(equals).trimmed() == key)
            return trimmed.mid(equals + 1).trimmed();
    }
    return {};
}

QStringList mimeappsFiles(const QStringList &configFolders, const QStringList &dataFolders)
{
    QStringList desktops;
    for (const QString &name : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        desktops.append(name.toLower());
    QStringList files;
    const auto add = [&](const QString &folder) {
        for (const QString &desktop : desktops)
            files.append(folder + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list"));
        files.append(folder + QStringLiteral("/mimeapps.list"));
    };
    for (const QString &folder : configFolders)
        add(folder);
    for (const QString &folder : dataFolders)
        add(folder + QStringLiteral("/applications"));
    return files;
}

} // namespace

QString defaultBrowser(const QStringList &configFolders, const QStringList &dataFolders)
{
    const QStringList files = mimeappsFiles(configFolders, dataFolders);
    for (const QLatin1String scheme : {QLatin1String("x-scheme-handler/https"), QLatin1String("x-scheme-handler/http")}) {
        for (const QString &file : files) {
            // The value is a list: the first entry is the one in use.
            const QString value = valueIn(readText(file), QLatin1String("Default Applications"), scheme);
            const QString first = value.section(QLatin1Char(';'), 0, 0).trimmed();
            if (!first.isEmpty())
                return first;
        }
    }
    return {};
}

std::optional<QString> choose(const QString &defaultId, const QStringList &family, const std::function<bool(const QString &)> &installed)
{
    if (!defaultId.isEmpty() && family.contains(defaultId) && installed(defaultId))
        return defaultId;
    for (const QString &id : family) {
        if (installed(id))
            return id;
    }
    return std::nullopt;
}

QString entryPath(const QString &id, const QStringList &applicationFolders)
{
    for (const QString &folder : applicationFolders) {
        const QString path = folder + QLatin1Char('/') + id;
        if (QFile::exists(path))
            return path;
    }
    return {};
}

QString execOf(const QString &entryText)
{
    return valueIn(entryText, QLatin1String("Desktop Entry"), QLatin1String("Exec"));
}

QStringList command(const QString &exec, const QUrl &url)
{
    // Split as the desktop entry format quotes: double quotes, inside them a backslash escapes the next
    // character.
    QStringList words;
    QString word;
    bool quoted = false;
    bool inWord = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size())
                word += exec.at(++i);
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                word += c;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                words.append(std::exchange(word, QString()));
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.append(word);

    QStringList out;
    const QString address = url.toString(QUrl::FullyEncoded);
    for (const QString &w : std::as_const(words)) {
        if (w == QLatin1String("%u") || w == QLatin1String("%U") || w == QLatin1String("%f") || w == QLatin1String("%F")) {
            out.append(address);
            continue;
        }
        if (w.startsWith(QLatin1String("@@")) || (w.size() == 2 && w.startsWith(QLatin1Char('%'))))
            continue;
        out.append(QString(w).replace(QStringLiteral("%%"), QStringLiteral("%")));
    }
    // An entry that takes no address gets it at the end.
    if (!out.isEmpty() && !out.contains(address))
        out.append(address);
    return out;
}

bool open(const QUrl &url, const QStringList &family)
{
    QStringList folders{QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)};
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        if (!folders.contains(folder))
            folders.append(folder);
    QStringList applications;
    for (const QString &folder : std::as_const(folders))
        applications.append(folder + QStringLiteral("/applications"));
    QStringList configs{QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)};
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        if (!configs.contains(folder))
            configs.append(folder);

    const std::optional<QString> id = choose(defaultBrowser(configs, folders), family,
                                             [&applications](const QString &entry) { return !entryPath(entry, applications).isEmpty(); });
    if (!id)
        return false;
    const QStringList run = command(execOf(readText(entryPath(*id, applications))), url);
    if (run.isEmpty())
        return false;
    const bool started = QProcess::startDetached(run.first(), run.mid(1));
    if (!started)
        HKW_WARN("app") << "could not start the browser of" << *id;
    return started;
}

} // namespace BrowserLauncher
