#include "companions/PrivateChatCenter.h"

#include "account/Keychain.h"
#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "platform/Lang.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include <openssl/crypto.h>

#include <cmath>

namespace {

// Compares a secret with a candidate without letting the time taken tell how much of it matched.
bool sameSecret(const QString &secret, const QString &candidate)
{
    const QByteArray a = secret.toUtf8();
    const QByteArray b = candidate.toUtf8();
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), std::size_t(a.size())) == 0;
}

QString newUpperUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// A companion's grant: two fresh UUIDs, 72 characters.
QString newToken()
{
    return newUpperUuid() + newUpperUuid();
}

bool copyFolder(const QString &from, const QString &to)
{
    QDir source(from);
    if (!QDir().mkpath(to))
        return false;
    const QFileInfoList entries = source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir() && !entry.isSymLink()) {
            if (!copyFolder(entry.filePath(), target))
                return false;
        } else if (entry.isFile() && !QFile::copy(entry.filePath(), target)) {
            return false;
        }
    }
    return true;
}

PrivateChatSavedState::Read fromStore(const ProtectedKeychainStore::ReadResult &result)
{
    PrivateChatSavedState::Read read;
    if (result.isValue()) {
        read.kind = PrivateChatSavedState::Read::Kind::value;
        read.text = result.text();
    } else if (result.isMissing()) {
        read.kind = PrivateChatSavedState::Read::Kind::missing;
    } else {
        read.kind = PrivateChatSavedState::Read::Kind::unavailable;
    }
    return read;
}

bool askObserveHere(const PrivateChatRequest &request)
{
    QMessageBox box;
    box.setTextFormat(Qt::PlainText);
    box.setText(L::t("Observar esta conversa neste computador?", "Observe this conversation on this computer?"));
    const QString word = QStringLiteral("\u201C") + request.word + QStringLiteral("\u201D");
    box.setInformativeText(L::t(
        QStringLiteral("O Tollbeck vai ler o texto exibido da conversa, incluindo suas mensagens, procurando ") + word
            + QStringLiteral(". Sem segundo login nem extensão. Mantenha a conversa selecionada na janela do navegador e este "
                             "computador acordado. Conteúdo oculto ou não carregado não pode ser verificado. É preciso ativar a "
                             "acessibilidade da área de trabalho."),
        QStringLiteral("Tollbeck will read displayed conversation text, including your messages, for ") + word
            + QStringLiteral(". No second login or extension. Keep the conversation selected in its browser window and this "
                             "computer awake. Hidden or unloaded content cannot be checked. Desktop accessibility must be turned on.")));
    QPushButton *authorize = box.addButton(L::t("Autorizar observação", "Authorize observation"), QMessageBox::AcceptRole);
    box.addButton(L::t("Cancelar", "Cancel"), QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == authorize;
}

QString companionUnavailable()
{
    return L::t("A conexão com o navegador não iniciou. Reabra o Tollbeck e tente de novo.",
                "Browser connection could not start. Restart Tollbeck and try again.");
}

} // namespace

PrivateChatCenter::PrivateChatCenter()
    : PrivateChatCenter(Dependencies{})
{
}

PrivateChatCenter::PrivateChatCenter(Dependencies dependencies)
    : m_clock(dependencies.clock ? *dependencies.clock : Clock::system())
    , m_deps(std::move(dependencies))
{
    if (!m_deps.read) {
        m_deps.read = [](const QString &key) {
            Keychain::LockedStore &shared = Keychain::storage();
            std::lock_guard lock(shared.lock);
            return fromStore(shared.store.read(key));
        };
    }
    if (!m_deps.write) {
        m_deps.write = [](const std::optional<QString> &value, const QString &key) {
            Keychain::LockedStore &shared = Keychain::storage();
            std::lock_guard lock(shared.lock);
            return shared.store.set(value, key);
        };
    }
    if (!m_deps.confirmObserveHere)
        m_deps.confirmObserveHere = askObserveHere;
    if (!m_deps.openAddress)
        m_deps.openAddress = [](const QUrl &url) { return Workspace::open(url, Workspace::Origin::Program); };
    if (m_deps.companionSource.isEmpty())
        m_deps.companionSource = Bundle::resource(QStringLiteral("BrowserCompanion"));
    if (m_deps.companionDestination.isEmpty())
        m_deps.companionDestination = Paths::dataDir() + QStringLiteral("/BrowserCompanion");

    m_bridge = std::move(m_deps.bridge);
    if (!m_bridge && !m_deps.noBridge)
        m_bridge = BrowserBridge::fromResources();
    if (m_bridge) {
        const std::weak_ptr<bool> alive = m_alive;
        m_bridge->onReady = [this, alive](bool ready) {
            if (alive.expired())
                return;
            if (!ready)
                HKW_WARN("companion") << "the browser companion's bridge could not listen on port" << m_bridge->port();
            m_ready = ready;
        };
        m_bridge->onRequest = [this, alive](const BrowserBridgeRequest &request) {
            if (alive.expired())
                return BrowserBridgeReply::error(403, QStringLiteral("Not connected"));
            return handle(request);
        };
        m_bridge->start();
    }
    const std::variant<QString, QString> installed = prepareCompanion();
    if (installed.index() == 1)
        HKW_WARN("companion") << "the browser companion's folder was not installed:" << std::get<1>(installed);
    startFreshness();
}

PrivateChatCenter::~PrivateChatCenter()
{
    m_alive.reset();
    if (m_bridge) {
        m_bridge->onRequest = nullptr;
        m_bridge->onReady = nullptr;
    }
}

double PrivateChatCenter::now() const
{
    return m_clock.now();
}

void PrivateChatCenter::changed()
{
    if (m_onChange)
        m_onChange();
}

void PrivateChatCenter::setStatus(const QUuid &id, const QString &text)
{
    m_statuses.insert(id, text);
    changed();
}

PrivateChatRecord *PrivateChatCenter::find(const QUuid &id)
{
    for (PrivateChatRecord &record : m_records) {
        if (record.id == id)
            return &record;
    }
    return nullptr;
}

PrivateChatRecord *PrivateChatCenter::findByToken(const QString &token)
{
    PrivateChatRecord *found = nullptr;
    for (PrivateChatRecord &record : m_records) {
        if (!found && record.active && record.browserToken && sameSecret(*record.browserToken, token))
            found = &record;
    }
    return found;
}

bool PrivateChatCenter::companionPresent() const
{
    return m_lastCompanionContact && now() - *m_lastCompanionContact < presenceWindow;
}

void PrivateChatCenter::dropTicketsOf(const QUuid &id)
{
    for (auto it = m_tickets.begin(); it != m_tickets.end();)
        it = it->record == id ? m_tickets.erase(it) : std::next(it);
}

std::optional<QString> PrivateChatCenter::status(const QUuid &id) const
{
    const auto it = m_statuses.constFind(id);
    if (it == m_statuses.cend())
        return std::nullopt;
    return *it;
}

QList<PrivateChatsService::Record> PrivateChatCenter::records() const
{
    QList<Record> out;
    for (const PrivateChatRecord &stored : m_records) {
        Record record;
        record.id = stored.id;
        record.request = stored.request;
        record.nativeObservation = stored.nativeObservation;
        record.active = stored.active;
        record.matches = int(std::min<qint64>(stored.matches, std::numeric_limits<int>::max()));
        if (stored.lastVerifiedAt)
            record.lastVerifiedAt = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(*stored.lastVerifiedAt * 1000)), Qt::UTC);
        if (stored.conversation) {
            QList<Message> messages;
            for (const PrivateChatMessage &m : *stored.conversation)
                messages.append(Message{m.fromPerson, m.text, m.exchangeId});
            record.conversation = messages;
        }
        out.append(record);
    }
    return out;
}

std::optional<PrivateChatRequest> PrivateChatCenter::parse(const QString &text, const QStringList &context) const
{
    return PrivateChatRequest::parse(text, context);
}

// ---- the account's document ----

void PrivateChatCenter::selectAccount(const std::optional<QString> &account)
{
    if (account == m_account)
        return;
    m_records.clear();
    m_history.clear();
    m_statuses.clear();
    m_tickets.clear();
    m_deliveredTickets.clear();
    m_lastReading.clear();
    m_lastOpened.clear();
    m_account = account;
    m_storageError.reset();
    m_storageReady = false;
    if (!account) {
        changed();
        return;
    }
    const auto loaded = PrivateChatSavedState::load(*account, m_deps.read);
    if (const auto *error = std::get_if<PrivateChatSavedState::LoadError>(&loaded)) {
        m_storageError = *error == PrivateChatSavedState::LoadError::unavailable
                             ? L::t("Permita o acesso aos monitores salvos para continuar.", "Allow access to saved listeners to continue.")
                             : L::t("Não consegui ler os monitores salvos. Seus dados foram preservados.",
                                    "Saved listeners could not be read. Your saved data has been preserved.");
        changed();
        return;
    }
    const auto &result = std::get<PrivateChatSavedState::Loaded>(loaded);
    for (const PrivateChatRecord &record : result.state.records) {
        if (m_records.size() < maxRecords && record.request.isSupported())
            m_records.append(record);
    }
    m_history = result.state.history.first(std::min<qsizetype>(maxHistory, result.state.history.size()));
    m_storageReady = true;
    for (PrivateChatRecord &record : m_records) {
        if (!record.browserToken && record.nativeObservation != true)
            record.active = false;
        m_statuses.insert(record.id, record.active ? L::t("Aguardando leituras do navegador…", "Waiting for browser readings…")
                                                   : L::t("Precisa de autorização no navegador", "Needs browser authorization"));
    }
    if (result.migrated && (!m_records.isEmpty() || !m_history.isEmpty()))
        save();
    changed();
}

void PrivateChatCenter::reloadAccount()
{
    const std::optional<QString> held = m_account;
    m_account.reset();
    selectAccount(held);
}

bool PrivateChatCenter::save()
{
    if (!m_storageReady || !m_account)
        return false;
    QString text;
    try {
        text = QString::fromUtf8(json::dump(toJson(PrivateChatSavedState{m_records, m_history})));
    } catch (const std::exception &) {
        return false;
    }
    if (m_deps.write(text, PrivateChatSavedState::key(*m_account)))
        return true;
    m_storageError = L::t("Não consegui salvar os monitores. Permita o acesso aos dados salvos para continuar.",
                          "Could not save listeners. Allow access to saved data to continue.");
    for (const PrivateChatRecord &record : std::as_const(m_records))
        m_statuses.insert(record.id, L::t("Não consegui salvar o estado. Confira o acesso ao chaveiro.",
                                          "Could not save state. Check the keyring access."));
    changed();
    return false;
}

// ---- operations of the watcher list and the conversation ----

std::optional<QUuid> PrivateChatCenter::authorize(const PrivateChatRequest &request)
{
    if (!m_account || !m_storageReady || m_storageError || !request.isSupported())
        return std::nullopt;
    for (const PrivateChatRecord &record : std::as_const(m_records)) {
        if (record.request == request) {
            const QUuid id = record.id;
            open(id);
            return id;
        }
    }
    if (m_records.size() >= maxRecords)
        return std::nullopt;
    PrivateChatRecord record;
    record.id = QUuid::createUuid();
    record.request = request;
    m_records.append(record);
    if (!save()) {
        m_records.removeLast();
        changed();
        return std::nullopt;
    }
    changed();
    open(record.id);
    return record.id;
}

void PrivateChatCenter::open(const QUuid &id)
{
    if (!m_storageReady || m_storageError || !find(id))
        return;
    PrivateChatRecord &record = *find(id);
    const bool native = record.nativeObservation == true;
    if (!record.browserToken && !native && companionPresent()) {
        openBrowserCompanion(id);
        return;
    }
    if (native) {
        if (!record.active) {
            record.active = true;
            if (!save()) {
                find(id)->active = false;
                changed();
                return;
            }
            changed();
        }
        readNow();
        return;
    }
    if (record.browserToken) {
        openBrowserCompanion(id);
        return;
    }
    // A bridge that could not listen (its port is taken) leaves only the reading on this computer; the
    // watcher's row says why the companion is not offered.
    if (!m_bridge || !m_ready)
        setStatus(id, companionUnavailable());
    const PrivateChatRecord previous = record;
    if (!m_deps.confirmObserveHere(previous.request))
        return;
    PrivateChatRecord *current = find(id);
    if (!current)
        return;
    current->nativeObservation = true;
    current->active = true;
    current->counts.clear();
    if (!save()) {
        *find(id) = previous;
        changed();
        return;
    }
    setStatus(id, L::t("Aguardando a permissão de Acessibilidade", "Waiting for accessibility permission"));
    readNow();
}

void PrivateChatCenter::pause(const QUuid &id)
{
    PrivateChatRecord *record = find(id);
    if (!record)
        return;
    const PrivateChatRecord previous = *record;
    record->active = false;
    record->browserToken.reset();
    if (save()) {
        dropTicketsOf(id);
        setStatus(id, L::t("Pausado", "Paused"));
        return;
    }
    *find(id) = previous;
    setStatus(id, L::t("Não consegui salvar a pausa. Feche a aba observada para parar as leituras.",
                       "Could not save pause. Close the observed tab to stop readings."));
}

void PrivateChatCenter::remove(const QUuid &id)
{
    const QList<PrivateChatRecord> previous = m_records;
    m_records.removeIf([&](const PrivateChatRecord &r) { return r.id == id; });
    if (save()) {
        dropTicketsOf(id);
        m_statuses.remove(id);
        m_lastReading.remove(id);
        m_lastOpened.remove(id);
        changed();
        return;
    }
    m_records = previous;
    setStatus(id, L::t("Não consegui salvar a exclusão. Feche a aba observada para parar as leituras.",
                       "Could not save removal. Close the observed tab to stop readings."));
}

void PrivateChatCenter::setSounds(const QUuid &id, const std::optional<QString> &soundKey, const QStringList &audioAssetIds)
{
    if (!m_storageReady || m_storageError || !find(id))
        return;
    PrivateChatRecord &record = *find(id);
    const PrivateChatRequest previous = record.request;
    record.request.soundKey = soundKey;
    record.request.audioAssetIds = audioAssetIds;
    if (!save())
        find(id)->request = previous;
    changed();
}

void PrivateChatCenter::setAlertDuration(const QUuid &id, qint64 milliseconds)
{
    if (!m_storageReady || m_storageError || milliseconds < 0 || milliseconds > 600000 || !find(id))
        return;
    PrivateChatRecord &record = *find(id);
    const std::optional<qint64> previous = record.request.durationMs;
    record.request.durationMs = milliseconds;
    if (!save())
        find(id)->request.durationMs = previous;
    changed();
}

bool PrivateChatCenter::saveConversation(const QList<Message> &messages, const QUuid &id)
{
    PrivateChatRecord *record = find(id);
    if (!record)
        return false;
    const auto previous = record->conversation;
    QList<PrivateChatMessage> conversation;
    for (const Message &m : messages)
        conversation.append(PrivateChatMessage{m.fromPerson, m.text, m.exchangeId});
    record->conversation = conversation;
    if (save()) {
        changed();
        return true;
    }
    find(id)->conversation = previous;
    changed();
    return false;
}

// ---- approval and delivery ----

QUrl PrivateChatCenter::approvalAddress(const QString &ticket) const
{
    if (!m_bridge)
        return {};
    return QUrl(QStringLiteral("http://localhost:%1/connect#").arg(m_bridge->port()) + ticket);
}

void PrivateChatCenter::openBrowserCompanion(const QUuid &id)
{
    PrivateChatRecord *record = find(id);
    if (!record || !m_bridge || !m_ready) {
        setStatus(id, companionUnavailable());
        return;
    }
    if (record->active && record->browserToken) {
        setStatus(id, record->browserBackground == true
                          ? L::t("Acesso em segundo plano salvo. Mantenha o navegador e o Tollbeck abertos.",
                                 "Background access saved. Keep the browser and Tollbeck running.")
                          : L::t("Já autorizado. Mantenha a conversa aprovada aberta no navegador.",
                                 "Already authorized. Keep the approved conversation open in your browser."));
        return;
    }
    const double t = now();
    for (auto it = m_tickets.cbegin(); it != m_tickets.cend(); ++it) {
        if (it->record != id || it->expiry <= t)
            continue;
        if (m_deliveredTickets.contains(it.key())) {
            setStatus(id, L::t("A aprovação já está aberta no seu navegador.", "Approval is already open in your browser."));
            return;
        }
        m_lastOpened.insert(id, t);
        setStatus(id, L::t("Verificando a conexão com o navegador…", "Checking browser connection…"));
        deliverPendingRequests();
        return;
    }
    if (m_lastOpened.contains(id) && t - m_lastOpened.value(id) <= reissueGap)
        return;
    for (auto it = m_tickets.begin(); it != m_tickets.end();)
        it = it->expiry <= t || it->record == id ? m_tickets.erase(it) : std::next(it);
    m_tickets.insert(QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(), Ticket{id, t + ticketLifetime});
    m_lastOpened.insert(id, t);
    setStatus(id, L::t("Verificando a conexão com o navegador…", "Checking browser connection…"));
    deliverPendingRequests();
}

void PrivateChatCenter::deliverPendingRequests()
{
    if (!companionPresent() || !m_bridge)
        return;
    const double t = now();
    // A copy: opening an address never changes the tickets, but a status change may reach observers.
    const QMap<QString, Ticket> tickets = m_tickets;
    for (auto it = tickets.cbegin(); it != tickets.cend(); ++it) {
        if (it->expiry <= t || m_deliveredTickets.contains(it.key()))
            continue;
        const QUrl address = approvalAddress(it.key());
        if (!address.isValid())
            continue;
        m_deliveredTickets.insert(it.key());
        if (m_deps.openAddress(address)) {
            setStatus(it->record, L::t("Aguardando sua aprovação no navegador", "Waiting for your approval in the browser"));
        } else {
            m_deliveredTickets.remove(it.key());
            setStatus(it->record, L::t("Não consegui abrir a aprovação no navegador. Tente conectar de novo.",
                                       "Could not open browser approval. Try connecting again."));
        }
    }
}

std::variant<QString, QString> PrivateChatCenter::prepareCompanion()
{
    using Result = std::variant<QString, QString>;
    const QString source = m_deps.companionSource;
    if (!QFileInfo::exists(source + QStringLiteral("/manifest.json")))
        return Result(std::in_place_index<1>, QStringLiteral("the companion's folder is missing from the resources"));
    const QString destination = m_deps.companionDestination;
    const QString root = QFileInfo(destination).absolutePath();
    if (!Paths::ensurePrivateDir(root))
        return Result(std::in_place_index<1>, QStringLiteral("the data folder cannot be made"));
    const QString staging = root + QStringLiteral("/.companion-") + newUpperUuid();
    const QString backup = root + QStringLiteral("/.companion-previous-") + newUpperUuid();
    if (!copyFolder(source, staging)) {
        QDir(staging).removeRecursively();
        return Result(std::in_place_index<1>, QStringLiteral("the companion's folder could not be copied"));
    }
    const bool hadPrevious = QFileInfo::exists(destination);
    if (hadPrevious && !QDir().rename(destination, backup)) {
        QDir(staging).removeRecursively();
        return Result(std::in_place_index<1>, QStringLiteral("the installed companion could not be moved aside"));
    }
    if (!QDir().rename(staging, destination)) {
        if (hadPrevious)
            QDir().rename(backup, destination);
        QDir(staging).removeRecursively();
        return Result(std::in_place_index<1>, QStringLiteral("the companion could not be put in place"));
    }
    QDir(backup).removeRecursively();
    return Result(std::in_place_index<0>, destination);
}

// ---- the companion's routes ----

BrowserBridgeReply PrivateChatCenter::handle(const BrowserBridgeRequest &request)
{
    if (request.path == QLatin1String("/presence") && request.method == QLatin1String("POST")) {
        m_lastCompanionContact = now();
        deliverPendingRequests();
        return BrowserBridgeReply::ok();
    }
    if (!m_account || !m_storageReady || m_storageError)
        return BrowserBridgeReply::error(503, QStringLiteral("Waiting for saved account access"));
    const QStringList pieces = request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const BrowserBridgeReply notFound = BrowserBridgeReply::error(404, QStringLiteral("Not found"));
    if (pieces.size() != 2)
        return notFound;
    const QString &action = pieces.at(0);
    const QString &identifier = pieces.at(1);

    if (action == QLatin1String("request") || action == QLatin1String("authorize") || action == QLatin1String("cancel")) {
        bool handled = false;
        BrowserBridgeReply reply = ticketRoute(action, identifier, request, handled);
        if (handled)
            return reply;
    }
    if (action == QLatin1String("bindings") && request.method == QLatin1String("GET")) {
        const PrivateChatRecord *record = findByToken(identifier);
        if (!record)
            return BrowserBridgeReply::error(403, QStringLiteral("Authorization revoked"));
        return BrowserBridgeReply::json(200, Json{{"background", record->browserBackground == true}});
    }
    if (action == QLatin1String("readings") && request.method == QLatin1String("POST")) {
        PrivateChatRecord *record = findByToken(identifier);
        if (!record)
            return BrowserBridgeReply::error(403, QStringLiteral("Authorization revoked"));
        return reading(*record, request.body);
    }
    return notFound;
}

BrowserBridgeReply PrivateChatCenter::ticketRoute(const QString &action, const QString &ticket,
                                                  const BrowserBridgeRequest &request, bool &handled)
{
    handled = true;
    std::optional<Ticket> found;
    QString key;
    for (auto it = m_tickets.cbegin(); it != m_tickets.cend(); ++it) {
        if (sameSecret(it.key(), ticket)) {
            found = *it;
            key = it.key();
        }
    }
    if (!found || found->expiry <= now() || !find(found->record))
        return BrowserBridgeReply::error(403, QStringLiteral("Authorization expired. Return to Tollbeck."));
    const QUuid id = found->record;

    if (action == QLatin1String("cancel") && request.method == QLatin1String("POST")) {
        m_tickets.remove(key);
        m_lastOpened.remove(id);
        setStatus(id, L::t("Conexão cancelada", "Connection cancelled"));
        return BrowserBridgeReply::ok();
    }
    if (action == QLatin1String("request") && request.method == QLatin1String("GET")) {
        const PrivateChatRequest &watched = find(id)->request;
        return BrowserBridgeReply::json(200, Json{{"url", watched.url.toStdString()},
                                                  {"word", watched.word.toStdString()},
                                                  {"color", watched.color.toStdString()},
                                                  {"background", true}});
    }
    if (action == QLatin1String("authorize") && request.method == QLatin1String("POST")) {
        const PrivateChatRecord previous = *find(id);
        const QString token = newToken();
        bool background = false;
        try {
            const Json body = json::parse(request.body);
            if (body.is_object() && body.contains("background") && body.at("background").is_boolean())
                background = body.at("background").get<bool>();
        } catch (const std::exception &) {
        }
        PrivateChatRecord &record = *find(id);
        record.browserBackground = background;
        if (!previous.browserBaselineEstablished)
            record.browserBaselineEstablished = previous.nativeObservation == true ? false : !previous.counts.isEmpty();
        record.nativeObservation = false;
        record.browserToken = token;
        record.active = true;
        if (!save()) {
            *find(id) = previous;
            changed();
            return BrowserBridgeReply::error(503, QStringLiteral("Could not save authorization"));
        }
        dropTicketsOf(id);
        setStatus(id, L::t("Autorizado · aguardando a primeira leitura", "Authorized · waiting for first reading"));
        return BrowserBridgeReply::json(200, Json{{"token", token.toStdString()}});
    }
    handled = false;
    return {};
}

BrowserBridgeReply PrivateChatCenter::reading(PrivateChatRecord &found, const QByteArray &body)
{
    const BrowserBridgeReply invalidObservation = BrowserBridgeReply::error(400, QStringLiteral("Invalid observation"));
    const BrowserBridgeReply invalidCount = BrowserBridgeReply::error(400, QStringLiteral("Invalid count"));
    const QUuid id = found.id;
    Json j;
    try {
        j = json::parse(body);
    } catch (const std::exception &) {
        return invalidObservation;
    }
    if (!j.is_object())
        return invalidObservation;
    const auto url = j.find("url");
    if (url == j.end() || !url->is_string() || QString::fromStdString(url->get<std::string>()) != found.request.url)
        return invalidObservation;
    const auto counts = j.find("counts");
    if (counts == j.end() || !counts->is_array()
        || !std::all_of(counts->begin(), counts->end(), [](const Json &e) { return e.is_array(); })
        || counts->size() > std::size_t(PrivateChatRecord::maxCountKeys))
        return invalidObservation;
    const auto baseline = j.find("baseline");
    if (baseline == j.end() || !baseline->is_boolean())
        return invalidObservation;

    // Only the words this watcher asked for are counted; a reading may carry other words too.
    QMap<QString, qint64> reading;
    QSet<QString> seen;
    for (const Json &entry : *counts) {
        if (entry.size() != 2 || !entry.at(0).is_string() || !entry.at(1).is_number())
            return invalidCount;
        const QString word = QString::fromStdString(entry.at(0).get<std::string>());
        const qsizetype length = Text::length(word);
        const double count = entry.at(1).get<double>();
        if (length < 1 || length > 200 || !std::isfinite(count) || std::floor(count) != count || count < 0 || count > 1000000
            || seen.contains(word))
            return invalidCount;
        seen.insert(word);
        if (word == found.request.word)
            reading.insert(word, qint64(count));
    }

    m_lastReading.insert(id, now());
    if (reading.isEmpty()) {
        setStatus(id, L::t("Aguardando respostas legíveis na aba aprovada", "Waiting for readable replies in the approved tab"));
        return BrowserBridgeReply::ok();
    }

    const PrivateChatRecord previous = found;
    const QList<PrivateChatEvent> previousHistory = m_history;
    const bool established = found.browserBaselineEstablished.value_or(!found.counts.isEmpty());
    PrivateChatRecord &record = *find(id);
    const qint64 fresh = record.observe(reading, !established);
    record.browserBaselineEstablished = true;
    if (fresh > 0) {
        m_history.prepend(PrivateChatEvent{QUuid::createUuid(), record.request.word, fresh, now()});
        if (m_history.size() > maxHistory)
            m_history.resize(maxHistory);
    }
    const bool unchanged = established && fresh < 1 && record.counts == previous.counts;
    if (!unchanged && !save()) {
        *find(id) = previous;
        m_history = previousHistory;
        changed();
        return BrowserBridgeReply::error(503, QStringLiteral("Could not save reading"));
    }
    find(id)->lastVerifiedAt = now();
    setStatus(id, L::t("Observando no navegador · verificado agora", "Observing in browser · checked just now"));
    const PrivateChatRequest watched = find(id)->request;
    if (!established && m_onActivationTest)
        m_onActivationTest(watched);
    if (fresh > 0 && m_onAlert)
        m_onAlert(watched, int(std::min<qint64>(fresh, std::numeric_limits<int>::max())));
    return BrowserBridgeReply::ok();
}
