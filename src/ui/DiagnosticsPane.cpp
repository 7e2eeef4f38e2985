#include "ui/DiagnosticsPane.h"

#include "alerts/AlertPresentation.h"
#include "alerts/SoundLibrary.h"
#include "api/Alert.h"
#include "platform/LocaleFormat.h"
#include "ui/Controls.h"
#include "ui/Theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString all = QStringLiteral("all");
}

QMap<QString, QString> DiagnosticsPane::names(const ContentModel &model)
{
    QMap<QString, QString> map;
    for (const ContentModel::LocalWatcher &watcher : model.localWatchers())
        map.insert(watcher.id.toString(QUuid::WithoutBraces).toUpper(), watcher.title);
    for (const auto &[id, title] : model.monitorTitles())
        map.insert(id, title);
    return map;
}

QString DiagnosticsPane::soundName(const QString &soundID)
{
    if (auto asset = SoundLibrary::find(soundID))
        return asset->title;
    if (auto key = fromRaw<SoundKey>(soundID))
        return label(*key);
    return QStringLiteral("Indisponível");
}

DiagnosticsPane::DiagnosticsPane(ContentModel *model, QString selected, QWidget *parent)
    : QDialog(parent)
    , m_model(model)
    , m_selected(std::move(selected))
{
    setObjectName(QStringLiteral("diagnosticsPane"));
    setWindowTitle(QStringLiteral("Diagnóstico"));
    setFixedSize(620, 560);
    setPalette(Theme::palette());
    setStyleSheet(Theme::shared().styleSheet());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->addWidget(Controls::label(QStringLiteral("Diagnóstico"), 22, QFont::Bold, Controls::Tone::text, this));
    header->addStretch(1);
    auto *close = Controls::plainButton(QStringLiteral("Fechar"), this);
    close->setObjectName(QStringLiteral("diagnosticsClose"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(close);
    column->addLayout(header);

    auto *explanation = Controls::label(
        QStringLiteral("Captura → comparação → alerta → áudio e faixa. Registros locais, sem o conteúdo das páginas. "
                       "Áudio iniciado confirma a reprodução pelo app, não o volume do dispositivo."),
        11, QFont::Normal, Controls::Tone::secondary, this);
    explanation->setWordWrap(true);
    column->addWidget(explanation);

    auto *pickerRow = new QHBoxLayout;
    pickerRow->addWidget(Controls::label(QStringLiteral("Monitor"), 12, QFont::Normal, Controls::Tone::text, this));
    m_picker = new QComboBox(this);
    m_picker->setObjectName(QStringLiteral("diagnosticsPicker"));
    m_picker->setMinimumWidth(200);
    connect(m_picker, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_filling && index >= 0)
            select(m_picker->itemData(index).toString());
    });
    pickerRow->addWidget(m_picker);
    pickerRow->addStretch(1);
    column->addLayout(pickerRow);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 6, 0);
    list->setSpacing(8);

    m_rule = new QWidget(content);
    m_rule->setObjectName(QStringLiteral("ruleDetails"));
    auto *rule = new QVBoxLayout(m_rule);
    rule->setContentsMargins(0, 0, 0, 0);
    m_ruleToggle = new QToolButton(m_rule);
    m_ruleToggle->setObjectName(QStringLiteral("ruleDetailsToggle"));
    m_ruleToggle->setProperty("kind", QStringLiteral("disclosure"));
    m_ruleToggle->setText(QStringLiteral("Detalhes da regra"));
    m_ruleToggle->setCheckable(true);
    m_ruleToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_ruleToggle->setArrowType(Qt::RightArrow);
    rule->addWidget(m_ruleToggle, 0, Qt::AlignLeft);
    m_ruleText = Controls::label(QString(), 11, QFont::Normal, Controls::Tone::text, m_rule);
    m_ruleText->setObjectName(QStringLiteral("ruleDetailsText"));
    m_ruleText->setWordWrap(true);
    m_ruleText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_ruleText->hide();
    rule->addWidget(m_ruleText);
    connect(m_ruleToggle, &QToolButton::toggled, this, [this](bool open) {
        m_ruleToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        m_ruleText->setVisible(open);
    });
    list->addWidget(m_rule);

    auto *records = new QWidget(content);
    records->setObjectName(QStringLiteral("diagnosticsRecords"));
    m_records = new QVBoxLayout(records);
    m_records->setContentsMargins(0, 0, 0, 0);
    m_records->setSpacing(8);
    list->addWidget(records);

    m_waiting = Controls::label(QStringLiteral("Aguardando a próxima leitura ou alerta."), 12, QFont::Normal,
                                Controls::Tone::secondary, content);
    m_waiting->setObjectName(QStringLiteral("diagnosticsWaiting"));
    list->addWidget(m_waiting);
    list->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    m_storageFailed = Controls::label(
        QStringLiteral("Não foi possível salvar o diagnóstico; os registros desta sessão continuam visíveis."), 13,
        QFont::Normal, Controls::Tone::warning, this);
    m_storageFailed->setObjectName(QStringLiteral("diagnosticsStorageFailed"));
    m_storageFailed->setWordWrap(true);
    column->addWidget(m_storageFailed);

    if (m_model) {
        connect(m_model, &ContentModel::changed, this, &DiagnosticsPane::refresh);
        if (DiagnosticsLog *log = m_model->diagnostics()) {
            connect(log, &DiagnosticsLog::entriesChanged, this, &DiagnosticsPane::refresh);
            connect(log, &DiagnosticsLog::storageFailedChanged, this, &DiagnosticsPane::refresh);
        }
    }
    connect(&Theme::shared(), &Theme::changed, this, [this] {
        setPalette(Theme::palette());
    setStyleSheet(Theme::shared().styleSheet());
        refresh();
    });
    refresh();
}

void DiagnosticsPane::select(const QString &selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    m_ruleToggle->setChecked(false);
    refresh();
}

void DiagnosticsPane::fillPicker()
{
    m_filling = true;
    m_picker->clear();
    m_picker->addItem(QStringLiteral("Todos"), all);
    const QMap<QString, QString> map = names(*m_model);
    // Keys in ascending order (QMap's order: the identifiers as plain strings).
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        m_picker->addItem(it.value(), it.key());
    const int index = m_picker->findData(m_selected);
    m_picker->setCurrentIndex(index);
    m_filling = false;
}

QList<DiagnosticsLog::Entry> DiagnosticsPane::shownEntries() const
{
    QList<DiagnosticsLog::Entry> shown;
    if (!m_model || !m_model->diagnostics())
        return shown;
    const QList<DiagnosticsLog::Entry> &entries = m_model->diagnostics()->entries();
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        if (m_selected == all || (it->monitorID && *it->monitorID == m_selected))
            shown << *it;
    }
    return shown;
}

void DiagnosticsPane::refresh()
{
    if (!m_model)
        return;
    fillPicker();
    const QMap<QString, QString> map = names(*m_model);

    std::optional<QString> explanation;
    if (m_selected != all) {
        for (const ContentModel::LocalWatcher &watcher : m_model->localWatchers()) {
            if (watcher.id.toString(QUuid::WithoutBraces).toUpper() == m_selected)
                explanation = watcher.ruleExplanation;
        }
    }
    m_rule->setVisible(explanation.has_value());
    m_ruleText->setText(explanation.value_or(QString()));

    Controls::clearLayout(m_records);
    for (const DiagnosticsLog::Entry &entry : shownEntries())
        m_records->addWidget(card(entry, map, m_records->parentWidget()));

    DiagnosticsLog *log = m_model->diagnostics();
    m_waiting->setVisible(!log || log->entries().isEmpty());
    m_storageFailed->setVisible(log && log->storageFailed());
}

QWidget *DiagnosticsPane::card(const DiagnosticsLog::Entry &entry, const QMap<QString, QString> &names, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("diagnosticsRecord"));
    frame->setProperty("fillCard", true);
    frame->setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(3);

    auto *top = new QHBoxLayout;
    auto *time = Controls::label(LocaleFormat::date(entry.date, QStringLiteral("jms")), 11, QFont::Normal,
                                 Controls::Tone::text, frame);
    time->setObjectName(QStringLiteral("recordTime"));
    top->addWidget(time);
    auto *code = Controls::label(DiagnosticsLog::labels().value(entry.code, entry.code), 11, QFont::DemiBold,
                                 Controls::Tone::text, frame);
    code->setObjectName(QStringLiteral("recordLabel"));
    top->addWidget(code);
    top->addStretch(1);
    if (entry.count) {
        auto *count = Controls::label(QString::number(*entry.count), 11, QFont::Normal, Controls::Tone::text, frame);
        count->setObjectName(QStringLiteral("recordCount"));
        top->addWidget(count);
    }
    column->addLayout(top);

    auto secondary = [&](const QString &name, const QString &text) {
        auto *l = Controls::label(text, 11, QFont::Normal, Controls::Tone::secondary, frame);
        l->setObjectName(name);
        column->addWidget(l);
        return l;
    };
    QString watcher = QStringLiteral("Aplicativo / entrega");
    if (entry.monitorID && names.contains(*entry.monitorID))
        watcher = names.value(*entry.monitorID);
    QLabel *watcherLine = secondary(QStringLiteral("recordWatcher"), watcher);
    watcherLine->setWordWrap(false);
    if (entry.soundID)
        secondary(QStringLiteral("recordSound"), QStringLiteral("Som: ") + soundName(*entry.soundID));
    if (entry.elapsedMs)
        secondary(QStringLiteral("recordElapsed"),
                  QStringLiteral("Até esta etapa: ") + QString::number(*entry.elapsedMs) + QStringLiteral(" ms"));
    if (entry.traceID)
        secondary(QStringLiteral("recordTrace"), QStringLiteral("Alerta ") + entry.traceID->left(8));
    return frame;
}
