#include "DevServer.h"
#include "DevServerStateFile.h"
#include "SignInRoutes.h"
#include "StubServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

// hkw-devserver [--port N] [--memory]: the development account server on 127.0.0.1 (default port
// 4000). Its watchers, history and sessions are kept in $XDG_STATE_HOME/tollbeck-devserver/state.json
// unless --memory is given.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("hkw-devserver"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Development account server on 127.0.0.1. It keeps its state in $XDG_STATE_HOME/tollbeck-devserver/state.json "
        "(~/.local/state/… by default)."));
    parser.addHelpOption();
    QCommandLineOption portOption(QStringList{QStringLiteral("p"), QStringLiteral("port")},
                                  QStringLiteral("Port to listen on (default 4000)."), QStringLiteral("port"), QStringLiteral("4000"));
    QCommandLineOption memoryOption(QStringLiteral("memory"), QStringLiteral("Keep everything in memory: nothing is read or written."));
    parser.addOption(portOption);
    parser.addOption(memoryOption);
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    QTextStream err(stderr);
    if (!ok || port > 65535) {
        err << "hkw-devserver: invalid port\n";
        return 64;
    }
    StubServer server{quint16(port)};
    if (!server.isListening()) {
        err << "hkw-devserver: cannot listen on 127.0.0.1:" << port << "\n";
        return 69;
    }
    DevServer dev(&server);
    SignInRoutes signIn(&server);
    if (!parser.isSet(memoryOption)) {
        DevServerStateFile file(DevServerStateFile::defaultPath());
        const DevServerStateFile::Loaded loaded = file.load(dev, &signIn);
        err << "hkw-devserver: " << loaded.message << "\n";
        err.flush();
        if (loaded.outcome == DevServerStateFile::Outcome::failed)
            return 74;
        if (loaded.outcome != DevServerStateFile::Outcome::loaded) {
            const QString error = file.save(dev, &signIn);
            if (!error.isEmpty()) {
                err << "hkw-devserver: cannot write " << file.path() << ": " << error << "\n";
                return 73;
            }
        }
        file.keepSaving(dev, &signIn);
    }
    QObject::connect(&server, &StubServer::requestReceived, [&err](const StubRequest &request) {
        err << request.method << ' ' << request.path << '\n';
        err.flush();
    });
    err << "hkw-devserver: listening on " << server.url().toString() << "\n";
    err.flush();
    return app.exec();
}
