// The watcher list: one row per watcher of the account, whatever runs it.

#include "app/WatcherListController.h"

#include "app/AppModel.h"

#include "alerts/AlertPresentation.h"
#include "alerts/Color.h"
#include "alerts/SoundLibrary.h"
#include "alerts/SoundPlayer.h"
#include "api/UrlText.h"
#include "app/AlertIntake.h"
#include "app/ConversationController.h"
#include "app/DeviceWatcherSync.h"
#include "app/KeptPagesService.h"
#include "app/LocalAlert.h"
#include "app/SessionController.h"
#include "keptpages/KeptPageSites.h"
#include "platform/Notify.h"
#include "platform/Text.h"
#include "ui/Icons.h"

#include <QCoreApplication>
#include <QDate>
#include <QRegularExpression>

#include <algorithm>

// What each row of the list was built from. A row whose inputs did not change stays as it is, so that a
// status change costs one row, not the whole list; the server watchers' inputs are compared only after
// the watchers, their preferences or the focus changed (or the day did: their texts say "yesterday").
struct WatcherListController::RowCache
{
    struct Chat
    {
        QString id;
        PrivateChatsService::Record record;
        std::optional<QString> status;
        bool focused = false;
    };
    struct Local
    {
        QString id;
        SiteVisitsService::Record record;
        std::optional<QString> status;
        bool focused = false;
        std::optional<Monitor> linked;
    };
    struct Server
    {
        Monitor monitor;
        bool focused = false;
        bool muted = false;
    };
    QHash<QUuid, Chat> chats;
    QHash<QUuid, Local> locals;
    QHash<QString, Server> servers;
    bool serverInputsChanged = true;
    QDate day;
};

namespace {

const QColor systemBlue(0x00, 0x7A, 0xFF);

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QColor tintOf(const QString &color)
{
    return colorFromSixDigitHex(color).value_or(systemBlue);
}

// A host name alone: letters, digits, hyphens and dots, nothing else.
bool isBareHost(const QString &host)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*$"));
    return pattern.match(host).hasMatch();
}

// The main word of a local rule: the first clause that is not negated, tests "text" or "query" and
// holds a text (or a first non-empty term).
std::optional<QString> anchorOf(const LocalMatch &match)
{
    for (const LocalMatch::Group &group : match.anyOf) {
        for (const LocalMatch::Clause &clause : group.allOf) {
            if (clause.negate.value_or(false)
                || (clause.field != QLatin1String("text") && clause.field != QLatin1String("query")))
                continue;
            if (clause.value.kind == LocalMatch::Value::Kind::text && !clause.value.text.isEmpty())
                return clause.value.text;
            if (clause.value.kind == LocalMatch::Value::Kind::terms) {
                for (const QString &term : clause.value.terms) {
                    if (!term.isEmpty())
                        return term;
                }
            }
        }
    }
    return std::nullopt;
}

// The preview of a watcher of this computer or a private conversation.
Alert requestPreview(const Clock &clock, const QString &title, const std::optional<QString> &soundKey,
                     const std::optional<QStringList> &assets, const QString &color, std::optional<qint64> durationMs,
                     std::optional<double> volume)
{
    Alert alert = previewAlert(clock);
    alert.title = title;
    alert.body = QCoreApplication::translate("WatcherListController", "Testing that it works");
    alert.soundKey = soundKey ? fromRaw<SoundKey>(*soundKey).value_or(SoundKey::softChime) : SoundKey::softChime;
    alert.audioAssetId = SoundLibrary::pick(assets);
    alert.colors = QStringList{color};
    alert.durationMs = durationMs ? std::clamp<qint64>(*durationMs, 3000, 8000) : 6000;
    alert.volume = volume;
    return alert;
}

} // namespace

WatcherTone WatcherListController::tone(const std::optional<QString> &status, bool active)
{
    if (!active)
        return WatcherTone::paused;
    if (!status)
        return WatcherTone::good;
    const QString folded = Text::fold(*status);
    static const char *const warnings[] = {"nao consegui", "could not", "permita", "allow", "expirou", "expired",
                                           "indisponivel", "unavailable", "limite", "limit", "atrasada", "behind",
                                           "cancel", "regra local", "local rule", "algumas paginas",
                                           "nao estao expondo", "not exposing"};
    for (const char *word : warnings) {
        if (folded.contains(QLatin1String(word)))
            return WatcherTone::warning;
    }
    static const char *const waits[] = {"aguardando", "waiting", "verificando", "checking", "avaliando", "evaluating"};
    for (const char *word : waits) {
        if (folded.contains(QLatin1String(word)))
            return WatcherTone::waiting;
    }
    return WatcherTone::good;
}

QString WatcherListController::symbol(const Monitor &monitor)
{
    static const QHash<QString, const char *> symbols{
        {QStringLiteral("stripe"), Icons::sym("creditcard.fill")},
        {QStringLiteral("site"), Icons::sym("globe")},
        {QStringLiteral("youtube"), Icons::sym("play.rectangle.fill")},
        {QStringLiteral("http"), Icons::sym("network")},
        {QStringLiteral("mcp"), Icons::sym("server.rack")},
        {QStringLiteral("inbound"), Icons::sym("arrow.down.circle.fill")},
        {QStringLiteral("system"), Icons::sym("alarm.fill")},
    };
    return QString::fromLatin1(symbols.value(monitor.rule.source.provider, Icons::sym("bolt.fill")));
}

WatcherListController::WatcherListController(AppModel &app)
    : m_app(app)
    , m_soundAudition(std::make_unique<SoundPlayer>())
    , m_rowCache(std::make_shared<RowCache>())
{
    const auto serverInputsChanged = [this] {
        m_rowCache->serverInputsChanged = true;
        inputsChanged();
    };
    QObject::connect(&app.session(), &SessionController::monitorsChanged, this, serverInputsChanged);
    QObject::connect(&app.conversation(), &ConversationController::focusChanged, this, serverInputsChanged);
    QObject::connect(this, &WatcherListController::surfacePreferencesChanged, this, serverInputsChanged);
    QObject::connect(&app, &AppModel::siteVisitsChanged, this, &WatcherListController::inputsChanged);
    QObject::connect(&app.privateChats(), &PrivateChatsService::changed, this, &WatcherListController::inputsChanged);
}

WatcherListController::~WatcherListController() = default;

void WatcherListController::collapseEditors()
{
    Q_EMIT collapseEditorsRequested();
}

void WatcherListController::setSurfacePreferences(QMap<QString, SurfacePreference> preferences)
{
    assignAndNotify(this, m_surfacePreferences, std::move(preferences), &WatcherListController::surfacePreferencesChanged);
}

void WatcherListController::inputsChanged()
{
    m_rowsDirty = true;
    if (m_rowsScheduled)
        return;
    m_rowsScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_rowsScheduled = false;
            if (m_rowsDirty)
                deriveRows();
        },
        Qt::QueuedConnection);
}

const QList<WatcherRow> &WatcherListController::rows()
{
    if (m_rowsDirty)
        deriveRows();
    return m_rows;
}

namespace {

// Puts the rows of a derivation into the list in order. While the identifiers come in the order the list
// already has, rows are replaced in place and only when rebuilt; after the first difference the rest of
// the list is laid out anew, taking unchanged rows from the old list by identifier.
class RowPlacer
{
public:
    explicit RowPlacer(QList<WatcherRow> &rows)
        : m_rows(rows)
    {
    }

    template<typename Build>
    void place(const QString &id, bool changed, Build build)
    {
        if (changed)
            m_rebuilt = true;
        if (!m_reordered && m_next < m_rows.size() && m_rows.at(m_next).model.id == id) {
            if (changed)
                m_rows[m_next] = build();
            ++m_next;
            return;
        }
        if (!m_reordered) {
            m_reordered = true;
            m_laidOut = m_rows.mid(0, m_next);
            for (qsizetype i = m_next; i < m_rows.size(); ++i)
                m_old.insert(m_rows.at(i).model.id, i);
        }
        const auto old = m_old.constFind(id);
        m_laidOut.append(changed || old == m_old.constEnd() ? build() : m_rows.at(*old));
    }

    // Ends the derivation; true when the list differs from the one before.
    bool finish()
    {
        if (!m_reordered && m_next < m_rows.size()) {
            m_rows.resize(m_next);
            return true;
        }
        if (m_reordered)
            m_rows = std::move(m_laidOut);
        return m_reordered || m_rebuilt;
    }

private:
    QList<WatcherRow> &m_rows;
    qsizetype m_next = 0;
    bool m_reordered = false;
    bool m_rebuilt = false;
    QList<WatcherRow> m_laidOut;
    QHash<QString, qsizetype> m_old;
};

} // namespace

void WatcherListController::deriveRows()
{
    m_rowsDirty = false;
    RowCache &cache = *m_rowCache;
    const QDate today = QDate::currentDate();
    const bool dayChanged = cache.day != today;
    const bool serverInputs = std::exchange(cache.serverInputsChanged, false) || dayChanged;
    cache.day = today;
    RowPlacer placer(m_rows);

    for (const PrivateChatsService::Record &record : m_app.privateChats().records()) {
        const std::optional<QString> status = m_app.privateChats().status(record.id);
        const bool focused = m_app.conversation().focusedPrivateID() == record.id;
        const auto cached = cache.chats.constFind(record.id);
        const bool changed = cached == cache.chats.constEnd() || cached->record != record || cached->status != status
            || cached->focused != focused;
        const QString id = changed ? uuidText(record.id) : cached->id;
        if (changed)
            cache.chats.insert(record.id, {id, record, status, focused});
        placer.place(id, changed, [&] { return privateChatRow(record); });
    }

    const QList<SiteVisitsService::Record> locals = m_app.siteVisits().records();
    QSet<QString> linked;
    for (const SiteVisitsService::Record &record : locals) {
        if (record.serverRuleId)
            linked.insert(*record.serverRuleId);
    }
    QHash<QString, const Monitor *> linkedMonitors;
    if (!linked.isEmpty()) {
        for (const Monitor &monitor : m_app.session().monitors()) {
            if (linked.contains(monitor.rule.id) && !linkedMonitors.contains(monitor.rule.id))
                linkedMonitors.insert(monitor.rule.id, &monitor);
        }
    }
    for (const SiteVisitsService::Record &record : locals) {
        const std::optional<QString> status = m_app.siteVisits().status(record.id);
        const bool focused = m_app.conversation().focusedSiteVisitID() == record.id;
        const auto cached = cache.locals.constFind(record.id);
        bool changed = cached == cache.locals.constEnd() || cached->record != record || cached->status != status
            || cached->focused != focused;
        std::optional<Monitor> server;
        if (record.serverRuleId && (changed || serverInputs)) {
            if (const Monitor *monitor = linkedMonitors.value(*record.serverRuleId))
                server = *monitor;
            changed = changed || cached->linked != server;
        }
        const QString id = changed ? uuidText(record.id) : cached->id;
        if (changed)
            cache.locals.insert(record.id, {id, record, status, focused, server});
        placer.place(id, changed, [&] { return localRow(record); });
    }

    for (const Monitor &monitor : m_app.session().monitors()) {
        const QString &id = monitor.rule.id;
        if (linked.contains(id))
            continue;
        bool changed = !cache.servers.contains(id);
        if (changed || serverInputs) {
            const bool focused = m_app.conversation().focused() && m_app.conversation().focused()->rule.id == id;
            const bool muted = isMutedHere(monitor);
            const auto cached = cache.servers.constFind(id);
            changed = changed || cached->monitor != monitor || cached->focused != focused || cached->muted != muted
                || (dayChanged && monitor.lastAlertAt.has_value());
            if (changed)
                cache.servers.insert(id, {monitor, focused, muted});
        }
        placer.place(id, changed, [&] { return serverRow(monitor); });
    }

    const bool differs = placer.finish();
    // Forget the inputs of rows that left the list.
    if (differs && (cache.chats.size() + cache.locals.size() + cache.servers.size()) > m_rows.size()) {
        QSet<QString> listed;
        for (const WatcherRow &row : std::as_const(m_rows))
            listed.insert(row.model.id);
        cache.chats.removeIf([&](QHash<QUuid, RowCache::Chat>::iterator entry) { return !listed.contains(entry->id); });
        cache.locals.removeIf([&](QHash<QUuid, RowCache::Local>::iterator entry) { return !listed.contains(entry->id); });
        cache.servers.removeIf([&](QHash<QString, RowCache::Server>::iterator entry) { return !listed.contains(entry.key()); });
    }
    if (differs)
        Q_EMIT rowsChanged();
}

WatcherRow WatcherListController::privateChatRow(const PrivateChatsService::Record &record)
{
    const PrivateChatRequest &request = record.request;
    const std::optional<QString> centreStatus = m_app.privateChats().status(record.id);
    const MonitoringCadence cadence = record.nativeObservation.value_or(false)
        ? MonitoringCadence::polling(5)
        : MonitoringCadence::of(MonitoringCadence::Kind::browser);
    const auto url = UrlText::parse(request.url);

    WatcherRow row;
    WatcherRowModel &m = row.model;
    m.id = uuidText(record.id);
    m.place = WatcherRowModel::Place::thisMac;
    m.title = tr("Word “%1” in the conversation").arg(request.word);
    if (url && url->host)
        m.source = url->host;
    m.cadence = cadence.shortLabel();
    m.cadenceHelp = cadence.detail();
    m.status = centreStatus ? *centreStatus
                            : (record.active ? tr("Watching") : tr("Needs authorization"));
    m.lastVerifiedAt = record.lastVerifiedAt;
    m.tone = tone(centreStatus, record.active);
    if (record.matches >= 1)
        m.count = QString::number(record.matches);
    m.tint = tintOf(request.color);
    m.symbol = QString::fromLatin1(Icons::sym("text.bubble"));
    m.isActive = record.active;
    m.isFocused = m_app.conversation().focusedPrivateID() == record.id;

    QPointer<WatcherListController> self(this);
    const QUuid id = record.id;
    const bool active = record.active;
    row.actions.open = [self, id] {
        if (self)
            self->m_app.conversation().togglePrivateConversationOf(id);
    };
    row.actions.toggle = [self, id, active] {
        if (!self)
            return;
        if (active)
            self->m_app.privateChats().pause(id);
        else
            self->m_app.privateChats().open(id);
    };
    row.actions.remove = [self, id] {
        if (self)
            self->m_app.privateChats().remove(id);
    };
    row.actions.test = [self, request] {
        if (self)
            self->m_app.intake().showPreview(requestPreview(self->m_app.clock(), tr("Private conversation"), request.soundKey,
                                             request.audioAssetIds, request.color, request.durationMs, std::nullopt));
    };
    row.actions.check = [self, id] {
        if (self)
            self->m_app.privateChats().open(id);
    };
    row.editor.kind = WatcherEditor::PrivateChat{
        QStringLiteral("private:") + uuidText(id), request.durationMs.value_or(5000), [self, id](qint64 milliseconds) {
            if (self)
                self->m_app.privateChats().setAlertDuration(id, milliseconds);
        }};
    return row;
}

WatcherRow WatcherListController::localRow(const SiteVisitsService::Record &record)
{
    const SiteVisitRequest &request = record.request;
    const bool content = request.observation == QLatin1String("page_content");
    const std::optional<QString> centreStatus = m_app.siteVisits().status(record.id);

    WatcherRow row;
    WatcherRowModel &m = row.model;
    m.id = uuidText(record.id);
    m.place = WatcherRowModel::Place::thisMac;
    m.title = record.title;
    m.source = request.scope();
    if (content) {
        m.cadence = record.evidenceLabel;
        m.cadenceHelp = record.evidenceDetail;
    } else {
        const MonitoringCadence continuous = MonitoringCadence::of(MonitoringCadence::Kind::continuous);
        m.cadence = continuous.shortLabel();
        m.cadenceHelp = continuous.detail();
    }
    if (record.active)
        m.status = centreStatus.value_or(tr("Active on this computer"));
    else
        m.status = tr("Paused");
    m.lastVerifiedAt = record.lastVerifiedAt;
    if (!m.lastVerifiedAt && !record.pageObservedAt.isEmpty())
        m.lastVerifiedAt = *std::max_element(record.pageObservedAt.begin(), record.pageObservedAt.end());
    if (!m.lastVerifiedAt)
        m.lastVerifiedAt = record.observedAt;
    m.tone = tone(centreStatus, record.active);
    if (record.visits >= 1)
        m.count = QString::number(record.visits);
    m.tint = tintOf(request.color);
    m.symbol = QString::fromLatin1(content ? Icons::sym("doc.text.magnifyingglass")
                                           : (request.contains ? Icons::sym("magnifyingglass") : Icons::sym("safari")));
    m.isActive = record.active;
    m.isFocused = m_app.conversation().focusedSiteVisitID() == record.id;

    QPointer<WatcherListController> self(this);
    const QUuid id = record.id;
    const bool active = record.active;
    // After an edit the watcher goes to the server's copy through the device-watcher synchronisation.
    const auto pushed = [self] {
        if (self)
            self->m_app.deviceSync().saveSiteVisitChanges();
    };
    row.actions.open = [self, id] {
        if (self)
            self->m_app.conversation().openLocalConversation(id);
    };
    row.actions.toggle = [self, id, active, pushed] {
        if (!self)
            return;
        self->m_app.siteVisits().setActive(id, !active);
        pushed();
    };
    row.actions.remove = [self, id] {
        if (self)
            self->m_app.deviceSync().removeSiteVisit(id);
    };
    row.actions.test = [self, request, title = record.title] {
        if (self)
            self->m_app.intake().showPreview(requestPreview(self->m_app.clock(), title, request.soundKey, request.audioAssetIds, request.color,
                                             request.durationMs, request.volume));
    };
    const QStringList hosts = request.hosts();
    if (content && request.visualDetector != QLatin1String("nudity") && !hosts.isEmpty() && isBareHost(hosts.first())) {
        const QUrl page = KeptPageSites::pageAddress(hosts.first());
        if (page.isValid() && !page.host().isEmpty()) {
            row.actions.keepOpen = [self, page] {
                if (self)
                    self->m_app.keptPages().show(page);
            };
        }
    }

    WatcherEditor::Local editor;
    editor.color = request.color;
    editor.soundKey = request.soundKey;
    editor.audioAssetIds = request.audioAssetIds.value_or(QStringList());
    editor.durationMs = request.durationMs.value_or(8000);
    editor.volume = request.volume.value_or(1.0);
    editor.visualDetector = request.visualDetector;
    if (content) {
        editor.evidenceLabel = record.evidenceLabel;
        editor.evidenceDetail = record.evidenceDetail;
    }
    editor.soundTargetID = QStringLiteral("site:") + uuidText(id);
    editor.wholePage = request.watchesWholePage();
    editor.setWholePage = [self, id, pushed](bool wholePage) {
        if (!self)
            return;
        self->m_app.siteVisits().setVisualScope(id, wholePage);
        pushed();
    };
    editor.alertRepeats = request.alertRepeats;
    editor.setAlertRepeats = [self, id, pushed](std::optional<qint64> count) {
        if (!self)
            return;
        self->m_app.siteVisits().setAlertRepeats(id, count);
        pushed();
    };
    if (record.serverRuleId) {
        for (const Monitor &monitor : m_app.session().monitors()) {
            if (monitor.rule.id != *record.serverRuleId)
                continue;
            editor.choices = monitor.rule.delivery;
            editor.setChoice = [self, monitor](const QString &field, const QString &value) {
                if (self)
                    self->setChoice(monitor, field, value);
            };
            break;
        }
    }
    editor.restyle = [self, id, pushed](std::optional<QString> color, std::optional<QString> soundKey, std::optional<qint64> durationMs,
                                        std::optional<double> volume) {
        if (!self)
            return;
        self->m_app.siteVisits().restyle(id, color, soundKey, std::nullopt, durationMs, volume);
        pushed();
    };
    row.editor.kind = std::move(editor);
    return row;
}

WatcherRow WatcherListController::serverRow(const Monitor &monitor)
{
    const Monitor::Rule &rule = monitor.rule;
    const Monitor::Rule::Delivery &delivery = rule.delivery;
    const MonitoringCadence cadence = monitor.cadence();
    const auto [statusText, statusTone] = monitor.status();

    WatcherRow row;
    WatcherRowModel &m = row.model;
    m.id = rule.id;
    m.place = WatcherRowModel::Place::server;
    m.title = monitor.displayTitle();
    m.source = monitor.sourceLine();
    m.cadence = cadence.shortLabel();
    m.cadenceHelp = cadence.detail();
    m.value = monitor.valueLine();
    m.status = statusText;
    m.tone = statusTone;
    if (monitor.lastEvaluatedAt && monitor.lastObservationAt)
        m.lastVerifiedAt = std::max(*monitor.lastEvaluatedAt, *monitor.lastObservationAt);
    else
        m.lastVerifiedAt = monitor.lastEvaluatedAt ? monitor.lastEvaluatedAt : monitor.lastObservationAt;
    std::optional<QColor> tint;
    if (delivery.colors && !delivery.colors->isEmpty())
        tint = colorFromSixDigitHex(delivery.colors->first());
    m.tint = tint ? *tint : Presentation::preset(delivery.level.value_or(levelFor(delivery.urgency))).colors.first();
    m.symbol = symbol(monitor);
    m.glyph = AlertIntake::glyph(rule).symbol;
    m.isActive = rule.active;
    m.isFocused = m_app.conversation().focused() && m_app.conversation().focused()->rule.id == rule.id;
    m.muted = isMutedHere(monitor);

    QPointer<WatcherListController> self(this);
    row.actions.open = [self, monitor] {
        if (!self)
            return;
        if (self->m_app.conversation().focused() && self->m_app.conversation().focused()->rule.id == monitor.rule.id)
            self->m_app.conversation().focus(std::nullopt);
        else
            self->m_app.conversation().focus(monitor);
    };
    row.actions.toggle = [self, monitor] {
        if (self)
            self->toggle(monitor);
    };
    row.actions.remove = [self, monitor] {
        if (self)
            self->remove(monitor);
    };
    row.actions.test = [self, delivery, name = rule.name, id = rule.id] {
        if (self)
            self->preview(delivery, name, id);
    };

    // Sign in again: only for a watcher the server runs on a page kept signed in on this computer.
    const auto &source = rule.source;
    if (source.http && source.http->reader == QLatin1String("kept_page") && source.semantic && source.semantic->localMatch) {
        const QUrl page(source.http->url, QUrl::StrictMode);
        const std::optional<QString> word = anchorOf(*source.semantic->localMatch);
        if (page.isValid() && word) {
            const auto written = UrlText::parse(source.http->url);
            const bool opens = written && (written->scheme == QLatin1String("https") || written->scheme == QLatin1String("http"))
                && written->host && !written->host->isEmpty();
            row.actions.signIn = [self, page, word = *word, opens] {
                if (!self)
                    return;
                if (!opens) {
                    self->m_app.conversation().appendAppLine(tr("This address cannot be opened: only http or https addresses with a site."));
                    return;
                }
                self->m_app.keptPages().show(page, word, std::nullopt, {});
            };
        }
    }
    row.editor.kind = WatcherEditor::Server{monitor};
    return row;
}
