#include "alerts/SoundAsset.h"

#include "platform/Lang.h"

namespace {

QUrl requiredUrl(const Json &j, const char *key)
{
    const QString text = json::required<QString>(j, key);
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        throw DecodeError(std::string(key), std::string("not an address"));
    return url;
}

QString capitalised(const QString &text)
{
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

} // namespace

QString SoundAsset::categoryLabel() const
{
    return categoryLabel(category);
}

QString SoundAsset::categoryLabel(const QString &category)
{
    struct Row
    {
        const char *id;
        const char *portuguese; // nullptr: the identifier with its first letter in upper case
        const char *english;
    };
    static const Row rows[] = {
        {"vendas", "Dinheiro e vendas", "Money and sales"},
        {"conquistas", nullptr, "Achievements"},
        {"celebracoes", "Celebrações", "Celebrations"},
        {"discretos", nullptr, "Subtle"},
        {"mensagens", nullptr, "Messages"},
        {"atencao", "Atenção", "Attention"},
        {"lembretes", "Lembretes", "Reminders"},
        {"divertidos", nullptr, "Playful"},
        {"magicos", "Mágicos", "Magical"},
        {"erros", nullptr, "Errors"},
        {"calmos", nullptr, "Calm"},
    };
    for (const Row &row : rows) {
        if (category == QLatin1String(row.id)) {
            const QString portuguese = row.portuguese ? QString::fromUtf8(row.portuguese) : capitalised(category);
            return L::t(portuguese, QString::fromUtf8(row.english));
        }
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
