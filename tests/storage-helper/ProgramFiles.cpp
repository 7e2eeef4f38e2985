#include "ProgramFiles.h"

#include "platform/ProgramSignature.h"

#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <unistd.h>

namespace ProgramFiles {

QString realHelper() { return QStringLiteral(HKW_REAL_HELPER); }
QString fakeHelper() { return QStringLiteral(HKW_FAKE_HELPER); }
QString buildSigningKey() { return QStringLiteral(HKW_SIGNING_KEY); }

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool copy(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to)
        && QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool unsign(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    const auto slot = ProgramSignature::findSlot(fd);
    bool done = false;
    if (slot) {
        const QByteArray zeros(qsizetype(slot->size - ProgramSignature::magicSize), '\0');
        done = ::pwrite(fd, zeros.constData(), std::size_t(zeros.size()), slot->offset + off_t(ProgramSignature::magicSize))
            == zeros.size();
    }
    ::close(fd);
    return done;
}

bool tamper(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    const auto slot = ProgramSignature::findSlot(fd);
    const off_t size = fd >= 0 ? ::lseek(fd, 0, SEEK_END) : 0;
    bool done = false;
    if (slot && size > 0) {
        // A byte of the text segment area, away from the header and the signature.
        off_t at = size / 2;
        if (at >= slot->offset && at < slot->offset + off_t(slot->size))
            at = slot->offset + off_t(slot->size) + 16;
        unsigned char byte = 0;
        done = ::pread(fd, &byte, 1, at) == 1;
        byte ^= 0x01;
        done = done && ::pwrite(fd, &byte, 1, at) == 1;
    }
    ::close(fd);
    return done;
}

bool sign(const QString &path, const QString &identifier, const QString &keyPath)
{
    std::string error;
    return ProgramSignature::sign(QFile::encodeName(path).toStdString(), identifier.toStdString(),
                                  QFile::encodeName(keyPath).toStdString(), error);
}

ProgramRun run(const QString &program, const QByteArray &input, int timeoutMs)
{
    ProgramRun result;
    QProcess process;
    process.setProgram(program);
    process.start();
    if (!process.waitForStarted(5000))
        return result;
    process.write(input);
    process.closeWriteChannel();
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = process.readAllStandardOutput();
    return result;
}

} // namespace ProgramFiles
