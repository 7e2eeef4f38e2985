#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// Starts a browser of a chosen family through its launcher entry. The user's own entry of a desktop id
// comes before the system's, so a launcher written for that user (one that adds a flag, say) is the one
// that starts it.
namespace BrowserLauncher {

// The desktop id of the default web browser as the mimeapps.list files name it (the https handler, else
// the http one); empty when none does. `configFolders` and `dataFolders` in order of precedence, the
// user's first: each config folder's mimeapps.list, then each data folder's applications/mimeapps.list.
QString defaultBrowser(const QStringList &configFolders, const QStringList &dataFolders);

// The browser to use: the default when it is one of `family`, else the first of `family` that is
// installed; none when no browser of the family is.
std::optional<QString> choose(const QString &defaultId, const QStringList &family,
                              const std::function<bool(const QString &)> &installed);

// The launcher entry of a desktop id: the first of `applicationFolders` holding it; empty when none does.
QString entryPath(const QString &id, const QStringList &applicationFolders);

// The program and its arguments that an entry's Exec value runs for one address: quoted arguments
// unquoted, %u %U %f %F become the address, the other field codes and flatpak's forwarding marks go.
// Empty when the value holds no program.
QStringList command(const QString &exec, const QUrl &url);

// The Exec value of an entry's [Desktop Entry] group; empty when it has none.
QString execOf(const QString &entryText);

// All of the above on this desktop: opens `url` in the default browser when it is of `family`, else
// in the first installed browser of `family`. False when none is installed or it could not start.
bool open(const QUrl &url, const QStringList &family);

} // namespace BrowserLauncher
