#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Direct access to the test session's Secret Service (gnome-keyring, default collection "login"),
// to arrange and inspect items the way another program of the user could.
namespace Keyring {

inline const QString helperService = QStringLiteral("app.harkwell.macos.storage");
inline const QString appService = QStringLiteral("app.harkwell.macos");
inline const QString itemAccount = QStringLiteral("protected-state-v1");

void clear(const QString &service, const QString &account);
bool store(const QString &service, const QString &account, const QByteArray &secret);
// How many items carry these two attributes (and perhaps more), locked or not.
int count(const QString &service, const QString &account);
// The item's secret, read through libsecret in this process; absent when there is none.
std::optional<QByteArray> lookup(const QString &service, const QString &account);
// What `secret-tool lookup` prints for the item; absent when it finds none.
std::optional<QByteArray> lookupWithSecretTool(const QString &service, const QString &account);

// Locks the default collection (no prompt is involved); unlock() opens it again with the session's
// keyring password.
bool lockDefault();
bool unlockDefault();
bool isDefaultLocked();

} // namespace Keyring
