#pragma once

#include "alerts/SoundAsset.h"
#include "api/SiteVisitRequest.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The offline sound library: the catalogue "catalog.json" and its sound files in the resource folder
// "SoundLibrary". The process-wide catalogue is loaded once, at first use, and never reloaded.
class SoundLibrary
{
public:
    // A catalogue read from one folder. A missing or unreadable file, text that is not a JSON array,
    // or one bad entry leave it empty. No folder: empty, and no file can be played.
    explicit SoundLibrary(std::optional<QString> directory);

    const QList<SoundAsset> &assets() const { return m_assets; }
    const std::optional<QString> &folder() const { return m_directory; }
    std::optional<SoundAsset> lookup(const QString &id) const;
    std::optional<QString> choose(const std::optional<QStringList> &ids) const;
    std::optional<QString> fileOf(const QString &id) const;

    // The process-wide catalogue, from the resource folder.
    static const SoundLibrary &shared();
    // Replaces the process-wide catalogue (tests); nullptr goes back to the resource folder's.
    static void setShared(std::shared_ptr<const SoundLibrary> library);

    // The catalogue in file order.
    static QList<SoundAsset> all() { return shared().assets(); }
    // The library folder, when there is one.
    static std::optional<QString> directory() { return shared().folder(); }
    // The first entry with this identifier.
    static std::optional<SoundAsset> find(const QString &id) { return shared().lookup(id); }
    // One of the identifiers the catalogue holds, chosen at random anew at each call.
    static std::optional<QString> pick(const std::optional<QStringList> &ids) { return shared().choose(ids); }
    // The file of an asset: only "hkw_" + id + ".mp3" inside the library folder.
    static std::optional<QString> url(const QString &id) { return shared().fileOf(id); }

    // The file name an asset must have.
    static QString expectedFileName(const QString &id) { return QStringLiteral("hkw_") + id + QStringLiteral(".mp3"); }

private:
    std::optional<QString> m_directory;
    QList<SoundAsset> m_assets;
};

// The request with its library sounds filled from its sound family when it names a family and no
// sounds (not even an empty list); unchanged when no catalogue sound is of that family.
SiteVisitRequest withSoundFamily(const SiteVisitRequest &request);
