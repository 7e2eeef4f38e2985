#pragma once

#include "platform/Json.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <set>

// Every protected value of the program (refresh token, saved keys, drafts, local watchers) in one
// key-value snapshot, kept in memory and written whole into one Secret Service item through the storage
// helper. Reads after the first are answered from memory; a change rewrites the whole snapshot.
//
// Not thread-safe: every use goes through Keychain::storage(), under its lock.
class ProtectedKeychainStore
{
public:
    class ReadResult
    {
    public:
        enum class Kind { value, missing, unavailable };

        ReadResult() = default; // unavailable

        static ReadResult value(QString text) { return ReadResult(Kind::value, std::move(text)); }
        static ReadResult missing() { return ReadResult(Kind::missing, {}); }
        static ReadResult unavailable() { return ReadResult(Kind::unavailable, {}); }
        // Unavailable for good: the protected item is there but is not a snapshot this program can
        // decode. No retry reads anything else; only setting the item aside does.
        static ReadResult unreadable()
        {
            ReadResult result(Kind::unavailable, {});
            result.m_unreadable = true;
            return result;
        }

        Kind kind() const { return m_kind; }
        bool isValue() const { return m_kind == Kind::value; }
        bool isMissing() const { return m_kind == Kind::missing; }
        bool isUnavailable() const { return m_kind == Kind::unavailable; }
        bool isUnreadable() const { return m_unreadable; }
        // The text of a value; empty otherwise.
        const QString &text() const { return m_text; }

        bool operator==(const ReadResult &) const = default;

    private:
        ReadResult(Kind kind, QString text) : m_kind(kind), m_text(std::move(text)) {}
        Kind m_kind = Kind::unavailable;
        QString m_text;
        bool m_unreadable = false;
    };

    // The content of the protected item.
    struct Snapshot
    {
        int version = 1;
        std::map<QString, QString> values;
        std::set<QString> migrated; // keys whose older per-key item has been looked at, or written here

        bool operator==(const Snapshot &) const = default;
    };

    using ReadItem = std::function<ReadResult(const QString &account)>;
    using WriteItem = std::function<bool(const QString &account, const QString &text)>;
    using Now = std::function<double()>; // wall-clock seconds

    static constexpr const char *itemAccount = "protected-state-v1";
    static constexpr double retryDelay = 5.0;
    // Nothing larger can have been written through the storage helper, which takes requests of at most
    // 8 MiB; a larger item is not one of this program's snapshots.
    static constexpr qsizetype maxItemBytes = 8 * 1024 * 1024;
    // A snapshot holds a few keys per account. The document's objects together may have this many keys
    // at most, and it may nest no deeper than a snapshot does: decoding anything larger would hold the
    // store for minutes.
    static constexpr std::size_t maxKeys = 10'000;

    ProtectedKeychainStore(ReadItem read, WriteItem write, Now now = {});

    ReadResult read(const QString &key);
    // Stores `value` under `key` (an absent value removes it). True when stored, or already so.
    bool set(const std::optional<QString> &value, const QString &key);

    // Forgets the snapshot and any block: the next operation reads the item again.
    void unblock();
    // Starts again from an empty snapshot, written at once (the unreadable item having been set aside
    // by the caller). True when written.
    bool startEmpty();

    bool isBlocked() const { return m_blocked; }
    // Blocked by an item that is there but cannot be decoded: no time lifts it.
    bool isUnreadable() const { return m_unreadable; }
    std::optional<double> retryAt() const { return m_retryAt; }
    const std::optional<Snapshot> &snapshot() const { return m_snapshot; }

private:
    bool load();
    bool persist(const Snapshot &snapshot);
    void blockFor(double seconds);
    void blockAsUnreadable();

    ReadItem m_readItem;
    WriteItem m_writeItem;
    std::optional<Snapshot> m_snapshot;
    bool m_blocked = false;
    bool m_unreadable = false;
    std::optional<double> m_retryAt;
    Now m_now;
};

void fromJson(const Json &json, ProtectedKeychainStore::Snapshot &snapshot);
// The snapshot an item's text holds; throws DecodeError when it holds none (within the bounds above).
ProtectedKeychainStore::Snapshot decodeSnapshot(const QString &text);
Json toJson(const ProtectedKeychainStore::Snapshot &snapshot);
