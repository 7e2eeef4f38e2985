// Acting on the interpreter's reply: each kind of answer lands where it belongs and ends with one app line.

#include "app/ConversationController.h"

#include "alerts/SoundLibrary.h"
#include "api/ApiClient.h"
#include "api/JsonValue.h"
#include "app/AccountController.h"
#include "app/AppErrors.h"
#include "app/AppModel.h"
#include "app/Diagnostics.h"
#include "app/KeptPagesService.h"
#include "sitevisits/SiteVisitsService.h"
#include "app/SessionController.h"
#include "companions/PrivateChatsService.h"
#include "keptpages/KeptPageSites.h"
#include "platform/Notify.h"
#include "platform/Text.h"

#include <QRegularExpression>

namespace {

const char *const siteVisitNotSaved = "Não consegui salvar este monitor no computador. Tente novamente.";

// Only a plain host name ever becomes part of an address: letters, digits, hyphens and dots.
bool isBareHost(const QString &host)
{
    static const QRegularExpression bare(QStringLiteral("^[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*$"));
    return bare.match(host).hasMatch();
}

QString idText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

QCoro::Task<void> ConversationController::actOnReply(IntentReply reply, Turn turn, std::stop_token token)
{
    if (turn.stale(this, token))
        co_return;
    if (const auto *authorization = reply.as<IntentReply::Authorization>()) {
        m_app.account().offerAuthorization(authorization->offer);
        appendAppLine(authorization->summary, turn.exchangeId);
    } else if (const auto *listener = reply.as<IntentReply::Listener>()) {
        if (!turn.focusedSiteVisit)
            co_await startListener(listener->intent, listener->summary, token);
        else
            appendAppLine(QStringLiteral("Não consegui aplicar essa alteração ao monitor deste computador. A configuração anterior foi "
                                         "preservada; diga qual condição deseja mudar."),
                          turn.exchangeId);
    } else if (const auto *clarification = reply.as<IntentReply::Clarification>()) {
        m_app.diagnostics().record(QStringLiteral("setup_rejected"),
                              turn.focusedSiteVisit ? std::optional<QString>(idText(*turn.focusedSiteVisit)) : std::nullopt);
        QString answer = clarification->text;
        for (const SiteVisitsService::Record &record : m_app.siteVisits().records()) {
            if (turn.focusedSiteVisit && record.id == *turn.focusedSiteVisit) {
                answer += QLatin1Char('\n')
                    + tr("The “%1” watcher is still active, unchanged.").arg(record.title);
                break;
            }
        }
        appendAppLine(answer, turn.exchangeId);
    } else if (const auto *credential = reply.as<IntentReply::Credential>()) {
        m_pendingCredential = credential->request;
        m_credentialAlternative = credential->alternative;
        Q_EMIT credentialChanged();
        appendAppLine(credential->summary, turn.exchangeId);
    } else if (const auto *connection = reply.as<IntentReply::Connection>()) {
        assignAndNotify(this, m_privateChatRequest, std::optional<PrivateChatRequest>(), &ConversationController::privateChatRequestChanged);
        const std::optional<QUuid> id = co_await m_app.privateChats().authorize(connection->request);
        if (turn.stale(this, token))
            co_return;
        if (!id)
            throw ApiError::transport(m_app.privateChats().storageError().value_or(QStringLiteral(
                "Não consegui salvar o monitor de conversa. Confira o acesso e o limite de monitores antes de tentar novamente.")));
        m_focusedPrivateID = id;
        Q_EMIT focusChanged();
        appendAppLine(connection->summary, turn.exchangeId);
        settleChat();
    } else if (const auto *siteVisit = reply.as<IntentReply::SiteVisit>()) {
        co_await actOnSiteVisit(*siteVisit, turn);
    } else if (const auto *phone = reply.as<IntentReply::PhoneWatch>()) {
        co_await createPhoneWatch(*phone, turn);
    }
}

QCoro::Task<void> ConversationController::actOnSiteVisit(IntentReply::SiteVisit offer, Turn turn)
{
    QPointer<ConversationController> self(this);
    const std::optional<QUuid> focusedID = turn.focusedSiteVisit;
    const SiteVisitRequest request = withSoundFamily(offer.request);

    if (!request.localMatch && request.visualDetector != QLatin1String("nudity")
        && (request.observation == QLatin1String("page_content") || request.contains))
        throw ApiError::transport(tr("Edit this request to generate a local rule. AI is not used during monitoring."));

    const QStringList hosts = request.hosts();
    std::optional<QUrl> page;
    if (!hosts.isEmpty() && (!focusedID || offer.choosesPage == true) && request.observation == QLatin1String("page_content")
        && request.visualDetector != QLatin1String("nudity")) {
        // A page on this computer opens at the address written in the request.
        QStringList typed{turn.message};
        for (const ChatTurn &line : currentRequestLines()) {
            if (line.speaker == ChatTurn::Speaker::person)
                typed.append(line.text);
        }
        page = KeptPageSites::pageAddress(hosts.first(), typed.join(QLatin1Char('\n')));
    }
    if ((page || (offer.choosesPage && !hosts.isEmpty())) && !isBareHost(hosts.first()))
        throw ApiError::transport(QString::fromUtf8(siteVisitNotSaved));
    const std::optional<QString> anchor = page && request.localMatch ? request.localMatch->anchor() : std::nullopt;
    // How the site's kept page is chosen changes as asked, even when the watcher cannot be stored.
    if (offer.choosesPage && !hosts.isEmpty())
        m_app.keptPages().choosePages(*offer.choosesPage, hosts.first());

    QUuid id;
    if (!focusedID) {
        const std::optional<QUuid> added = m_app.siteVisits().watch(request, !anchor);
        if (!added)
            throw ApiError::transport(m_app.siteVisits().storageError().value_or(QString::fromUtf8(siteVisitNotSaved)));
        id = *added;
    } else {
        m_app.siteVisits().update(*focusedID, request);
        id = *focusedID;
    }
    if (const std::optional<QString> error = m_app.siteVisits().storageError())
        throw ApiError::transport(*error);

    m_app.diagnostics().record(QStringLiteral("setup_accepted"), idText(id));
    if (m_focusedSiteVisitID != id) {
        m_focusedSiteVisitID = id;
        Q_EMIT focusChanged();
    }
    m_app.session().startBackgroundRefresh();

    QString headline = (focusedID ? tr("✓ Updated. %1") : tr("✓ Active on this computer. %1")).arg(offer.summary);
    if (offer.choosesPage == true)
        headline += QLatin1Char(' ')
            + tr("This site's sign-in window no longer closes by itself: on the exact page, choose “This is the page — watch it”.");
    else if (offer.choosesPage == false)
        headline += QLatin1Char(' ') + tr("The sign-in window closes by itself again once it finds the page.");

    const QList<ConversationTurn> conversation{{ConversationTurn::Speaker::person, turn.message, turn.exchangeId},
                                               {ConversationTurn::Speaker::app, headline, turn.exchangeId}};
    if (!focusedID)
        m_requestedIn.insert(id, conversation);
    if (page && anchor)
        m_app.keptPages().show(*page, *anchor, request.semanticRequest, conversation);

    bool phoneSent = false;
    if (offer.phone && !focusedID) {
        bool exists = false;
        for (const Monitor &monitor : m_app.session().monitors()) {
            const auto &device = monitor.rule.source.device;
            exists = exists || (device && device->runner == QLatin1String("android") && sameJsonValue(device->definition, offer.phone->definition));
        }
        if (!exists) {
            phoneSent = true;
            const bool saved = co_await createPhoneWatcher(*offer.phone, offer.phone->soundKey ? offer.phone->soundKey : request.soundKey,
                                                           request.soundCategory, conversation);
            if (!self)
                co_return;
            if (!saved)
                headline += QLatin1Char(' ') + tr("I could not save the phone version right now; ask the same in Tollbeck on Android.");
        }
    }
    // Once sent, the phone version's outcome is told even when the conversation moved on meanwhile; only a
    // conversation still on this turn closes by itself.
    appendAppLine(headline, turn.exchangeId);
    if (m_chatGeneration == turn.generation)
        settleChat();
}

QCoro::Task<bool> ConversationController::createPhoneWatcher(PhoneWatchOffer offer, std::optional<QString> soundKey,
                                                             std::optional<QString> soundCategory,
                                                             QList<ConversationTurn> conversation)
{
    DeviceWatcherDelivery delivery;
    delivery.soundKey = soundKey;
    delivery.soundCategory = soundCategory;
    delivery.colors = QStringList{offer.color};
    // Once sent, the creation runs to its end whatever happens to the turn.
    try {
        co_await m_app.api().createDeviceWatcher(Text::prefix(offer.label, 80), QStringLiteral("android"), std::nullopt, offer.definition, delivery,
                                            true, conversation);
    } catch (const std::exception &) {
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> ConversationController::createPhoneWatch(IntentReply::PhoneWatch offer, Turn turn)
{
    QPointer<ConversationController> self(this);
    const QList<ConversationTurn> conversation{{ConversationTurn::Speaker::person, turn.message, turn.exchangeId},
                                               {ConversationTurn::Speaker::app, offer.summary, turn.exchangeId}};
    const bool saved = co_await createPhoneWatcher(offer.offer, offer.offer.soundKey, std::nullopt, conversation);
    if (!self)
        co_return;
    // Once sent, the phone watcher reports how it ended, even when the turn was cancelled meanwhile.
    if (!saved) {
        appendAppLine(tr("I could not save the phone watcher right now. Try again in a moment."),
                      turn.exchangeId);
        co_return;
    }
    appendAppLine(offer.summary, turn.exchangeId);
    co_await m_app.session().refreshMonitors(true, false);
}
