#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

// Between what the page readers observe and the local rules that judge it: stable identities for
// addresses and page sources, the JSON items a rule judges, and the way back from a rule's answer to
// the addresses of the reading.
namespace BrowserObservation {

// One query item of an address; `value` is absent for an item written without "=".
struct Query
{
    QString name;
    std::optional<QString> value;
    bool operator==(const Query &) const = default;
};

// One address of a reading as a rule sees it.
struct Entry
{
    QString id;
    std::optional<QString> scheme;
    std::optional<QString> host;
    QString path;
    QList<Query> query;
    std::optional<QString> fragment;
    bool operator==(const Entry &) const = default;
};

// The lower-case hexadecimal SHA-256 of the text's UTF-8 bytes.
QString identity(const QString &text);

// One entry per address, in order; an address that does not parse keeps its whole text as the path.
Entry entry(const QString &address);

// The JSON array of entries that a local rule judges.
QString source(const QStringList &addresses);

// The addresses named by `ids` (each an identity or the address text itself), in the order of the ids;
// nothing when any id does not belong to the reading.
std::optional<QStringList> addresses(const QStringList &ids, const QStringList &addresses);

// The observation cannot be judged by a local rule.
struct Unavailable : std::exception
{
    const char *what() const noexcept override { return "observation unavailable"; }
};

// The watcher has no local rule yet.
struct RuleRequired : std::exception
{
    const char *what() const noexcept override { return "local rule required"; }
    // The user-facing description.
    QString description() const;
};

} // namespace BrowserObservation
