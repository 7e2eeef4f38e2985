#pragma once

#include <QByteArray>
#include <QString>

// Where the account's data export is saved and how it is written.
namespace ExportFile {

// The user's Downloads folder when it exists, else the temporary folder.
QString downloadsFolder();
// The file an export reply is written to, for the Unix time `seconds`.
QString name(qint64 seconds);
// Writes `bytes` atomically into `path` with mode 0600. Returns the error text, empty on success.
QString writePrivate(const QString &path, const QByteArray &bytes);

} // namespace ExportFile
