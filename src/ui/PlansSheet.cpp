#include "ui/PlansSheet.h"

#include "platform/LocaleFormat.h"
#include "ui/Controls.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QCoro::Task<void> reloadPlan(QPointer<ContentModel> model, std::stop_token token)
{
    if (!model || token.stop_requested())
        co_return;
    co_await model->refreshPlan();
}


} // namespace

QString PlansSheet::fallbackName(const QString &plan)
{
    if (plan == QLatin1String("pro"))
        return QStringLiteral("Plus");
    if (plan == QLatin1String("power"))
        return QStringLiteral("Pro");
    return tr("Free");
}

QString PlansSheet::planName(const QString &plan, const std::optional<PlanCatalog> &catalog)
{
    if (catalog) {
        for (const PlanCatalog::Plan &entry : catalog->plans) {
            if (entry.plan == plan)
                return entry.name;
        }
    }
    return fallbackName(plan);
}

QString PlansSheet::currentLine(const UsageStatus &usage, const std::optional<PlanCatalog> &catalog)
{
    const QString name = planName(usage.plan, catalog);
    const QString used = QString::number(usage.activeRules);
    const QString limit = QString::number(usage.limits.activeRules);
    return tr("You are on %1: %2 of %3 watchers active.").arg(name, used, limit);
}

QString PlansSheet::price(const PlanCatalog::Plan &plan, const QString &currency, bool yearly)
{
    if (!plan.prices)
        return tr("Free");
    const qint64 cents = yearly ? plan.prices->year : plan.prices->month;
    return LocaleFormat::currency(double(cents) / 100.0, currency.toUpper())
        + (yearly ? tr("/year") : tr("/month"));
}

QStringList PlansSheet::benefits(const PlanLimits &limits)
{
    // One and many are whole texts of their own, the count already written in the locale's digits.
    auto counted = [](qint64 n, const QString &one, const QString &many) { return (n == 1 ? one : many).arg(LocaleFormat::integer(n)); };
    QStringList lines;
    lines << counted(limits.activeRules, tr("%1 watcher"), tr("%1 watchers"));
    if (limits.keptPages && *limits.keptPages > 0)
        lines << counted(*limits.keptPages, tr("%1 server page 24/7"), tr("%1 server pages 24/7"));
    if (limits.aiParsesPerMonth)
        lines << tr("%1 chat setups/month").arg(LocaleFormat::integer(*limits.aiParsesPerMonth));
    if (limits.devices)
        lines << counted(*limits.devices, tr("%1 device"), tr("%1 devices"));
    if (limits.historyDays)
        lines << tr("%1-day history").arg(QString::number(*limits.historyDays));
    return lines;
}

PlansSheet::PlansSheet(ContentModel *model, QWidget *parent)
    : QDialog(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("plansSheet"));
    setWindowTitle(tr("Plans"));
    setModal(true);
    setFixedWidth(640);
    setPalette(Theme::palette());
    setStyleSheet(Theme::shared().styleSheet());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);

    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto *title = Controls::label(tr("Plans"), 20, QFont::Bold, Controls::Tone::text, this);
    title->setObjectName(QStringLiteral("plansTitle"));
    titles->addWidget(title);
    m_current = Controls::label(QString(), 12, QFont::Normal, Controls::Tone::secondary, this);
    m_current->setObjectName(QStringLiteral("plansCurrentLine"));
    titles->addWidget(m_current);
    header->addLayout(titles);
    header->addStretch(1);

    auto *segments = new QFrame(this);
    segments->setObjectName(QStringLiteral("segments"));
    auto *segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(2, 2, 2, 2);
    segmentRow->setSpacing(2);
    m_monthly = new QPushButton(tr("Monthly"), segments);
    m_monthly->setObjectName(QStringLiteral("plansMonthly"));
    m_yearlyButton = new QPushButton(tr("Yearly"), segments);
    m_yearlyButton->setObjectName(QStringLiteral("plansYearly"));
    for (QPushButton *b : {m_monthly, m_yearlyButton}) {
        b->setProperty("kind", QStringLiteral("segment"));
        b->setCheckable(true);
        b->setAutoDefault(false);
        segmentRow->addWidget(b);
    }
    m_monthly->setChecked(true);
    connect(m_monthly, &QPushButton::clicked, this, [this] { setYearly(false); });
    connect(m_yearlyButton, &QPushButton::clicked, this, [this] { setYearly(true); });
    header->addWidget(segments, 0, Qt::AlignTop);
    column->addLayout(header);

    m_cards = new QWidget(this);
    m_cards->setObjectName(QStringLiteral("plansCards"));
    m_cardRow = new QHBoxLayout(m_cards);
    m_cardRow->setContentsMargins(0, 0, 0, 0);
    m_cardRow->setSpacing(10);
    column->addWidget(m_cards);

    auto *note = Controls::label(
        tr("Server page = a signed-in site (bank, store, dashboard) watched 24/7 without the computer on. Payment and card stay with Stripe."),
        11, QFont::Normal, Controls::Tone::secondary, this);
    note->setObjectName(QStringLiteral("plansNote"));
    note->setWordWrap(true);
    column->addWidget(note);

    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    auto *close = Controls::plainButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("plansClose"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(close);
    column->addLayout(footer);

    // Closing the sheet in any way clears the model's flag.
    connect(this, &QDialog::finished, this, [this] {
        m_reload.cancel();
        if (m_model)
            m_model->setShowingPlans(false);
    });
    if (m_model)
        connect(m_model, &ContentModel::changed, this, &PlansSheet::refresh);
    connect(&Theme::shared(), &Theme::changed, this, [this] {
        setPalette(Theme::palette());
    setStyleSheet(Theme::shared().styleSheet());
        refresh();
    });
    refresh();
}

void PlansSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_reload.start([model = m_model](std::stop_token token) { return reloadPlan(model, std::move(token)); }, "ui",
                   "plans sheet reload");
}

void PlansSheet::setYearly(bool yearly)
{
    m_yearly = yearly;
    m_monthly->setChecked(!yearly);
    m_yearlyButton->setChecked(yearly);
    refresh();
}

void PlansSheet::refresh()
{
    if (!m_model)
        return;
    const auto usage = m_model->usage();
    const auto catalog = m_model->planCatalog();
    m_current->setVisible(usage.has_value());
    if (usage)
        m_current->setText(currentLine(*usage, catalog));

    Controls::clearLayout(m_cardRow);
    if (catalog) {
        for (const PlanCatalog::Plan &plan : catalog->plans)
            m_cardRow->addWidget(card(plan, catalog->currency), 1);
    } else {
        auto *waiting = new QWidget(m_cards);
        waiting->setObjectName(QStringLiteral("plansLoading"));
        waiting->setFixedHeight(220);
        auto *center = new QHBoxLayout(waiting);
        center->addWidget(new Spinner(18, waiting), 0, Qt::AlignCenter);
        m_cardRow->addWidget(waiting, 1);
    }
    // The sheet fits what it now holds once the new cards are laid out: they are taller than the
    // waiting indicator, and wrapped lines need more height than the layout's minimum says.
    QTimer::singleShot(0, this, &PlansSheet::fitContent);
}

void PlansSheet::fitContent()
{
    if (!isVisible())
        return;
    layout()->activate();
    const int needed = hasHeightForWidth() ? heightForWidth(width()) : sizeHint().height();
    if (needed > 0)
        resize(width(), qMax(minimumHeight(), needed));
}

QWidget *PlansSheet::card(const PlanCatalog::Plan &plan, const QString &currency)
{
    const auto usage = m_model->usage();
    const bool current = usage && usage->plan == plan.plan;

    auto *frame = new QFrame(m_cards);
    frame->setObjectName(QStringLiteral("planCard_") + plan.plan);
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->setMinimumHeight(270);
    // Styled by the theme's sheet through a property; the plan's identifier never enters a style sheet.
    frame->setProperty("planCard", current ? QStringLiteral("current") : QStringLiteral("other"));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    auto *nameRow = new QHBoxLayout;
    auto *name = Controls::label(plan.name, 15, QFont::Bold, Controls::Tone::text, frame);
    name->setObjectName(QStringLiteral("planName"));
    nameRow->addWidget(name);
    nameRow->addStretch(1);
    if (current) {
        auto *badge = Controls::label(tr("Your plan"), 10, QFont::Bold, Controls::Tone::good, frame);
        badge->setObjectName(QStringLiteral("planBadge"));
        badge->setProperty("badge", QStringLiteral("good"));
        nameRow->addWidget(badge);
    }
    column->addLayout(nameRow);

    auto *priceLabel = Controls::label(price(plan, currency, m_yearly), 18, QFont::Bold, Controls::Tone::text, frame);
    priceLabel->setObjectName(QStringLiteral("planPrice"));
    column->addWidget(priceLabel);

    auto *lines = new QVBoxLayout;
    lines->setSpacing(6);
    for (const QString &line : benefits(plan.limits)) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        auto *check = new SymbolView(QString::fromLatin1(Icons::sym("checkmark")), 9, &Theme::good, frame);
        row->addWidget(check, 0, Qt::AlignTop);
        auto *text = Controls::label(line, 12, QFont::Normal, Controls::Tone::text, frame);
        text->setObjectName(QStringLiteral("planBenefit"));
        text->setWordWrap(true);
        row->addWidget(text, 1);
        lines->addLayout(row);
    }
    column->addLayout(lines);
    column->addStretch(1);
    column->addSpacing(4);
    if (QPushButton *button = action(plan, current)) {
        button->setParent(frame);
        column->addWidget(button);
    }
    return frame;
}

QPushButton *PlansSheet::action(const PlanCatalog::Plan &plan, bool current)
{
    const auto usage = m_model->usage();
    const bool paid = usage && usage->plan != QLatin1String("free");
    QPushButton *button = nullptr;
    if (paid && current) {
        button = Controls::plainButton(tr("Manage subscription"));
    } else if (!plan.prices || current) {
        return nullptr;
    } else {
        button = Controls::primaryButton(paid ? tr("Change plan")
                                              : tr("Get %1").arg(plan.name));
        button->setEnabled(usage && usage->billingAvailable);
    }
    button->setObjectName(QStringLiteral("planAction"));
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->openBilling();
    });
    return button;
}
