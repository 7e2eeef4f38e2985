#pragma once

#include <QByteArray>
#include <QString>

// Where the account's data export is saved (written with PrivateFile::write).
namespace ExportFile {

// The user's Downloads folder when it exists, else the temporary folder.
QString downloadsFolder();
// The file an export reply is written to, for the Unix time `seconds`.
QString name(qint64 seconds);

} // namespace ExportFile
