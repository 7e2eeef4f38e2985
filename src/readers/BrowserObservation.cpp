#include "readers/BrowserObservation.h"

#include "api/UrlText.h"
#include "platform/Json.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QHash>

namespace {

QString decoded(const QString &text)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
}

} // namespace

QString BrowserObservation::identity(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

BrowserObservation::Entry BrowserObservation::entry(const QString &address)
{
    Entry entry;
    entry.id = identity(address);
    const std::optional<UrlText> parts = UrlText::parse(address);
    if (!parts) {
        entry.path = address;
        return entry;
    }
    if (!parts->scheme.isEmpty())
        entry.scheme = parts->scheme;
    if (parts->host)
        entry.host = decoded(*parts->host);
    entry.path = decoded(parts->path);
    if (parts->query && !parts->query->isEmpty()) {
        // A "+" reads as a space; an escaped plus sign stays a plus sign.
        QString query = *parts->query;
        query.replace(QLatin1Char('+'), QLatin1String("%20"));
        for (const QString &item : query.split(QLatin1Char('&'))) {
            const qsizetype equals = item.indexOf(QLatin1Char('='));
            if (equals < 0)
                entry.query.append({decoded(item), std::nullopt});
            else
                entry.query.append({decoded(item.left(equals)), decoded(item.mid(equals + 1))});
        }
    }
    if (parts->fragment)
        entry.fragment = decoded(*parts->fragment);
    return entry;
}

QString BrowserObservation::source(const QStringList &addresses)
{
    Json document = Json::array();
    for (const QString &address : addresses) {
        const Entry e = entry(address);
        Json object = Json::object();
        object["id"] = e.id;
        if (e.scheme)
            object["scheme"] = *e.scheme;
        if (e.host)
            object["host"] = *e.host;
        object["path"] = e.path;
        Json items = Json::array();
        for (const Query &item : e.query) {
            Json q = Json::object();
            q["name"] = item.name;
            if (item.value)
                q["value"] = *item.value;
            items.push_back(std::move(q));
        }
        object["query"] = std::move(items);
        if (e.fragment)
            object["fragment"] = *e.fragment;
        document.push_back(std::move(object));
    }
    return QString::fromStdString(document.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<QStringList> BrowserObservation::addresses(const QStringList &ids, const QStringList &addresses)
{
    QHash<QString, QString> table;
    for (const QString &address : addresses) {
        table.insert(identity(address), address);
        table.insert(address, address);
    }
    QStringList found;
    for (const QString &id : ids) {
        const auto it = table.constFind(id);
        if (it == table.constEnd())
            return std::nullopt;
        found.append(*it);
    }
    return found;
}

QString BrowserObservation::RuleRequired::description() const
{
    return QCoreApplication::translate("BrowserObservation",
                                       "Edit this request to generate a local rule. AI is not used during monitoring.");
}
