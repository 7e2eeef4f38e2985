#include "ui/watchers/WatchersPane.h"

#include "ui/Controls.h"
#include "ui/EmptyState.h"
#include "ui/conversation/Composer.h"
#include "ui/Icons.h"
#include "ui/Theme.h"
#include "ui/watchers/WatcherRowView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

WatchersPane::WatchersPane(WatcherListModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_headingBox = new QWidget(this);
    auto *headingRow = new QHBoxLayout(m_headingBox);
    headingRow->setContentsMargins(16, 12, 16, 2);
    auto *heading = new SectionHeading(tr("Your watchers"), std::nullopt, m_headingBox);
    headingRow->addWidget(heading, 1);
    m_headingTrailing = Controls::label(QString(), 11, QFont::Normal, Controls::Tone::secondary, m_headingBox);
    m_headingTrailing->setObjectName(QStringLiteral("watcherCounts"));
    headingRow->addWidget(m_headingTrailing, 0, Qt::AlignBaseline);
    column->addWidget(m_headingBox);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("watcherList"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(m_scroll);
    content->setObjectName(QStringLiteral("watcherListContent"));
    m_list = new QVBoxLayout(content);
    m_list->setContentsMargins(14, 14, 14, 14);
    m_list->setSpacing(8);

    // The storage warning.
    auto *warning = new Card(false, 14, content);
    m_warning = warning;
    m_warning->setObjectName(QStringLiteral("storageWarning"));
    auto *warningRow = new QHBoxLayout(m_warning);
    warningRow->setContentsMargins(12, 12, 12, 12);
    warningRow->setSpacing(10);
    warningRow->addWidget(new SymbolView(QString::fromLatin1(Icons::sym("exclamationmark.triangle.fill")), 14, &Theme::warning, m_warning),
                          0, Qt::AlignTop);
    auto *warningColumn = new QVBoxLayout;
    warningColumn->setSpacing(6);
    m_warningText = Controls::label(QString(), 12, QFont::Normal, Controls::Tone::text, m_warning);
    m_warningText->setWordWrap(true);
    warningColumn->addWidget(m_warningText);
    m_retry = Controls::quietButton(QString(), m_warning);
    m_retry->setObjectName(QStringLiteral("retrySavedAccess"));
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->retrySavedAccess();
    });
    warningColumn->addWidget(m_retry, 0, Qt::AlignLeft);
    warningRow->addLayout(warningColumn, 1);
    m_list->addWidget(m_warning);

    m_examples = new QWidget(content);
    m_examples->setObjectName(QStringLiteral("watcherExamples"));
    auto *examples = new QVBoxLayout(m_examples);
    examples->setContentsMargins(0, 4, 0, 0);
    examples->setSpacing(6);
    m_empty = new EmptyState(QString::fromLatin1(Icons::sym("waveform.badge.plus")),
                             tr("Nothing is being listened to yet"),
                             tr("Say below, in your own words, what you want to hear about. A few examples:"),
                             m_examples, content);
    m_empty->hide();
    m_empty->setObjectName(QStringLiteral("watchersEmpty"));
    m_list->addWidget(m_empty);
    m_list->addStretch(1);
    m_scroll->setWidget(content);
    column->addWidget(m_scroll, 1);

    column->addWidget(Controls::hairline(this));
    m_conversation = new QWidget(this);
    m_conversation->setObjectName(QStringLiteral("conversationArea"));
    auto *conversation = new QVBoxLayout(m_conversation);
    conversation->setContentsMargins(14, 14, 14, 14);
    conversation->setSpacing(10);
    m_conversation->hide();
    column->addWidget(m_conversation);

    if (m_model)
        connect(m_model, &WatcherListModel::changed, this, &WatchersPane::refresh);
    refresh();
}

QString WatchersPane::countSummary(const WatcherListModel::Counts &counts)
{
    QString text = tr("%1 on the server · %2 on this computer").arg(QString::number(counts.server), QString::number(counts.thisMac));
    if (counts.otherDevices != 0)
        text += QStringLiteral(" · ") + tr("%1 on other devices").arg(QString::number(counts.otherDevices));
    return text;
}

void WatchersPane::setConversationArea(QWidget *area)
{
    area->setParent(m_conversation);
    m_conversation->layout()->addWidget(area);
    m_conversation->show();
}

QList<WatcherRowView *> WatchersPane::rows() const
{
    QList<WatcherRowView *> out;
    for (int i = 0; i < m_list->count(); ++i) {
        if (auto *row = qobject_cast<WatcherRowView *>(m_list->itemAt(i)->widget()))
            out.append(row);
    }
    return out;
}

void WatchersPane::refresh()
{
    if (!m_model)
        return;
    const QList<WatcherRow> rows = m_model->watcherRows();

    m_headingBox->setVisible(!rows.isEmpty());
    m_headingTrailing->setText(countSummary(m_model->counts()));

    const std::optional<QString> warning = m_model->storageWarning();
    m_warning->setVisible(warning.has_value());
    m_warningText->setText(warning.value_or(QString()));
    const bool retrying = m_model->isRetryingSavedAccess();
    m_retry->setText(retrying ? tr("Requesting access…") : tr("Retry saved access"));
    m_retry->setEnabled(!retrying);

    // Rows keep their view (and an open editor) from one list to the next by identifier; the layout is
    // rebuilt only when the order or the set of rows changed.
    QStringList order;
    for (const WatcherRow &row : rows)
        order << row.model.id;
    QStringList shown;
    for (WatcherRowView *view : this->rows())
        shown << view->row().id;
    const bool reorder = order != shown;
    QHash<QString, WatcherRowView *> kept;
    if (reorder) {
        for (WatcherRowView *view : std::as_const(m_rows))
            m_list->removeWidget(view);
    }
    int at = m_list->indexOf(m_warning) + 1;
    for (const WatcherRow &row : rows) {
        WatcherRow guarded = row;
        const WatcherRowModel model = row.model;
        guarded.actions.remove = [this, model, remove = row.actions.remove] { confirmRemoval(model, remove); };
        WatcherRowView *view = m_rows.take(row.model.id);
        if (view)
            view->setRow(std::move(guarded));
        else
            view = new WatcherRowView(std::move(guarded), m_model, m_list->parentWidget());
        kept.insert(row.model.id, view);
        if (reorder)
            m_list->insertWidget(at++, view);
    }
    for (WatcherRowView *gone : std::as_const(m_rows)) {
        gone->hide();
        gone->deleteLater();
    }
    m_rows = kept;
    if (rows.isEmpty() && m_empty->isHidden())
        chooseExamples();
    m_empty->setVisible(rows.isEmpty());
}

void WatchersPane::chooseExamples()
{
    Controls::clearLayout(m_examples->layout());
    QStringList chosen = Composer::examples();
    std::shuffle(chosen.begin(), chosen.end(), *QRandomGenerator::global());
    for (const QString &text : chosen.mid(0, 3)) {
        QPushButton *example = Controls::plainButton(text, m_examples);
        example->setObjectName(QStringLiteral("example"));
        example->setFont(Theme::font(12));
        connect(example, &QPushButton::clicked, this, [this, text] { Q_EMIT exampleChosen(text); });
        m_examples->layout()->addWidget(example);
        m_examples->layout()->setAlignment(example, Qt::AlignHCenter);
    }
}

QList<QPushButton *> WatchersPane::exampleButtons() const
{
    return m_examples->findChildren<QPushButton *>(QStringLiteral("example"));
}

void WatchersPane::confirmRemoval(const WatcherRowModel &row, std::function<void()> remove)
{
    if (m_removal)
        m_removal->close();
    auto *box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("removalConfirmation"));
    box->setTextFormat(Qt::PlainText);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(tr("Delete"));
    box->setText(tr("Delete “%1”?").arg(row.title));
    box->setInformativeText(row.place == WatcherRowModel::Place::thisMac
                                ? tr("The watcher stops listening and is removed from this computer.")
                                : tr("The watcher stops listening and leaves all your devices."));
    QPushButton *confirm = box->addButton(tr("Delete"), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("confirmRemoval"));
    QPushButton *cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::buttonClicked, box, [box, confirm, remove = std::move(remove)](QAbstractButton *button) {
        if (button == confirm && remove)
            remove();
        box->close();
    });
    m_removal = box;
    box->open();
}
