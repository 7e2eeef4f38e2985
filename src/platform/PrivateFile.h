#pragma once

#include <QByteArray>
#include <QString>

namespace PrivateFile {

// Writes `bytes` atomically into `path` with mode 0600, whatever the umask. Returns the error text, empty
// on success.
QString write(const QString &path, const QByteArray &bytes);

} // namespace PrivateFile
