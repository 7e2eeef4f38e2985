// The site-visit centre's operations on single watchers: create, change, link, pause and delete, each
// saved at once.

#include "sitevisits/SiteVisitCenter.h"

#include "alerts/Color.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "readers/ReadingAdvice.h"

#include <algorithm>
#include <cmath>

QString SiteVisitCenter::watchingText(const SiteVisitRequest &request)
{
    return QStringLiteral("Acompanhando ") + request.label() + QStringLiteral(" neste computador.");
}

SiteVisitRecord *SiteVisitCenter::find(const QUuid &id)
{
    const auto known = m_recordAt.constFind(id);
    if (known != m_recordAt.constEnd() && *known < m_records.size() && m_records[*known].id == id)
        return &m_records[*known];
    const auto found = std::find_if(m_records.begin(), m_records.end(), [&id](const SiteVisitRecord &record) { return record.id == id; });
    if (found == m_records.end())
        return nullptr;
    // The list has moved since the index was made (a watcher added, removed or reloaded).
    m_recordAt.clear();
    m_recordAt.reserve(m_records.size());
    for (qsizetype at = 0; at < m_records.size(); ++at)
        m_recordAt.insert(m_records[at].id, at);
    return &*found;
}

void SiteVisitCenter::setStatus(const QUuid &id, const QString &given)
{
    const auto hidden = m_hiddenStatuses.constFind(id);
    const QString &text = hidden != m_hiddenStatuses.cend() ? *hidden : given;
    // The engine writes statuses on every pass: only a new text is news for the views.
    const auto current = m_statuses.constFind(id);
    if (current != m_statuses.constEnd() && *current == text)
        return;
    m_statuses.insert(id, text);
    Q_EMIT changed();
}

std::optional<QUuid> SiteVisitCenter::watch(const SiteVisitRequest &given, bool announce)
{
    if (!m_account || !m_storageReady || !given.isSupported())
        return std::nullopt;
    const SiteVisitRequest request = given.normalized();
    for (const SiteVisitRecord &existing : std::as_const(m_records)) {
        if (!existing.request.hasSameCondition(request))
            continue;
        const QUuid id = existing.id;
        setStatus(id, tr("Already watching %1.").arg(request.label()));
        if (!existing.active)
            setActive(id, true);
        Q_EMIT changed();
        return m_storageError ? std::nullopt : std::optional<QUuid>(id);
    }
    if (request.usesVisualDetection())
        requestVisualPermission();
    const SiteVisitRecord record = SiteVisitRecord::make(request, true, m_clock.now());
    m_records.append(record);
    if (!isPermitted || isPermitted())
        setStatus(record.id, watchingText(request));
    else
        setStatus(record.id, permissionText ? permissionText() : ReadingAdvice::busSilent(false));
    save();
    if (m_storageError)
        return std::nullopt;
    if (announce)
        Q_EMIT activationTested(request);
    return record.id;
}

void SiteVisitCenter::update(const QUuid &id, const SiteVisitRequest &given)
{
    SiteVisitRecord *record = find(id);
    if (!record || !given.isSupported())
        return;
    if (given.usesVisualDetection())
        requestVisualPermission();
    cancelEvaluation(id);
    SiteVisitRequest request = given.normalized();
    if (!given.soundKey)
        request.soundKey = record->request.soundKey;
    if (!given.audioAssetIds)
        request.audioAssetIds = record->request.audioAssetIds;
    if (!given.durationMs)
        request.durationMs = record->request.durationMs;
    record->request = request;
    record->resetObservation();
    record->dirty = true;
    save();
}

void SiteVisitCenter::remove(const QUuid &id)
{
    cancelEvaluation(id);
    m_records.removeIf([&id](const SiteVisitRecord &record) { return record.id == id; });
    m_statuses.remove(id);
    m_seenIn.remove(id);
    save();
}

void SiteVisitCenter::linkServer(const QUuid &id, const std::optional<QString> &ruleId, const std::optional<QString> &revision,
                                 const std::optional<QString> &origin)
{
    SiteVisitRecord *record = find(id);
    if (!record)
        return;
    record->serverRuleId = ruleId;
    record->serverRevision = revision;
    record->serverOrigin = origin;
    record->dirty = false;
    save();
}

void SiteVisitCenter::applyServer(const QUuid &id, const SiteVisitRequest &request, bool active, const QString &revision)
{
    SiteVisitRecord *record = find(id);
    if (!record || !request.isSupported())
        return;
    const bool same = record->request.hasSameCondition(request);
    if (!same || record->active != active)
        cancelEvaluation(id);
    record->request = request.normalized();
    if (!same)
        record->resetObservation();
    record->active = active;
    record->serverRevision = revision;
    record->dirty = false;
    save();
}

std::optional<QUuid> SiteVisitCenter::adopt(const SiteVisitRequest &request, const QString &ruleId, const QString &revision,
                                            const QString &origin, bool active)
{
    if (!m_account || !m_storageReady || !request.isSupported())
        return std::nullopt;
    const bool linked = std::any_of(m_records.cbegin(), m_records.cend(),
                                    [&ruleId](const SiteVisitRecord &record) { return record.serverRuleId == ruleId; });
    if (linked)
        return std::nullopt;
    SiteVisitRecord record = SiteVisitRecord::make(request.normalized(), active, m_clock.now());
    record.serverRuleId = ruleId;
    record.serverRevision = revision;
    record.serverOrigin = origin;
    m_records.append(record);
    setStatus(record.id, tr("Received from your account."));
    save();
    if (m_storageError)
        return std::nullopt;
    if (active)
        Q_EMIT activationTested(record.request);
    return record.id;
}

QCoro::Task<int> SiteVisitCenter::importRecordsFrom(QString fromAccount)
{
    QPointer<SiteVisitCenter> self(this);
    co_await loaded();
    if (!self || !self->m_account || fromAccount == *self->m_account || !self->m_storageReady)
        co_return 0;
    const QString account = *self->m_account;
    const auto read = self->m_storage.read;
    SiteVisitStorage::Reading reading;
    try {
        reading = co_await read(fromAccount);
    } catch (const std::exception &) {
        co_return 0;
    }
    // The account may have changed while the other one was read.
    if (!self || self->m_account != account || !self->m_storageReady || reading.kind != SiteVisitStorage::Reading::Kind::saved)
        co_return 0;
    SiteVisitSavedState saved;
    try {
        saved = SiteVisitSavedState::decode(reading.text, self->m_clock.now());
    } catch (const std::exception &) {
        co_return 0;
    }
    const QList<SiteVisitRecord> before = self->m_records;
    int added = 0;
    for (const SiteVisitRecord &candidate : std::as_const(saved.records)) {
        const bool known = std::any_of(before.cbegin(), before.cend(), [&candidate](const SiteVisitRecord &record) {
            return record.request.hasSameCondition(candidate.request);
        });
        if (known)
            continue;
        self->m_records.append(SiteVisitRecord::make(candidate.request, candidate.active, self->m_clock.now()));
        ++added;
    }
    if (added == 0)
        co_return 0;
    self->save();
    co_return self->m_storageError ? 0 : added;
}

void SiteVisitCenter::restyle(const QUuid &id, const std::optional<QString> &color, const std::optional<QString> &soundKey,
                              const std::optional<QStringList> &audioAssetIds, const std::optional<qint64> &durationMs,
                              const std::optional<double> &volume)
{
    SiteVisitRecord *record = find(id);
    if (!record)
        return;
    // A colour the request could not be read back with is refused, rather than stored.
    if (color && !colorFromSixDigitHex(*color)) {
        HKW_WARN("observations") << "a watcher's colour was refused:" << Log::priv(*color);
        return;
    }
    SiteVisitRequest &request = record->request;
    if (color)
        request.color = *color;
    if (volume)
        request.volume = std::isnan(*volume) ? 0.0 : std::clamp(*volume, 0.0, 1.0);
    if (soundKey) {
        request.soundKey = *soundKey;
        request.audioAssetIds = QStringList();
    }
    if (audioAssetIds)
        request.audioAssetIds = *audioAssetIds;
    if (durationMs)
        request.durationMs = *durationMs;
    record->dirty = true;
    save();
}

void SiteVisitCenter::setActive(const QUuid &id, bool active)
{
    SiteVisitRecord *record = find(id);
    if (!record)
        return;
    cancelEvaluation(id);
    record->active = active;
    record->dirty = true;
    if (active) {
        record->present = false;
        record->missed = 0;
        record->seeded = false;
        record->observedAddresses.reset();
        record->observedAt.reset();
        setStatus(id, watchingText(record->request));
    } else {
        setStatus(id, QStringLiteral("Pausado."));
    }
    save();
}

void SiteVisitCenter::setAlertRepeats(const QUuid &id, std::optional<qint64> count)
{
    SiteVisitRecord *record = find(id);
    if (!record)
        return;
    // Outside 0…100 the request would no longer be supported, and the watcher could not be read back.
    if (count)
        count = std::clamp<qint64>(*count, 0, 100);
    if (record->request.alertRepeats == count)
        return;
    record->request.alertRepeats = count;
    record->dirty = true;
    save();
}

void SiteVisitCenter::setVisualScope(const QUuid &id, bool wholePage)
{
    SiteVisitRecord *record = find(id);
    if (!record || !record->request.usesVisualDetection() || record->request.watchesWholePage() == wholePage)
        return;
    cancelEvaluation(id);
    record->request.visualScope = wholePage ? std::optional<QString>(QStringLiteral("page")) : std::nullopt;
    record->dirty = true;
    save();
}

void SiteVisitCenter::pauseIfDone(qsizetype index)
{
    if (index < 0 || index >= m_records.size())
        return;
    SiteVisitRecord &record = m_records[index];
    if (record.request.alertRepeats != 0 || !record.active)
        return;
    record.active = false;
    record.dirty = true;
    cancelEvaluation(record.id);
    setStatus(record.id, tr("Paused after its first alert."));
    save();
}
