#pragma once

#include <QString>
#include <optional>

// The parts of an address exactly as they are written. Checks that are stated on the text of an address
// (the scheme "https" and not "HTTPS", a host compared letter for letter, the path with its escapes) are
// made on these parts: QUrl would lower-case the scheme and host and tidy the path first.
struct UrlText
{
    QString scheme;                  // empty for a reference without a scheme
    std::optional<QString> user;
    std::optional<QString> password;
    std::optional<QString> host;     // absent without an authority or with an empty one; IPv6 without brackets
    std::optional<QString> port;     // the digits; absent when not written or written empty
    QString path;                    // as written, escapes kept
    std::optional<QString> query;    // present (possibly empty) when the text has a "?"
    std::optional<QString> fragment; // present (possibly empty) when the text has a "#"

    // Splits an address. Absent for text that is not an address: empty text, characters that an address
    // cannot hold (spaces, quotes, non-ASCII), a broken escape, a port that is not digits.
    static std::optional<UrlText> parse(const QString &text);

    // The path with its escapes decoded.
    QString decodedPath() const;
    // The port as a number; absent when not written.
    std::optional<int> portNumber() const;
};

// True for the 36-character text of a UUID: hexadecimal groups 8-4-4-4-12, either letter case.
bool isUuidText(const QString &text);
