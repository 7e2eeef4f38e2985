#include "ui/HistoryPane.h"

#include "platform/Clock.h"
#include "platform/LocaleFormat.h"
#include "ui/Controls.h"
#include "ui/EmptyState.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QCoro::Task<void> reloadLoop(QPointer<ContentModel> model, Clock *clock, std::stop_token token)
{
    while (model && !token.stop_requested()) {
        co_await model->refreshHistory();
        if (!model || token.stop_requested())
            co_return;
        const bool slept = co_await clock->sleep(HistoryPane::reloadSeconds, token);
        if (!slept)
            co_return;
    }
}

QCoro::Task<void> reloadOnce(QPointer<ContentModel> model, std::stop_token)
{
    if (model)
        co_await model->refreshHistory();
}

QDateTime localTimeOf(const Clock &clock)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(clock.now() * 1000.0)).toLocalTime();
}

// Sleeps until local midnight, or at most a minute (the zone may change meanwhile, and nothing on this
// system says so), then lets the pane work its headings out again; until the pane is hidden.
QCoro::Task<void> dayLoop(QPointer<HistoryPane> pane, Clock *clock, std::stop_token token)
{
    while (pane && !token.stop_requested()) {
        const QDateTime now = localTimeOf(*clock);
        const QDateTime midnight(now.date().addDays(1), QTime(0, 0), Qt::LocalTime);
        const double seconds = std::clamp(double(now.msecsTo(midnight)) / 1000.0, 0.5, 60.0);
        const bool slept = co_await clock->sleep(seconds, token);
        if (!slept || !pane || token.stop_requested())
            co_return;
        pane->refresh();
    }
}

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

QList<HistoryPane::Entry> HistoryPane::entries(const ContentModel &model)
{
    QList<Entry> list;
    for (const AlertHistoryItem &item : model.alertHistory())
        list << Entry{item.id, item.title, item.body, item.firedAt, QString::fromLatin1(Icons::sym("bell.fill")), false};
    for (const ContentModel::PrivateChatEvent &event : model.privateChatHistory()) {
        const QString count = QString::number(event.count);
        const QString body = tr("“%1” appeared %2 time(s)").arg(event.word, count);
        list << Entry{uuidText(event.id), tr("Private conversation"), body, event.date,
                      QString::fromLatin1(Icons::sym("text.bubble.fill")), true};
    }
    for (const ContentModel::SiteVisitEvent &event : model.siteVisitHistory())
        list << Entry{uuidText(event.id), event.title, tr("Occurrence on this computer"), event.date,
                      QString::fromLatin1(Icons::sym("safari.fill")), true};
    std::stable_sort(list.begin(), list.end(), [](const Entry &a, const Entry &b) { return a.date > b.date; });
    return list;
}

QList<HistoryPane::Day> HistoryPane::days(const QList<Entry> &entries)
{
    QList<Day> result;
    for (const Entry &entry : entries) {
        const QDate day = entry.date.toLocalTime().date();
        auto it = std::find_if(result.begin(), result.end(), [&](const Day &d) { return d.day == day; });
        if (it == result.end())
            result << Day{day, {entry}};
        else
            it->entries << entry;
    }
    std::stable_sort(result.begin(), result.end(), [](const Day &a, const Day &b) { return a.day > b.day; });
    return result;
}

QString HistoryPane::dayTitle(const QDateTime &date, const QDateTime &now)
{
    const QDate day = date.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    if (day == today)
        return tr("Today");
    if (day == today.addDays(-1))
        return tr("Yesterday");
    return LocaleFormat::date(date, QStringLiteral("EEEEdMMMM"));
}

HistoryPane::HistoryPane(ContentModel *model, Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_clock(clock)
{
    setObjectName(QStringLiteral("historyPane"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = Controls::label(tr("History"), 17, QFont::Bold, Controls::Tone::text, content);
    title->setObjectName(QStringLiteral("historyTitle"));
    titles->addWidget(title);
    auto *subtitle = Controls::label(tr("Alerts saved to your account and occurrences on this computer."),
                                     11.5, QFont::Normal, Controls::Tone::secondary, content);
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    m_refresh = Controls::quietButton(tr("Refresh"), content);
    m_refresh->setObjectName(QStringLiteral("historyRefresh"));
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        m_press.start([model = m_model](std::stop_token token) { return reloadOnce(model, std::move(token)); }, "ui",
                      "history refresh");
    });
    header->addWidget(m_refresh, 0, Qt::AlignVCenter);
    column->addLayout(header);

    m_statusRow = new QWidget(content);
    auto *statusLine = new QHBoxLayout(m_statusRow);
    statusLine->setContentsMargins(0, 0, 0, 0);
    statusLine->setSpacing(6);
    statusLine->addWidget(new SymbolView(QString::fromLatin1(Icons::sym("exclamationmark.triangle.fill")), 12, &Theme::warning,
                                         m_statusRow), 0, Qt::AlignTop);
    m_status = Controls::label(QString(), 12, QFont::Normal, Controls::Tone::warning, m_statusRow);
    m_status->setObjectName(QStringLiteral("historyStatus"));
    m_status->setWordWrap(true);
    statusLine->addWidget(m_status, 1);
    column->addWidget(m_statusRow);

    m_loading = new QWidget(content);
    m_loading->setObjectName(QStringLiteral("historyLoading"));
    auto *loadingRow = new QHBoxLayout(m_loading);
    loadingRow->addWidget(new Spinner(16, m_loading), 0, Qt::AlignCenter);
    column->addWidget(m_loading);

    m_empty = new EmptyState(QString::fromLatin1(Icons::sym("bell.slash")), tr("No alerts yet"),
                             tr("When something happens, it shows up here."),
                             nullptr, content);
    column->addWidget(m_empty);

    m_sections = new QWidget(content);
    m_sections->setObjectName(QStringLiteral("historySections"));
    m_sectionColumn = new QVBoxLayout(m_sections);
    m_sectionColumn->setContentsMargins(0, 0, 0, 0);
    m_sectionColumn->setSpacing(16);
    column->addWidget(m_sections);
    column->addStretch(1);
    scroll->setWidget(content);

    if (m_model)
        connect(m_model, &ContentModel::changed, this, &HistoryPane::refresh);
    connect(&Theme::shared(), &Theme::changed, this, [this] {
        m_built = false;
        refresh();
    });
    refresh();
}

void HistoryPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_reload.start([model = m_model, clock = &m_clock](std::stop_token token) { return reloadLoop(model, clock, std::move(token)); },
                   "ui", "history reload");
    m_dayTurn.start([pane = QPointer<HistoryPane>(this), clock = &m_clock](std::stop_token token) {
        return dayLoop(pane, clock, std::move(token));
    }, "ui", "history day headings");
    refresh();
}

void HistoryPane::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_reload.cancel();
    m_dayTurn.cancel();
}

void HistoryPane::refresh()
{
    if (!m_model)
        return;
    const bool loading = m_model->isLoadingHistory();
    m_refresh->setEnabled(!loading);
    m_refresh->setIcon(Icons::icon(QString::fromLatin1(Icons::sym("arrow.clockwise")), 12,
                                   loading ? Theme::secondary() : Theme::text()));
    const auto status = m_model->historyStatus();
    m_statusRow->setVisible(status.has_value());
    m_status->setText(status.value_or(QString()));

    const QList<Entry> list = entries(*m_model);
    m_loading->setVisible(list.isEmpty() && loading);
    m_empty->setVisible(list.isEmpty() && !loading);
    m_sections->setVisible(!list.isEmpty());
    // "Today" and "Yesterday" depend on the day and the time zone, not only on the entries.
    const QDateTime now = localTimeOf(m_clock);
    const QPair<QDate, int> headedFor(now.date(), now.offsetFromUtc());
    if (m_built && list == m_shown && headedFor == m_headedFor)
        return;
    m_built = true;
    m_shown = list;
    m_headedFor = headedFor;

    Controls::clearLayout(m_sectionColumn);
    for (const Day &day : days(list)) {
        auto *section = new QWidget(m_sections);
        section->setObjectName(QStringLiteral("historyDay"));
        auto *sectionColumn = new QVBoxLayout(section);
        sectionColumn->setContentsMargins(0, 0, 0, 0);
        sectionColumn->setSpacing(8);
        sectionColumn->addWidget(new SectionHeading(dayTitle(day.entries.first().date, now), std::nullopt, section));
        auto *card = new Card(false, 14, section);
        card->setObjectName(QStringLiteral("historyCard"));
        auto *rows = new QVBoxLayout(card);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        bool first = true;
        for (const Entry &entry : day.entries) {
            if (!first) {
                auto *divider = new QWidget(card);
                auto *inset = new QHBoxLayout(divider);
                inset->setContentsMargins(44, 0, 0, 0);
                auto *line = Controls::hairline(divider);
                line->setObjectName(QStringLiteral("historyDivider"));
                inset->addWidget(line);
                rows->addWidget(divider);
            }
            first = false;
            rows->addWidget(row(entry, card));
        }
        sectionColumn->addWidget(card);
        m_sectionColumn->addWidget(section);
    }
}

QWidget *HistoryPane::row(const Entry &entry, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("historyRow"));
    row->setProperty("entryId", entry.id);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 10, 12, 10);
    line->setSpacing(10);
    auto *icon = new SymbolView(entry.symbol, 12, &Theme::accent, row);
    icon->setCircle(24, [] { return Theme::alpha(Theme::accent(), 0.12); });
    line->addWidget(icon, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *top = new QHBoxLayout;
    auto *title = Controls::label(entry.title, 12.5, QFont::DemiBold, Controls::Tone::text, row);
    title->setObjectName(QStringLiteral("historyRowTitle"));
    title->setWordWrap(true);
    // At most two lines.
    title->setMaximumHeight(2 * QFontMetrics(title->font()).lineSpacing() + 1);
    top->addWidget(title, 1);
    auto *time = Controls::label(LocaleFormat::shortTime(entry.date), 11, QFont::Normal, Controls::Tone::secondary, row);
    time->setObjectName(QStringLiteral("historyRowTime"));
    top->addWidget(time, 0, Qt::AlignTop);
    texts->addLayout(top);
    auto *body = Controls::label(entry.body, 12, QFont::Normal, Controls::Tone::secondary, row);
    body->setObjectName(QStringLiteral("historyRowBody"));
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    texts->addWidget(body);
    if (entry.onThisMac) {
        auto *local = Controls::label(tr("Saved on this computer"), 10.5, QFont::Normal,
                                      Controls::Tone::secondary, row);
        local->setObjectName(QStringLiteral("historyRowLocal"));
        texts->addWidget(local);
    }
    line->addLayout(texts, 1);
    return row;
}
