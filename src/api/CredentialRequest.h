#pragma once

#include "platform/Json.h"

#include <QString>
#include <QStringList>
#include <optional>

// A key the interpreter asks the user to supply; it is saved in the account under `name` and may only be
// sent to `allowedOrigin`.
struct CredentialRequest
{
    QString service;
    QString name;
    QString allowedOrigin;
    QString whereToFind;                     // JSON "where"
    std::optional<QString> label;
    std::optional<QString> documentationUrl; // the address as written; a text that is no address fails decoding
    std::optional<QStringList> permissions;

    bool operator==(const CredentialRequest &) const = default;

    // Whether the application can ask for and save this key: an upper-case name of 2 to 64 characters, an
    // https origin without path, query or user, an https documentation address without query or user, and
    // a service.
    bool isSupported() const;

    // The key value in what the user typed or pasted: the whole text, or what follows "NAME=" (unquoted);
    // absent when empty, longer than 4096 UTF-8 bytes, or spread over several lines.
    std::optional<QString> value(const QString &text) const;
};

void fromJson(const Json &json, CredentialRequest &request);
