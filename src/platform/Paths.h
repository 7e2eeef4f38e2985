#pragma once

#include <QString>

// Where the program keeps its files.
namespace Paths {

// $XDG_CONFIG_HOME/Pealmark (default ~/.config/Pealmark), created with mode 0700.
QString configDir();

// $XDG_DATA_HOME/Pealmark (default ~/.local/share/Pealmark), created with mode 0700.
QString dataDir();

// A folder below the data folder ("Storage", "Diagnostics"), created with mode 0700.
QString dataSubdir(const QString &name);

// $XDG_RUNTIME_DIR/Pealmark, created with mode 0700: kept in memory, the user's alone, and gone at the
// end of the user's last session or at power-off. Empty when $XDG_RUNTIME_DIR is not set, or is not a
// folder of this user's that only they can enter.
QString runtimeDir();

// Creates the folder and every missing parent, each new one with mode 0700, and makes the folder
// itself 0700. Returns false when it cannot.
bool ensurePrivateDir(const QString &path);

} // namespace Paths
