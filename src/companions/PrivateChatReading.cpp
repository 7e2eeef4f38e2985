// The reading of private conversations on this computer, and the upkeep that runs every 5 s: approval
// tickets expire, conversations are read, and watchers that wait for the companion say so.
#include "companions/PrivateChatCenter.h"

#include "platform/AccessibilityStep.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "readers/BrowserExposure.h"
#include "readers/NativePageObserver.h"
#include "readers/ReadingAdvice.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QtConcurrent>

namespace {

constexpr auto area = "companions";
const QString nativeKey = QStringLiteral("native-page");

// Ages are compared strictly: exactly 35, 45 or 90 s do not count yet.
constexpr double approvalPatience = 35;
constexpr double companionSilence = 45;
constexpr double readingSilence = 90;

// Every character that the ICU pattern syntax gives a meaning, written as a literal.
QString escapedPattern(const QString &word)
{
    static const QString meaningful = QStringLiteral("\\^$.|?*+()[]{}-/&:=<>!#@~,%'\"` ");
    QString out;
    out.reserve(word.size() * 2);
    for (const QChar c : word) {
        if (meaningful.contains(c))
            out.append(QLatin1Char('\\'));
        out.append(c);
    }
    return out;
}

Reading readOnThisComputer(const QString &url)
{
    const std::optional<Url> address = Url::parse(url);
    if (!address)
        return Reading::pageUnavailable();
    return NativePageObserver::read(*address, std::nullopt);
}

// A reading, and when no page was found, the browsers that keep their pages to themselves.
struct ConversationReading
{
    Reading reading;
    QStringList hiddenBrowsers;
};

ConversationReading readConversation(const std::function<Reading(const QString &)> &read,
                                     const std::function<QStringList()> &hiddenBrowsers, const QString &url)
{
    ConversationReading out{read(url), {}};
    if (out.reading.kind == Reading::Kind::pageUnavailable)
        out.hiddenBrowsers = hiddenBrowsers();
    return out;
}

} // namespace

qint64 PrivateChatCenter::wordCount(const QString &text, const QString &word)
{
    const QString letterOrDigit = QStringLiteral("[\\p{L}\\p{M}\\p{N}_]");
    const Text::Regex pattern(QStringLiteral("(?<!") + letterOrDigit + QStringLiteral(")") + escapedPattern(word)
                                  + QStringLiteral("(?!") + letterOrDigit + QStringLiteral(")"),
                              true);
    if (!pattern.isValid())
        return 0;
    return pattern.allMatches(text.normalized(QString::NormalizationForm_C)).size();
}

void PrivateChatCenter::startFreshness()
{
    const std::weak_ptr<bool> alive = m_alive;
    m_freshness.start([this, alive](std::stop_token token) { return freshness(this, alive, std::move(token)); }, area,
                      "keeping private conversations fresh");
}

QCoro::Task<void> PrivateChatCenter::freshness(PrivateChatCenter *center, std::weak_ptr<bool> alive, std::stop_token token)
{
    Clock *clock = &center->m_clock;
    while (!token.stop_requested()) {
        const bool slept = co_await clock->sleep(freshnessPeriod, token);
        if (!slept || alive.expired())
            co_return;
        co_await center->freshnessCycle();
        if (alive.expired())
            co_return;
    }
}

void PrivateChatCenter::readNow()
{
    detach(pollNativePages(), area, "reading a conversation on this computer");
}

QCoro::Task<void> PrivateChatCenter::freshnessCycle()
{
    const std::weak_ptr<bool> alive = m_alive;
    const auto keepStatus = [this](const QUuid &id, const QString &text) {
        if (m_statuses.value(id) != text)
            setStatus(id, text);
    };

    const double expiredAt = now();
    const QMap<QString, Ticket> tickets = m_tickets;
    for (auto it = tickets.cbegin(); it != tickets.cend(); ++it) {
        if (it->expiry > expiredAt)
            continue;
        keepStatus(it->record, QCoreApplication::translate("PrivateChatReading", "Authorization expired. Connect again when ready."));
        m_lastOpened.remove(it->record);
        m_deliveredTickets.remove(it.key());
        m_tickets.remove(it.key());
    }

    co_await pollNativePages();
    if (alive.expired())
        co_return;

    const double t = now();
    const QList<PrivateChatRecord> records = m_records;
    for (const PrivateChatRecord &record : records) {
        if (record.nativeObservation == true)
            continue;
        if (!record.active) {
            const auto opened = m_lastOpened.constFind(record.id);
            const bool companionQuiet = !m_lastCompanionContact || t - *m_lastCompanionContact > companionSilence;
            if (opened != m_lastOpened.cend() && t - *opened > approvalPatience && companionQuiet)
                keepStatus(record.id, QCoreApplication::translate("PrivateChatReading",
                                                                  "Browser connection unavailable. Monitoring has not started."));
            continue;
        }
        const auto read = m_lastReading.constFind(record.id);
        if (read != m_lastReading.cend() && t - *read <= readingSilence)
            continue;
        keepStatus(record.id, record.browserBackground == true
                                  ? QCoreApplication::translate("PrivateChatReading",
                                                                "Waiting for background readings. Keep the browser and Tollbeck running; check whether the "
                                         "session needs login.")
                                  : QCoreApplication::translate("PrivateChatReading",
                                                                "Not receiving readings. Open the approved tab in your browser."));
    }
}

QCoro::Task<void> PrivateChatCenter::pollNativePages()
{
    const std::weak_ptr<bool> alive = m_alive;
    if (!m_storageReady || m_storageError || !m_account)
        co_return;
    const QString account = *m_account;
    const QList<PrivateChatRecord> snapshot = m_records;
    std::function<Reading(const QString &)> readPage = m_deps.readPage ? m_deps.readPage : readOnThisComputer;
    std::function<QStringList()> hiddenBrowsers = m_deps.hiddenBrowsers ? m_deps.hiddenBrowsers : BrowserExposure::hiddenBrowsers;

    for (qsizetype i = 0; i < snapshot.size(); ++i) {
        const QUuid id = snapshot.at(i).id;
        const QString url = snapshot.at(i).request.url;
        if (!snapshot.at(i).active || snapshot.at(i).nativeObservation != true || m_nativeReads.contains(id))
            continue;
        m_nativeReads.insert(id);
        // The accessibility walk blocks: it runs on a reader thread, one page at a time.
        // Named before it is awaited: GCC 12 frees the arguments of a temporary awaited in place twice.
        QFuture<ConversationReading> pending = QtConcurrent::run(NativePageObserver::pool(), readConversation, readPage, hiddenBrowsers, url);
        const ConversationReading read = co_await pending;
        const Reading &reading = read.reading;
        if (alive.expired())
            co_return;
        m_nativeReads.remove(id);

        // The list, the account or the storage may have changed during the read.
        const PrivateChatRecord *current = find(id);
        if (m_account != account || !m_storageReady || m_storageError || !current || !current->active
            || current->nativeObservation != true)
            continue;
        switch (reading.kind) {
        case Reading::Kind::permissionRequired:
            setStatus(id, ReadingAdvice::busSilent(AccessibilityStep::agreed()));
            continue;
        case Reading::Kind::pageUnavailable:
            // A browser that keeps its pages to itself is the likelier reason than a closed conversation.
            setStatus(id, !read.hiddenBrowsers.isEmpty()
                              ? ReadingAdvice::restart(read.hiddenBrowsers, AccessibilityStep::agreed())
                              : QCoreApplication::translate("PrivateChatReading",
                                                            "Access saved. Page unavailable; retrying automatically. Open the conversation in its browser window."));
            continue;
        case Reading::Kind::contentUnavailable:
            setStatus(id, QCoreApplication::translate("PrivateChatReading",
                                                      "Access saved. The browser is not exposing readable content; retrying automatically."));
            continue;
        case Reading::Kind::text:
            break;
        }

        // The counts change under a turn of their own, so a save that fails undoes only this reading.
        const quint64 generation = m_generation;
        co_await m_turns.take();
        if (alive.expired())
            co_return;
        const Turns::Held turn(&m_turns, m_alive);
        if (generation != m_generation || !find(id) || !find(id)->active || find(id)->nativeObservation != true)
            continue;
        const PrivateChatRecord before = *find(id);
        const QList<PrivateChatEvent> historyBefore = m_history;
        const bool baseline = !before.counts.contains(nativeKey);
        PrivateChatRecord &record = *find(id);
        const qint64 fresh = record.observe({{nativeKey, wordCount(reading.text, record.request.word)}}, baseline);
        if (fresh >= 1) {
            m_history.prepend(PrivateChatEvent{QUuid::createUuid(), record.request.word, fresh, now()});
            if (m_history.size() > maxHistory)
                m_history.resize(maxHistory);
        }
        if (fresh >= 1 || record.counts != before.counts) {
            const std::optional<bool> saved = co_await save();
            if (!saved)
                co_return;
            if (!*saved) {
                // Undone, so that the next reading finds the same increase again.
                if (PrivateChatRecord *restored = find(id))
                    *restored = before;
                m_history = historyBefore;
                changed();
                continue;
            }
            if (!find(id))
                continue;
        }
        find(id)->lastVerifiedAt = now();
        const PrivateChatRequest watched = find(id)->request;
        setStatus(id, QCoreApplication::translate("PrivateChatReading",
                                                  "Observing displayed conversation on this computer · checked just now"));
        if (baseline)
            Q_EMIT activationTested(watched);
        if (fresh >= 1)
            Q_EMIT alerted(watched, int(std::min<qint64>(fresh, std::numeric_limits<int>::max())));
    }
}
