#pragma once

// build/bin/hkw-devserver as scripts/run starts it (without --memory), on a port of its own and with its
// state in the given $XDG_STATE_HOME; what it prints is kept.

#include "Coro.h"

#include <QByteArray>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QUrl>

class DevServerProgram
{
public:
    explicit DevServerProgram(QString stateHome)
        : m_stateHome(std::move(stateHome))
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        m_port = probe.serverPort();
    }
    ~DevServerProgram() { stop(); }

    bool start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_STATE_HOME"), m_stateHome);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral(HKW_DEVSERVER_PATH), {QStringLiteral("--port"), QString::number(m_port)});
        // What an earlier run printed stays; this run is listening once it says so after it.
        const qsizetype from = m_output.size();
        if (!m_process.waitForStarted(5000))
            return false;
        return spinUntil([&] {
            m_output += m_process.readAll();
            return m_output.indexOf("listening on", from) >= 0;
        }, 10000);
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
        m_output += m_process.readAll();
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }
    QByteArray output()
    {
        m_output += m_process.readAll();
        return m_output;
    }

private:
    QString m_stateHome;
    quint16 m_port = 0;
    QProcess m_process;
    QByteArray m_output;
};
