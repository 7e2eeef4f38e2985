#pragma once

#include "FakeContentModel.h"

#include "alerts/Preferences.h"
#include "api/ApiError.h"

#include <QHash>

// The fake model with the state of the look, sounds and connections tabs.
inline QCoro::Task<void> failWith(QString text)
{
    throw ApiError::http(404, text);
    co_return;
}

class LooksModel : public FakeContentModel
{
public:
    Preferences prefs;
    QList<SoundTarget> targets;
    std::optional<QString> saveFailure;
    bool auditionStarts = true;
    QStringList unreadable;
    QList<QPair<QString, MonitorSoundSelection>> saved;
    QList<MonitorSoundSelection> tested;
    std::optional<YouTubeAccess> access;
    bool authorizing = false;
    std::optional<QString> authStatus;
    QList<ConnectedService> connected;
    std::optional<QString> connectStatus;
    QList<UserSecret> keys;
    QHash<QString, QString> values;

    Preferences *preferences() const override { return const_cast<Preferences *>(&prefs); }
    void preview(SoundKey key) override { calls << QStringLiteral("preview sound ") + rawValue(key); }
    void preview(Style style) override { calls << QStringLiteral("preview style ") + rawValue(style); }
    void preview(Level level) override { calls << QStringLiteral("preview level ") + rawValue(level); }
    QList<SoundTarget> soundTargets() const override { return targets; }
    QCoro::Task<void> saveSounds(QString targetID, MonitorSoundSelection selection) override
    {
        saved.append({targetID, selection});
        if (saveFailure)
            return failWith(*saveFailure);
        return ContentModel::saveSounds(targetID, selection);
    }
    void testSounds(const MonitorSoundSelection &selection) override { tested << selection; }
    bool audition(SoundKey key, const std::optional<QString> &asset) override
    {
        calls << QStringLiteral("audition ") + asset.value_or(rawValue(key));
        return auditionStarts;
    }
    void stopAudition() override { calls << QStringLiteral("stopAudition"); }
    QCoro::Task<QStringList> unreadableSounds() override { co_return QStringList(unreadable); }
    std::optional<YouTubeAccess> youtubeAccess() const override { return access; }
    bool isAuthorizing() const override { return authorizing; }
    std::optional<QString> authorizationStatus() const override { return authStatus; }
    void connectYouTube() override { calls << QStringLiteral("connectYouTube"); }
    void disconnectYouTube(const QString &id) override { calls << QStringLiteral("disconnectYouTube ") + id; }
    void cancelAccountAuthorization() override { calls << QStringLiteral("cancelAuthorization"); }
    QList<ConnectedService> servers() const override { return connected; }
    std::optional<QString> serverStatus() const override { return connectStatus; }
    QCoro::Task<void> refreshServers() override
    {
        calls << QStringLiteral("refreshServers");
        return ContentModel::refreshServers();
    }
    void connectServer(const QString &name, const QString &url, const QString &header, const QString &token) override
    {
        calls << QStringLiteral("connectServer [%1] [%2] [%3] [%4]").arg(name, url, header, token);
    }
    void disconnectServer(const ConnectedService &server) override { calls << QStringLiteral("disconnectServer ") + server.externalId; }
    QList<UserSecret> secrets() const override { return keys; }
    QCoro::Task<void> refreshSecrets() override
    {
        calls << QStringLiteral("refreshSecrets");
        return ContentModel::refreshSecrets();
    }
    void saveSecret(const QString &name, const QString &value, const QString &origin) override
    {
        calls << QStringLiteral("saveSecret [%1] [%2] [%3]").arg(name, value, origin);
    }
    std::optional<QString> revealSecret(const UserSecret &secret) const override
    {
        const auto found = values.constFind(secret.id);
        return found == values.constEnd() ? std::nullopt : std::optional<QString>(*found);
    }
    void deleteSecret(const UserSecret &secret) override { calls << QStringLiteral("deleteSecret ") + secret.id; }
};

