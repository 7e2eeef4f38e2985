#include "DevServer.h"
#include "SignInRoutes.h"
#include "StubServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

// hkw-devserver [--port N]: the development account server on 127.0.0.1 (default port 4000).
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("hkw-devserver"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Development account server on 127.0.0.1, in memory."));
    parser.addHelpOption();
    QCommandLineOption portOption(QStringList{QStringLiteral("p"), QStringLiteral("port")},
                                  QStringLiteral("Port to listen on (default 4000)."), QStringLiteral("port"), QStringLiteral("4000"));
    parser.addOption(portOption);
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
    QObject::connect(&server, &StubServer::requestReceived, [&err](const StubRequest &request) {
        err << request.method << ' ' << request.path << '\n';
        err.flush();
    });
    err << "hkw-devserver: listening on " << server.url().toString() << "\n";
    err.flush();
    return app.exec();
}
