#pragma once

// Starts a program as the user's desktop does: its launcher entry is found by desktop id in
// $XDG_DATA_HOME/applications, then in each folder of $XDG_DATA_DIRS, and its Exec line is split and its
// field codes expanded as the desktop entry rules say. Nothing is added to the command, except that a
// browser refuses to run as root without --no-sandbox, which the test session's root user gets.

#include "platform/BrowserLauncher.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <csignal>
#include <stdexcept>
#include <unistd.h>

class DesktopLauncher
{
public:
    explicit DesktopLauncher(const QString &desktopId)
    {
        QStringList folders{QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications")};
        const QString dirs = qEnvironmentVariable("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
        for (const QString &folder : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
            folders.append(folder + QStringLiteral("/applications"));
        m_entry = BrowserLauncher::entryPath(desktopId, folders);
        if (m_entry.isEmpty())
            throw std::runtime_error("no launcher entry " + desktopId.toStdString());
        QFile file(m_entry);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("the launcher entry cannot be read");
        m_exec = BrowserLauncher::execOf(QString::fromUtf8(file.readAll()));
    }
    ~DesktopLauncher() { quit(); }

    // The entry the desktop would use, and its Exec line.
    QString entry() const { return m_entry; }
    QString exec() const { return m_exec; }

    // The command of the Exec line for `url`, split into words.
    QStringList command(const QString &url) const { return BrowserLauncher::command(m_exec, QUrl(url)); }

    void launch(const QString &url)
    {
        QStringList words = command(url);
        if (words.isEmpty())
            throw std::runtime_error("the Exec line is empty");
        const QString program = words.takeFirst();
        if (::geteuid() == 0)
            words.prepend(QStringLiteral("--no-sandbox"));
        m_process.setProgram(program);
        m_process.setArguments(words);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start();
        if (!m_process.waitForStarted(10000))
            throw std::runtime_error("the program did not start");
    }

    // Runs the command again for `url`, with `extra` words after the program, as a second invocation that
    // hands the address to the running program and ends.
    void handOver(const QString &url, const QStringList &extra = {})
    {
        QStringList words = command(url);
        const QString program = words.takeFirst();
        words = extra + words;
        if (::geteuid() == 0)
            words.prepend(QStringLiteral("--no-sandbox"));
        QProcess second;
        second.setStandardOutputFile(QProcess::nullDevice());
        second.setStandardErrorFile(QProcess::nullDevice());
        second.start(program, words);
        if (!second.waitForFinished(20000)) {
            second.kill();
            second.waitForFinished(5000);
            throw std::runtime_error("the running program did not take the address");
        }
    }

    qint64 pid() const { return m_process.processId(); }

    // Quits the program as closing its last window would, then for good.
    void quit()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(15000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    QString m_entry;
    QString m_exec;
    QProcess m_process;
};
