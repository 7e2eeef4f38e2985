#pragma once

#include "platform/Accessibility.h"
#include "platform/Json.h"
#include "readers/Url.h"

#include <QRectF>
#include <QString>

#include <optional>

// One browser tab reached by browser scripting rather than accessibility: the browser's identifier,
// its window and the tab within it.
struct ScriptTab
{
    QString bundleIdentifier;
    int window = 0;
    int tab = 0;

    bool operator==(const ScriptTab &) const = default;
};

// One page or window open in another application (or a kept page, or a notification pseudo-page).
// Two pages are equal only when every field is, so a page whose element the application replaced is a
// different page.
struct OpenPage
{
    Url url;
    QString app;
    QString bundleIdentifier;
    std::optional<QString> instanceID;
    std::optional<QString> captured;
    std::optional<ScriptTab> scriptTab;
    std::optional<AxElement> element;
    std::optional<AxElement> window;

    bool operator==(const OpenPage &) const = default;

    // A window of this program itself (kept pages are not).
    bool isPealmark() const;
    bool isKept() const;
    bool isAppWindow() const { return url.scheme() == QLatin1String("app"); }
    bool isNotifications() const { return url.scheme() == QLatin1String("notifications"); }
};

inline const QString keptPagesIdentifier = QStringLiteral("app.harkwell.macos.kept");
inline const QString programIdentifier = QStringLiteral("app.harkwell.macos");

// The outcome of reading one page's text.
struct Reading
{
    enum class Kind { text, permissionRequired, pageUnavailable, contentUnavailable };
    Kind kind = Kind::contentUnavailable;
    QString text; // lines joined with "\n"; only for Kind::text

    static Reading ofText(QString text) { return {Kind::text, std::move(text)}; }
    static Reading permissionRequired() { return {Kind::permissionRequired, {}}; }
    static Reading pageUnavailable() { return {Kind::pageUnavailable, {}}; }
    static Reading contentUnavailable() { return {Kind::contentUnavailable, {}}; }
};

// What a page shows on screen; travels as its raw value.
enum class VisualKind { video, gif, photo, text };

template<>
struct EnumTable<VisualKind>
{
    static constexpr std::array<std::pair<VisualKind, std::string_view>, 4> entries{{
        {VisualKind::video, "video"},
        {VisualKind::gif, "gif"},
        {VisualKind::photo, "photo"},
        {VisualKind::text, "text"},
    }};
};

// An image or video element of a page: the part of it inside the requested region (absent for an image
// listed although it is not on screen), its kind and its address.
struct Media
{
    std::optional<QRectF> frame;
    VisualKind kind = VisualKind::photo;
    std::optional<Url> url;

    bool operator==(const Media &) const = default;
};
