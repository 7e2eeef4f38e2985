#pragma once

// Starts a program as the user's desktop does: its launcher entry is found by desktop id in
// $XDG_DATA_HOME/applications, then in each folder of $XDG_DATA_DIRS, and its Exec line is split and its
// field codes expanded as the desktop entry rules say. Nothing is added to the command, except that a
// browser refuses to run as root without --no-sandbox, which the test session's root user gets.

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
        QStringList folders{QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)};
        const QString dirs = qEnvironmentVariable("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
        folders += dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts);
        for (const QString &folder : folders) {
            const QString path = folder + QStringLiteral("/applications/") + desktopId;
            if (QFile::exists(path)) {
                m_entry = path;
                break;
            }
        }
        if (m_entry.isEmpty())
            throw std::runtime_error("no launcher entry " + desktopId.toStdString());
        QFile file(m_entry);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("the launcher entry cannot be read");
        bool main = false;
        for (const QByteArray &raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith(QLatin1Char('[')))
                main = line == QLatin1String("[Desktop Entry]");
            else if (main && line.startsWith(QLatin1String("Exec=")) && m_exec.isEmpty())
                m_exec = line.mid(5);
        }
    }
    ~DesktopLauncher() { quit(); }

    // The entry the desktop would use, and its Exec line.
    QString entry() const { return m_entry; }
    QString exec() const { return m_exec; }

    // The command of the Exec line for `url`, split into words.
    QStringList command(const QString &url) const
    {
        QStringList words;
        QString word;
        bool quoted = false;
        bool inWord = false;
        for (qsizetype i = 0; i < m_exec.size(); ++i) {
            const QChar c = m_exec.at(i);
            if (quoted && c == QLatin1Char('\\') && i + 1 < m_exec.size()) {
                word += m_exec.at(++i);
            } else if (c == QLatin1Char('"')) {
                quoted = !quoted;
                inWord = true;
            } else if (!quoted && c.isSpace()) {
                if (inWord)
                    words.append(word);
                word.clear();
                inWord = false;
            } else {
                word += c;
                inWord = true;
            }
        }
        if (inWord)
            words.append(word);
        QStringList expanded;
        for (const QString &w : std::as_const(words)) {
            if (w == QLatin1String("%u") || w == QLatin1String("%U"))
                expanded.append(url);
            else if (w.size() == 2 && w.startsWith(QLatin1Char('%')) && w != QLatin1String("%%"))
                continue; // the other field codes stand for nothing here
            else
                expanded.append(QString(w).replace(QStringLiteral("%%"), QStringLiteral("%")));
        }
        return expanded;
    }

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
