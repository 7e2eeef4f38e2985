#include "DevServerStateFile.h"

#include "DevServer.h"
#include "SignInRoutes.h"

#include "platform/PrivateFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

constexpr int stateVersion = 1;

} // namespace

DevServerStateFile::DevServerStateFile(QString path)
    : m_path(std::move(path))
{
}

QString DevServerStateFile::defaultPath()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/tollbeck-devserver/state.json");
}

DevServerStateFile::Loaded DevServerStateFile::load(DevServer &dev, SignInRoutes *signIn)
{
    Loaded result;
    QFile file(m_path);
    if (!file.exists()) {
        result.message = QStringLiteral("no saved state yet; it will be kept in %1").arg(m_path);
        return result;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        result.outcome = Outcome::failed;
        result.message = QStringLiteral("cannot read %1: %2").arg(m_path, file.errorString());
        return result;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    QString problem;
    try {
        const Json document = json::parse(bytes);
        if (!document.is_object() || document.value("version", Json()) != stateVersion)
            throw DecodeError("version", "not a state this server wrote");
        // Each restore() keeps what stands when it throws; the server's part is put back when the
        // sign-in's part fails.
        const Json canned = dev.state();
        dev.restore(document.value("server", Json()));
        if (signIn) {
            try {
                signIn->restore(document.value("signIn", Json()));
            } catch (const DecodeError &) {
                dev.restore(canned);
                throw;
            }
        }
        result.outcome = Outcome::loaded;
        result.message = QStringLiteral("state read from %1").arg(m_path);
        return result;
    } catch (const DecodeError &error) {
        problem = QString::fromStdString(error.path().empty() ? error.reason() : error.path() + ": " + error.reason());
    }

    // Never written over: the file goes aside under a name of its own and the canned state stands.
    const QString aside = m_path + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (!QFile::rename(m_path, aside)) {
        result.outcome = Outcome::failed;
        result.message = QStringLiteral("%1 cannot be read (%2) and cannot be set aside; move it away and start again")
                             .arg(m_path, problem);
        return result;
    }
    result.outcome = Outcome::setAside;
    result.setAsidePath = aside;
    result.message = QStringLiteral("%1 could not be read (%2); it was moved to %3 and the server starts afresh")
                         .arg(m_path, problem, aside);
    return result;
}

QString DevServerStateFile::save(const DevServer &dev, const SignInRoutes *signIn) const
{
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot make %1").arg(folder);
    // The folder and the file hold the account's data: this user only, whatever the umask.
    if (::chmod(QFile::encodeName(folder).constData(), S_IRWXU) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));

    Json document{{"version", stateVersion}, {"server", dev.state()}};
    if (signIn)
        document["signIn"] = signIn->state();
    const QByteArray bytes = QByteArray::fromStdString(document.dump(2)) + '\n';
    return PrivateFile::write(m_path, bytes);
}

void DevServerStateFile::keepSaving(DevServer &dev, SignInRoutes *signIn)
{
    const DevServerStateFile file = *this;
    const auto write = [file, &dev, signIn] {
        const QString error = file.save(dev, signIn);
        if (!error.isEmpty())
            QTextStream(stderr) << "hkw-devserver: the state was not saved to " << file.path() << ": " << error << '\n';
    };
    QObject::connect(&dev, &DevServer::changed, &dev, write);
    if (signIn)
        QObject::connect(signIn, &SignInRoutes::changed, &dev, write);
}
