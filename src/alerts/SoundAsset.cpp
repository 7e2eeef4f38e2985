#include "alerts/SoundAsset.h"

#include "platform/JsonFields.h"

#include <QCoreApplication>

namespace {

// An address written as its text; an empty or malformed one is refused.
struct AddressText
{
    static QUrl decode(const Json &v)
    {
        const QString text = json::decode<QString>(v);
        const QUrl url(text, QUrl::StrictMode);
        if (text.isEmpty() || !url.isValid())
            throw DecodeError({}, "not an address");
        return url;
    }
    static Json encode(const QUrl &url) { return json::encode(url.toString()); }
};

constexpr auto soundAssetFields = json::fields(
    json::field("id", &SoundAsset::id),
    json::field("title", &SoundAsset::title),
    json::field("category", &SoundAsset::category),
    json::field("duration", &SoundAsset::duration),
    json::field("file", &SoundAsset::file),
    json::field("author", &SoundAsset::author),
    json::field<AddressText>("sourceUrl", &SoundAsset::sourceUrl),
    json::field<AddressText>("licenseUrl", &SoundAsset::licenseUrl));

} // namespace

QString SoundAsset::categoryLabel() const
{
    return categoryLabel(category);
}

QString SoundAsset::categoryLabel(const QString &category)
{
    // The library's categories by identifier, with their names.
    struct Row
    {
        const char *id;
        const char *name;
    };
    static const Row rows[] = {
        {"vendas", QT_TRANSLATE_NOOP("SoundAsset", "Money and sales")},
        {"conquistas", QT_TRANSLATE_NOOP("SoundAsset", "Achievements")},
        {"celebracoes", QT_TRANSLATE_NOOP("SoundAsset", "Celebrations")},
        {"discretos", QT_TRANSLATE_NOOP("SoundAsset", "Subtle")},
        {"mensagens", QT_TRANSLATE_NOOP("SoundAsset", "Messages")},
        {"atencao", QT_TRANSLATE_NOOP("SoundAsset", "Attention")},
        {"lembretes", QT_TRANSLATE_NOOP("SoundAsset", "Reminders")},
        {"divertidos", QT_TRANSLATE_NOOP("SoundAsset", "Playful")},
        {"magicos", QT_TRANSLATE_NOOP("SoundAsset", "Magical")},
        {"erros", QT_TRANSLATE_NOOP("SoundAsset", "Errors")},
        {"calmos", QT_TRANSLATE_NOOP("SoundAsset", "Calm")},
    };
    for (const Row &row : rows) {
        if (category == QLatin1String(row.id))
            return QCoreApplication::translate("SoundAsset", row.name);
    }
    return category;
}

void fromJson(const Json &j, SoundAsset &a)
{
    json::object(j);
    a = SoundAsset{};
    json::readFields(j, a, soundAssetFields);
}

Json toJson(const SoundAsset &a)
{
    return json::writeFields(a, soundAssetFields);
}
