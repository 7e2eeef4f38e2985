#pragma once

#include <QByteArray>
#include <QString>

// Test programs and altered copies of signed programs.
namespace ProgramFiles {

QString realHelper();      // the signed storage helper as built
QString fakeHelper();      // the signed stand-in (see FakeStorageHelper.cpp)
QString buildSigningKey(); // the build directory's signing key

// A file's bytes; empty when it cannot be read.
QByteArray contents(const QString &path);
// Copies an executable (mode 0700).
bool copy(const QString &from, const QString &to);
// Zeroes the signature payload: an unsigned program.
bool unsign(const QString &path);
// Changes one byte outside the signature: a tampered program whose signature no longer verifies.
bool tamper(const QString &path);
// Signs in place with `identifier` under the key at `keyPath` (made when missing).
bool sign(const QString &path, const QString &identifier, const QString &keyPath);

struct ProgramRun
{
    int exitCode = -1;
    bool finished = false;
    QByteArray output;
};
// Runs a program with this test as its parent, hands it `input` and closes its input.
ProgramRun run(const QString &program, const QByteArray &input, int timeoutMs = 30000);

} // namespace ProgramFiles
