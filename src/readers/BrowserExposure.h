#pragma once

#include <QStringList>

// Whether the browsers on screen show their pages to the accessibility interface. A browser may keep its
// pages to itself: it is not on the accessibility bus at all (started while the session's accessibility
// was off), or it is there with windows whose content comes back empty (a Chromium-family browser started
// without its page accessibility). Either way nothing of its pages can be read until it is restarted.
namespace BrowserExposure {

// The browsers with a window on screen, started at least a few seconds ago, that show no page (the browser
// this program drives for its kept pages aside): their names as the user knows them ("Chromium", "Firefox"), in the order of their windows.
// Blocking (the window list and a few accessibility messages): off the main thread.
QStringList hiddenBrowsers();

// The name of a browser by its identifier ("org.chromium.Chromium" -> "Chromium"); empty for a program
// that is not a browser.
QString browserName(const QString &identifier);

} // namespace BrowserExposure
