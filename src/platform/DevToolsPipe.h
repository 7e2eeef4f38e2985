#pragma once

#include "platform/DevToolsTransport.h"

class QSocketNotifier;

// The DevTools transport of a browser started with --remote-debugging-pipe: messages ended by a NUL
// byte, written to one pipe and read from another. No port is opened. Takes ownership of both ends.
class DevToolsPipe final : public DevToolsTransport
{
    Q_OBJECT
public:
    DevToolsPipe(int readFd, int writeFd, QObject *parent = nullptr);
    ~DevToolsPipe() override;

    void send(const QByteArray &message) override;
    bool isOpen() const override { return m_readFd >= 0; }
    void close() override;

private:
    void readReady();
    void writeReady();
    void shut();

    int m_readFd;
    int m_writeFd;
    QSocketNotifier *m_reader = nullptr;
    QSocketNotifier *m_writer = nullptr;
    QByteArray m_in;
    QByteArray m_out;
};
