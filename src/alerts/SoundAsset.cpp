#include "alerts/SoundAsset.h"

#include <QCoreApplication>

namespace {

QUrl requiredUrl(const Json &j, const char *key)
{
    const QString text = json::required<QString>(j, key);
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        throw DecodeError(std::string(key), std::string("not an address"));
    return url;
}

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
    a.id = json::required<QString>(j, "id");
    a.title = json::required<QString>(j, "title");
    a.category = json::required<QString>(j, "category");
    a.duration = json::required<double>(j, "duration");
    a.file = json::required<QString>(j, "file");
    a.author = json::required<QString>(j, "author");
    a.sourceUrl = requiredUrl(j, "sourceUrl");
    a.licenseUrl = requiredUrl(j, "licenseUrl");
}

Json toJson(const SoundAsset &a)
{
    Json j = Json::object();
    json::put(j, "id", a.id);
    json::put(j, "title", a.title);
    json::put(j, "category", a.category);
    json::put(j, "duration", a.duration);
    json::put(j, "file", a.file);
    json::put(j, "author", a.author);
    json::put(j, "sourceUrl", a.sourceUrl.toString());
    json::put(j, "licenseUrl", a.licenseUrl.toString());
    return j;
}
