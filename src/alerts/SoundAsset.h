#pragma once

#include "platform/Json.h"

#include <QString>
#include <QUrl>

// One sound of the offline sound library, as its catalogue describes it.
struct SoundAsset
{
    QString id;
    QString title;
    QString category;
    double duration = 0; // seconds
    QString file;        // "hkw_" + id + ".mp3" inside the library folder
    QString author;
    QUrl sourceUrl;
    QUrl licenseUrl;

    bool operator==(const SoundAsset &) const = default;

    // The user-facing name of the category in the interface language; an unknown category is its own name.
    QString categoryLabel() const;
    // The same for any category identifier.
    static QString categoryLabel(const QString &category);
};

// All eight keys are required; a source or licence that is not a valid address fails the decoding.
void fromJson(const Json &json, SoundAsset &asset);
Json toJson(const SoundAsset &asset);
