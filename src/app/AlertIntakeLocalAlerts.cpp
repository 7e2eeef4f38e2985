// Alerts raised on this computer: previews, the announcement of a created watcher and the alerts of
// private-conversation watchers. They share the server alerts' queue and band, without the server checks
// and without receipts.

#include "app/AlertIntake.h"

#include "alerts/OverlayController.h"
#include "alerts/Preferences.h"
#include "alerts/SoundLibrary.h"
#include "alerts/SoundPlayer.h"
#include "app/AppModel.h"
#include "app/Diagnostics.h"
#include "app/LocalAlert.h"
#include "app/WatcherListController.h"
#include "companions/PrivateChatsService.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QPointer>
#include <QUuid>

namespace {

QString privateConversationTitle()
{
    return AlertIntake::tr("Private conversation");
}

} // namespace

void AlertIntake::showPreview(const Alert &alert)
{
    m_app.diagnostics().record(QStringLiteral("queued"), alert.ruleId, std::nullopt, alert.id);
    m_app.overlay().setBacking(m_app.preferences().backing());
    if (m_app.watcherList().soundAudition().isPlaying())
        m_app.watcherList().soundAudition().stop();
    m_app.overlay().show(alert);
}

void AlertIntake::announceCreated(const QString &text, const std::optional<QString> &color, std::optional<double> volume)
{
    Alert alert = previewAlert(m_app.clock());
    alert.title = tr("Watcher created");
    alert.body = text;
    alert.soundKey = SoundKey::softChime;
    const QString chime = QStringLiteral("pixabay_463070");
    if (SoundLibrary::find(chime))
        alert.audioAssetId = chime;
    if (color)
        alert.colors = QStringList{*color};
    alert.durationMs = 5000;
    alert.volume = volume;
    showPreview(alert);
}

void AlertIntake::wireLocalAlerts()
{
    PrivateChatsService &chats = m_app.privateChats();
    QObject::connect(&chats, &PrivateChatsService::activationTested, this, [this](const PrivateChatRequest &request) {
        announceCreated(privateConversationTitle() + QStringLiteral(" \u00B7 ") + request.word, request.color, std::nullopt);
    });
    QObject::connect(&chats, &PrivateChatsService::alerted, this, [this](const PrivateChatRequest &request, int count) {
        Alert alert = localAlert(m_app.clock());
        alert.id = newAlertIdentifier();
        alert.title = privateConversationTitle();
        const QString word = QStringLiteral("\u201C") + request.word + QStringLiteral("\u201D");
        alert.body = tr("%1 appeared %2 new time(s).").arg(word, QString::number(count));
        applyWatcherLook(alert, request.soundKey, request.audioAssetIds, request.color);
        alert.durationMs = request.durationMs.value_or(5000);
        showPreview(alert);
    });
}
