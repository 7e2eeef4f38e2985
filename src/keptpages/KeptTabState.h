#pragma once

#include "platform/Json.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QCoroTask>

#include <optional>

// What a kept page's browser tab had that the browser itself does not keep across a restart of ours:
// the session-storage entries of the page's origin and the site's session cookies.
struct KeptTabState
{
    struct Cookie
    {
        QString name;
        QString value;
        QString domain; // as the browser reports it, a leading "." kept
        QString path;
        bool secure = false;
        bool httpOnly = false;
        std::optional<QString> sameSite;
        bool operator==(const Cookie &) const = default;
    };

    QList<QStringList> session; // [name, value] pairs, in the page's order
    QList<Cookie> cookies;
    bool operator==(const KeptTabState &) const = default;
};

void fromJson(const Json &j, KeptTabState::Cookie &out);
Json toJson(const KeptTabState::Cookie &in);
void fromJson(const Json &j, KeptTabState &out);
Json toJson(const KeptTabState &in);

// The saved tab states, one file per page under the data folder's "KeptPages" (0700), each file 0600,
// written atomically and sealed with AES-256-GCM under a key kept in the protected store. Without the
// key nothing is read or written.
class KeptTabStorage
{
public:
    explicit KeptTabStorage(QString folder = {});

    // Fetches the key from the protected store, making and storing one the first time. False when the
    // store cannot be read now.
    QCoro::Task<bool> loadKey();
    void setKey(QByteArray key) { m_key = std::move(key); }
    bool hasKey() const { return m_key.size() == 32; }

    QString file(const QUuid &page) const;
    // The state saved for the page; absent when there is none, no key, or it does not open or decode.
    std::optional<KeptTabState> read(const QUuid &page) const;
    // Writes the state's JSON text for the page; false when it could not.
    bool write(const QUuid &page, const QString &json) const;
    void remove(const QUuid &page) const;

    static QByteArray seal(const QByteArray &key, const QByteArray &plain, const QByteArray &context);
    static std::optional<QByteArray> open(const QByteArray &key, const QByteArray &sealed, const QByteArray &context);

private:
    QString m_folder;
    QByteArray m_key;
};
