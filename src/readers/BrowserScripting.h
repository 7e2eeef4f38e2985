#pragma once

#include "readers/NativePageObserver.h"

#include <QHash>
#include <QString>
#include <QUrl>

#include <optional>

// Reads the tabs of browsers that the user started with a remote-debugging port, over the DevTools
// protocol on the loopback: the active tab of every window, the text of one tab, and a reload of a tab
// while the screen is locked. Starting the browser with the port is the user's consent; a browser
// without one is left to the accessibility reader. Only fixed expressions are ever evaluated in a
// page. Every operation blocks its (worker) thread for at most 5 s.
class BrowserScripting
{
public:
    // The script dialect of a supported browser. Safari does not run on this computer; its identifier
    // stays in the table so that pages naming it are recognised, but it never has an endpoint.
    enum class Kind { chromium, safari };

    // Supported browsers by identifier; lookups are exact.
    static const QHash<QString, Kind> &browsers();

    static bool screenLocked();
    static bool permitted(const QString &bundleIdentifier, bool ask);

    // The active tab of every window of `app`; nothing when it is not a supported browser, has no
    // DevTools port, or did not answer.
    static std::optional<QList<OpenPage>> pages(const VisibleApp &app);
    // Turns a listing (records of window, U+001F, tab, U+001F, address, each ended by U+001E) into pages.
    static QList<OpenPage> parse(const QString &output, const QString &bundleIdentifier, const QString &app);
    static Reading read(const OpenPage &page);
    // Reloads the tab while the screen is locked, unless the focus is in a field the user can type into.
    static void reload(const OpenPage &page);

    // The browser's DevTools address, from the DevToolsActivePort file of the profile folder that the
    // process runs with (its --user-data-dir, else the browser's default folder); loopback only.
    static std::optional<QUrl> endpoint(qint64 pid, const QString &bundleIdentifier);
    // The address a DevToolsActivePort file names; nothing for anything malformed.
    static std::optional<QUrl> endpointFromPortFile(const QByteArray &contents);
};
