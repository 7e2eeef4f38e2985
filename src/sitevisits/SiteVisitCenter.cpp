// The site-visit centre's state: the account switch, reading and writing the account's document, and the
// one-time migrations of image watchers after a read.

#include "sitevisits/SiteVisitCenter.h"

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Memory.h"
#include "platform/Tasks.h"

#include <QCoreApplication>
#include <QCoroSignal>

namespace {

// A document of this size leaves, once written, enough freed memory behind to be worth handing back: the
// watchers' remembered pages make it megabytes.
constexpr qsizetype largeDocument = 256 * 1024;

QString unavailableText()
{
    return QCoreApplication::translate("SiteVisitCenter", "The keyring is unavailable, so site watchers are not being saved.");
}

QString unreadableText()
{
    return QCoreApplication::translate("SiteVisitCenter", "Saved site watchers could not be read on this computer.");
}

QString retryingText()
{
    return QCoreApplication::translate("SiteVisitCenter", "Could not save this computer's watchers yet; retrying.");
}

} // namespace

void SiteVisitCenter::selectAccount(const std::optional<QString> &account)
{
    if (account == m_account)
        return;
    // What the previous account changed reaches its own document, now or by a later retry.
    if (m_account && m_storageReady && m_contentChangedAt)
        save();
    m_contentChangedAt.reset();
    for (const SiteVisitRecord &record : std::as_const(m_records))
        cancelEvaluation(record.id);
    m_initialContentPages.clear();
    m_lastOpenPages.clear();
    m_lastAppWindows.clear();
    // A refresh of the pages in front still running (or hung) belongs to the account that was left: its
    // answer is void, and the next refresh need not wait for it.
    (void)m_foregroundRead.renew();
    m_foregroundReading = false;
    m_lastPassAt.reset();
    m_inferenceRetryAt.clear();
    m_lastSubmittedAddresses.clear();
    m_records.clear();
    m_history.clear();
    m_unreadable.clear();
    m_unreadableHistory.clear();
    m_statuses.clear();
    m_hiddenStatuses.clear();
    m_account = account;
    m_storageError.reset();
    m_storageReady = false;
    ++m_readGeneration;
    m_reading = false;
    if (m_account) {
        const auto pending = m_pending.find(*m_account);
        if (pending != m_pending.end()) {
            // Changes of this account that are not written yet are newer than anything stored.
            applyReading({SiteVisitStorage::Reading::Kind::saved, pending->second});
        } else {
            startRead();
        }
    }
    Q_EMIT changed();
}

void SiteVisitCenter::startRead()
{
    m_reading = true;
    detach(readAccount(QPointer<SiteVisitCenter>(this), *m_account, m_readGeneration), "observations", "reading site watchers");
}

QCoro::Task<void> SiteVisitCenter::readAccount(QPointer<SiteVisitCenter> self, QString account, quint64 generation)
{
    const auto read = self->m_storage.read;
    SiteVisitStorage::Reading reading;
    try {
        reading = co_await read(account);
    } catch (const std::exception &error) {
        HKW_WARN("observations") << "reading the site watchers failed:" << Log::priv(QString::fromUtf8(error.what()));
    }
    if (!self || self->m_readGeneration != generation)
        co_return;
    self->m_reading = false;
    self->applyReading(reading);
    Q_EMIT self->storageSettled();
    Q_EMIT self->changed();
}

void SiteVisitCenter::applyReading(const SiteVisitStorage::Reading &reading)
{
    switch (reading.kind) {
    case SiteVisitStorage::Reading::Kind::none:
        m_storageReady = true;
        m_visualWidened = true;
        m_textRulesChecked = true;
        m_storageError.reset();
        break;
    case SiteVisitStorage::Reading::Kind::unavailable:
        m_storageError = unavailableText();
        scheduleRetry();
        break;
    case SiteVisitStorage::Reading::Kind::saved:
        try {
            adoptDocument(SiteVisitSavedState::decode(reading.text, m_clock.now()));
        } catch (const std::exception &error) {
            HKW_WARN("observations") << "the saved site watchers could not be read:" << Log::priv(QString::fromUtf8(error.what()));
            m_storageError = unreadableText();
            scheduleRetry();
        }
        break;
    }
}

void SiteVisitCenter::adoptDocument(SiteVisitSavedState state)
{
    m_records = std::move(state.records);
    m_history = std::move(state.history);
    m_unreadable = std::move(state.unreadable);
    m_unreadableHistory = std::move(state.unreadableHistory);
    m_visualWidened = state.visualWidened.value_or(false);
    m_textRulesChecked = state.textRulesChecked.value_or(false);
    m_storageReady = true;
    m_storageError.reset();
    widenLegacyVisualWatchers();
}

void SiteVisitCenter::widenLegacyVisualWatchers()
{
    if (!m_textRulesChecked) {
        m_textRulesChecked = true;
        for (SiteVisitRecord &record : m_records) {
            if (record.request.usesVisualDetection() && record.request.localMatch) {
                record.request.localMatch.reset();
                record.dirty = true;
            }
        }
        if (m_visualWidened)
            save();
    }
    if (!m_visualWidened) {
        m_visualWidened = true;
        for (SiteVisitRecord &record : m_records) {
            SiteVisitRequest &request = record.request;
            if (request.usesVisualDetection() && !request.app && request.allApps != true) {
                request.host.reset();
                request.alsoHosts.reset();
                request.browser.reset();
                request.app.reset();
                request.allSites = true;
                request.allApps = true;
                record.dirty = true;
            }
        }
        save();
    }
}

void SiteVisitCenter::save()
{
    if (!m_account)
        return;
    SiteVisitSavedState state;
    state.records = m_records;
    state.history = m_history;
    state.unreadable = m_unreadable;
    state.unreadableHistory = m_unreadableHistory;
    state.visualWidened = m_visualWidened;
    state.textRulesChecked = m_textRulesChecked;
    m_pending[*m_account] = state.encode();
    // Page contents that change from now on are written by a later save, 10 s after the first of them
    // (or with any other save), never by this one's end.
    m_contentChangedAt.reset();
    Q_EMIT changed();
    startWriting();
}

void SiteVisitCenter::startWriting()
{
    if (m_writing || m_pending.empty())
        return;
    m_writing = true;
    detach(writePending(QPointer<SiteVisitCenter>(this)), "observations", "writing site watchers");
}

QCoro::Task<void> SiteVisitCenter::writePending(QPointer<SiteVisitCenter> self)
{
    qsizetype written = 0;
    while (self && !self->m_pending.empty()) {
        const auto first = self->m_pending.begin();
        const QString account = first->first;
        const QString document = first->second;
        written = std::max(written, document.size());
        self->m_pending.erase(first);
        const auto write = self->m_storage.write;
        bool ok = false;
        try {
            ok = co_await write(account, document);
        } catch (const std::exception &error) {
            HKW_WARN("observations") << "writing the site watchers failed:" << Log::priv(QString::fromUtf8(error.what()));
        }
        if (!self)
            co_return;
        // A newer document of the account, saved meanwhile, replaces the one that failed.
        if (!ok && !self->m_pending.contains(account))
            self->m_pending[account] = document;
        self->writeEnded(account, ok);
        if (!ok)
            break;
    }
    if (written >= largeDocument)
        Memory::releaseFreed();
    if (!self)
        co_return;
    self->m_writing = false;
    Q_EMIT self->storageSettled();
}

void SiteVisitCenter::writeEnded(const QString &account, bool ok)
{
    if (!ok) {
        HKW_WARN("observations") << "the site watchers are not written yet; retrying";
        scheduleRetry();
    }
    if (account != m_account)
        return;
    if (ok && !m_pending.contains(account)) {
        m_storageError.reset();
        m_storageReady = true;
    } else if (!ok) {
        m_storageError = retryingText();
    }
    Q_EMIT changed();
}

void SiteVisitCenter::scheduleRetry()
{
    if (!m_retry.isActive())
        m_retry.start();
}

void SiteVisitCenter::retryStorage()
{
    if (m_account && !m_storageReady && m_records.isEmpty() && !m_reading)
        startRead();
    startWriting();
}

void SiteVisitCenter::saveChangedContent()
{
    if (m_contentChangedAt && m_storageReady)
        save();
}

void SiteVisitCenter::markContentChanged()
{
    m_contentChangedAt = m_clock.now();
}

void SiteVisitCenter::noteContentChange(double at)
{
    if (!m_contentChangedAt)
        m_contentChangedAt = at;
}

QCoro::Task<void> SiteVisitCenter::loaded()
{
    QPointer<SiteVisitCenter> self(this);
    while (self && self->m_reading)
        co_await qCoro(self.data(), &SiteVisitCenter::storageSettled, std::chrono::milliseconds(1000));
}

QCoro::Task<void> SiteVisitCenter::settled()
{
    QPointer<SiteVisitCenter> self(this);
    while (self && (self->m_reading || self->m_writing))
        co_await qCoro(self.data(), &SiteVisitCenter::storageSettled, std::chrono::milliseconds(1000));
}
