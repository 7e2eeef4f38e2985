#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// Which application a process is, in the identifiers the rest of the system (and the account server)
// knows: the desktop-entry id of the program, else the executable's name; then, for the programs the
// watchers name by their historical identifiers (browsers, this program), that identifier.
//
// Browsers installed the vendors' way run an executable that no desktop entry names: the entry starts a
// link to a wrapper script, which starts the real program beside it (Chrome's entry runs
// /usr/bin/google-chrome-stable, the process is /opt/google/chrome/chrome). A process is therefore found,
// in this order, by its executable's real path among the real paths of the entries' programs and of what
// their wrapper scripts start, by the program it was started as (argv[0]), by the vendors' known
// executables, and last by the executable's file name.
namespace AppIdentity {

// The identifier of the program running as `pid`; empty when the process cannot be looked at.
QString ofProcess(qint64 pid);

// The identifier that stands for a desktop-entry id ("chromium" -> "org.chromium.Chromium"); the id
// itself when it has no other name.
QString fromDesktopId(const QString &desktopId);
// The desktop-entry id for an identifier; the identifier itself when the table does not hold it.
QString desktopIdOf(const QString &identifier);

// The programs of one system: its desktop entries and the executables they start. Paths written in
// entries and scripts, and the vendors' known paths, are taken below `root` ("" for this computer).
class Programs
{
public:
    Programs(QString root, const QStringList &applicationFolders, QStringList pathFolders);
    // This computer's: the XDG applications folders and $PATH, read once.
    static const Programs &system();

    // The identifier of the process with this real executable path, started as `argv0`.
    QString identify(const QString &executable, const QString &argv0) const;
    QString ofProcess(qint64 pid) const;

private:
    QString resolve(const QString &program) const;
    void index(const QString &program, const QString &desktopId);

    QString m_root;
    QStringList m_pathFolders;
    QHash<QString, QString> m_byPath; // real path of a program an entry starts -> desktop id
    QHash<QString, QString> m_byName; // file name of the program an entry names -> desktop id
    QHash<QString, QString> m_vendors; // real path of a vendor's executable -> desktop id
};

} // namespace AppIdentity
