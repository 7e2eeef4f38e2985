#pragma once

#include "api/PrivateChatRequest.h"
#include "platform/Json.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <functional>
#include <variant>
#include <optional>

class ProtectedKeychainStore;

// One saved turn of the conversation in which a private-chat watcher was set up.
struct PrivateChatMessage
{
    bool fromPerson = false;
    QString text;
    std::optional<QString> exchangeId;

    bool operator==(const PrivateChatMessage &) const = default;
};

// One private-conversation watcher as it is kept and stored. Dates are seconds since 1970.
struct PrivateChatRecord
{
    std::optional<double> lastVerifiedAt;
    std::optional<QList<PrivateChatMessage>> conversation;
    QUuid id;
    PrivateChatRequest request;
    std::optional<bool> nativeObservation;
    std::optional<QString> browserToken;
    std::optional<bool> browserBackground;
    std::optional<bool> browserBaselineEstablished;
    bool active = false;
    // Per reading key, the highest count seen so far.
    QMap<QString, qint64> counts;
    qint64 matches = 0;

    bool operator==(const PrivateChatRecord &) const = default;

    // Merges one reading (key to count) and answers how many occurrences are new: only rises above the
    // highest count seen before count, and a baseline reading counts nothing. Stored counts never go
    // down; beyond 500 keys the alphabetically first keys that the reading does not name are dropped.
    qint64 observe(const QMap<QString, qint64> &reading, bool baseline);

    static constexpr int maxCountKeys = 500;
};

// One detection in an account's history of private-conversation occurrences.
struct PrivateChatEvent
{
    QUuid id;
    QString word;
    qint64 count = 0;
    double date = 0; // seconds since 1970

    bool operator==(const PrivateChatEvent &) const = default;
};

// The stored document of one account: its watchers and its history, newest first.
struct PrivateChatSavedState
{
    QList<PrivateChatRecord> records;
    QList<PrivateChatEvent> history;

    bool operator==(const PrivateChatSavedState &) const = default;

    enum class LoadError {
        unavailable, // the protected storage cannot be read now
        invalid,     // the stored text is not a document of the expected shape
    };
    struct Loaded;
    // The result of reading one key of the protected store: a text, nothing stored (missing), or the
    // store cannot be read now (unavailable).
    struct Read
    {
        enum class Kind { value, missing, unavailable } kind = Kind::missing;
        QString text;
    };
    using Reader = std::function<Read(const QString &key)>;

    // Reads one account's document, falling back to the older layout of two keys when the current key
    // holds nothing.
    static std::variant<Loaded, LoadError> load(const QString &account, const Reader &read);

    static QString key(const QString &account) { return QStringLiteral("private-state:") + account; }
    static QString legacyRecordsKey(const QString &account) { return QStringLiteral("private-listeners:") + account; }
    static QString legacyHistoryKey(const QString &account) { return QStringLiteral("private-history:") + account; }
};

struct PrivateChatSavedState::Loaded
{
    PrivateChatSavedState state;
    bool migrated = false; // read from the older per-list keys
};

void fromJson(const Json &json, PrivateChatMessage &message);
Json toJson(const PrivateChatMessage &message);
void fromJson(const Json &json, PrivateChatRecord &record);
Json toJson(const PrivateChatRecord &record);
void fromJson(const Json &json, PrivateChatEvent &event);
Json toJson(const PrivateChatEvent &event);
void fromJson(const Json &json, PrivateChatSavedState &state);
Json toJson(const PrivateChatSavedState &state);
