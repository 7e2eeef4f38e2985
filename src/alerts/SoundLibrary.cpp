#include "alerts/SoundLibrary.h"

#include "platform/Bundle.h"

#include <QFile>
#include <QMutex>
#include <QRandomGenerator>

SoundLibrary::SoundLibrary(std::optional<QString> directory)
    : m_directory(std::move(directory))
{
    if (!m_directory)
        return;
    QFile file(*m_directory + QStringLiteral("/catalog.json"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    try {
        m_assets = json::decode<QList<SoundAsset>>(json::parse(file.readAll()));
    } catch (const std::exception &) {
        m_assets.clear();
    }
}

std::optional<SoundAsset> SoundLibrary::lookup(const QString &id) const
{
    for (const SoundAsset &asset : m_assets) {
        if (asset.id == id)
            return asset;
    }
    return std::nullopt;
}

std::optional<QString> SoundLibrary::choose(const std::optional<QStringList> &ids) const
{
    if (!ids)
        return std::nullopt;
    QStringList known;
    for (const QString &id : *ids) {
        if (lookup(id))
            known.append(id);
    }
    if (known.isEmpty())
        return std::nullopt;
    return known.at(QRandomGenerator::system()->bounded(qsizetype(known.size())));
}

std::optional<QString> SoundLibrary::fileOf(const QString &id) const
{
    const std::optional<SoundAsset> asset = lookup(id);
    if (!asset || asset->file != expectedFileName(id) || !m_directory)
        return std::nullopt;
    return *m_directory + QLatin1Char('/') + asset->file;
}

namespace {
QMutex sharedMutex;
std::shared_ptr<const SoundLibrary> sharedLibrary;
} // namespace

const SoundLibrary &SoundLibrary::shared()
{
    QMutexLocker lock(&sharedMutex);
    if (!sharedLibrary)
        sharedLibrary = std::make_shared<const SoundLibrary>(Bundle::resource(QStringLiteral("SoundLibrary")));
    return *sharedLibrary;
}

void SoundLibrary::setShared(std::shared_ptr<const SoundLibrary> library)
{
    QMutexLocker lock(&sharedMutex);
    sharedLibrary = std::move(library);
}

SiteVisitRequest withSoundFamily(const SiteVisitRequest &request)
{
    if (request.audioAssetIds || !request.soundCategory)
        return request;
    QStringList ids;
    for (const SoundAsset &asset : SoundLibrary::all()) {
        if (asset.category == *request.soundCategory)
            ids.append(asset.id);
    }
    if (ids.isEmpty())
        return request;
    SiteVisitRequest filled = request;
    filled.audioAssetIds = ids;
    return filled;
}
