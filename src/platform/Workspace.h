#pragma once

#include <QStringList>
#include <QUrl>
#include <functional>

// Opens addresses in the user's browser.
namespace Workspace {

enum class Origin {
    Program, // built by the program itself from its own configuration
    Outside, // came from a server reply or a web page
};

// An address from outside may only be opened when it is https. The result tells whether it was handed
// to the desktop.
bool open(const QUrl &url, Origin origin);

// The same in a browser of `family` (desktop ids): the default browser when it is one of them, else the
// first of them installed, started through its launcher (BrowserLauncher); the desktop's opener when
// none is installed.
bool openIn(const QUrl &url, Origin origin, const QStringList &family);

// Whether open() would accept the address.
bool mayOpen(const QUrl &url, Origin origin);

// Replaces the desktop opener (tests play the browser with it); nullptr restores the desktop's.
using Opener = std::function<bool(const QUrl &)>;
void setOpener(Opener opener);

} // namespace Workspace
