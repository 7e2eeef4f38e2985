#include "DevServerStateFile.h"

#include "DevServer.h"
#include "SignInRoutes.h"

#include "platform/PrivateFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QUuid>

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
    m_logFollows = false;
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

    // Each restore() and apply() keeps what stands when it throws; whatever was taken is put back when a
    // later part fails.
    const Json canned = dev.state();
    const Json cannedSignIn = signIn ? signIn->state() : Json();
    int changes = 0;
    try {
        const Json document = json::parse(bytes);
        if (!document.is_object() || document.value("version", Json()) != stateVersion)
            throw DecodeError("version", "not a state this server wrote");
        try {
            dev.restore(document.value("server", Json()));
            if (signIn)
                signIn->restore(document.value("signIn", Json()));
            const Json generation = document.value("generation", Json());
            changes = generation.is_string() ? replayLog(generation.get<std::string>(), dev, signIn) : -1;
        } catch (const DecodeError &) {
            dev.restore(canned);
            if (signIn)
                signIn->restore(cannedSignIn);
            throw;
        }
    } catch (const DecodeError &error) {
        return setAside(QString::fromStdString(error.path().empty() ? error.reason() : error.path() + ": " + error.reason()));
    }
    m_logFollows = changes >= 0;
    result.outcome = Outcome::loaded;
    result.message = changes > 0 ? QStringLiteral("state read from %1 and the %2 changes in its log").arg(m_path).arg(changes)
                                 : QStringLiteral("state read from %1").arg(m_path);
    return result;
}

int DevServerStateFile::replayLog(const std::string &generation, DevServer &dev, SignInRoutes *signIn) const
{
    QFile log(logPath());
    if (!log.exists())
        return -1;
    if (!log.open(QIODevice::ReadOnly))
        throw DecodeError("log", log.errorString().toStdString());
    const QByteArray bytes = log.readAll();
    const QList<QByteArray> lines = bytes.split('\n');
    // The first line names the document the log follows; a log of another one is left from an older
    // run whose document was written again after it, and holds nothing the document lacks.
    Json head;
    try {
        head = json::parse(lines.value(0));
    } catch (const DecodeError &) {
        return -1;
    }
    if (!head.is_object() || head.value("generation", Json()) != generation)
        return -1;
    int changes = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        // A last line without its end was being written when the server stopped: that change never
        // happened.
        const bool last = i == lines.size() - 1;
        Json record;
        try {
            record = json::parse(lines[i]);
        } catch (const DecodeError &error) {
            if (last)
                break;
            throw DecodeError("log line " + std::to_string(i + 1), error.reason());
        }
        try {
            if (record.is_object() && record.contains("server"))
                dev.apply(record["server"]);
            else if (record.is_object() && record.contains("signIn")) {
                if (signIn)
                    signIn->restore(record["signIn"]);
            } else
                throw DecodeError("", "not a change");
        } catch (const DecodeError &error) {
            throw DecodeError("log line " + std::to_string(i + 1) + (error.path().empty() ? "" : ": " + error.path()), error.reason());
        }
        ++changes;
    }
    return changes;
}

DevServerStateFile::Loaded DevServerStateFile::setAside(const QString &problem) const
{
    // Never written over: the file and its log go aside under names of their own and the canned state stands.
    Loaded result;
    const QString aside = m_path + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (!QFile::rename(m_path, aside) || (QFile::exists(logPath()) && !QFile::rename(logPath(), aside + QStringLiteral(".log")))) {
        result.outcome = Outcome::failed;
        result.message = QStringLiteral("%1 cannot be read (%2) and cannot be set aside; move it and %3 away and start again")
                             .arg(m_path, problem, logPath());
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
    // The folder and the files hold the account's data: this user only, whatever the umask.
    if (::chmod(QFile::encodeName(folder).constData(), S_IRWXU) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));

    const std::string generation = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    Json document{{"version", stateVersion}, {"generation", generation}, {"server", dev.state()}};
    if (signIn)
        document["signIn"] = signIn->state();
    const QByteArray bytes = QByteArray::fromStdString(document.dump(2)) + '\n';
    if (QString error = PrivateFile::write(m_path, bytes); !error.isEmpty())
        return error;
    // Should the server stop between the two writes, the old log names the old document and is skipped.
    return PrivateFile::write(logPath(), json::dump(Json{{"generation", generation}}) + '\n');
}

QString DevServerStateFile::append(const QByteArray &lines) const
{
    QFile log(logPath());
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append))
        return log.errorString();
    if (log.write(lines) != lines.size())
        return log.errorString();
    log.close();
    return log.error() == QFileDevice::NoError ? QString() : log.errorString();
}

void DevServerStateFile::keepSaving(DevServer &dev, SignInRoutes *signIn)
{
    const DevServerStateFile file = *this;
    const auto report = [file](const QString &error) {
        if (!error.isEmpty())
            QTextStream(stderr) << "hkw-devserver: the state was not saved to " << file.path() << ": " << error << '\n';
    };
    // Appends the records, or writes everything again when the log has grown past the document (or
    // does not follow it).
    const auto keep = [file, report, &dev, signIn](const QByteArray &lines) {
        const qint64 logSize = QFileInfo(file.logPath()).size();
        const qint64 documentSize = QFileInfo(file.path()).size();
        if (logSize + lines.size() > std::max(smallestFold, documentSize))
            report(file.save(dev, signIn));
        else
            report(file.append(lines));
    };
    dev.keepJournal(true);
    if (!m_logFollows)
        report(save(dev, signIn));
    QObject::connect(&dev, &DevServer::changed, &dev, [&dev, keep] {
        QByteArray lines;
        for (const Json &change : dev.takeJournal())
            lines += json::dump(Json{{"server", change}}) + '\n';
        if (!lines.isEmpty())
            keep(lines);
    });
    if (signIn)
        QObject::connect(signIn, &SignInRoutes::changed, &dev, [signIn, keep] { keep(json::dump(Json{{"signIn", signIn->state()}}) + '\n'); });
}
