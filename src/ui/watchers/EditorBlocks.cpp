#include "ui/watchers/EditorBlocks.h"

#include "alerts/AlertText.h"
#include "alerts/SoundLibrary.h"
#include "platform/Lang.h"
#include "ui/ContentView.h"
#include "ui/Controls.h"
#include "ui/Icons.h"
#include "ui/Theme.h"
#include "ui/watchers/EditorSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSlider>
#include <QWheelEvent>
#include <QVBoxLayout>

#include <cmath>

namespace EditorBlocks {

ChoiceChip *chip(EditorSection *section, const QString &title, std::optional<QString> symbol, std::optional<QColor> swatch,
                 bool selected, std::function<void()> action, const QString &help)
{
    auto *chip = new ChoiceChip(title, std::move(symbol), std::move(swatch), selected, section);
    if (!help.isEmpty())
        chip->setToolTip(help);
    QObject::connect(chip, &ChoiceChip::clicked, chip, [action = std::move(action)] { action(); });
    section->add(chip);
    return chip;
}

} // namespace EditorBlocks

using EditorBlocks::chip;

namespace {

QLabel *hint(const QString &text, QWidget *parent)
{
    return Controls::label(text, 10.5, QFont::Normal, Controls::Tone::secondary, parent);
}

// A slider inside the scrolling list: a wheel over it while it is not focused scrolls the list instead
// of moving it, and a wheel never gives it the focus.
class ListSlider : public QSlider
{
public:
    explicit ListSlider(QWidget *parent)
        : QSlider(Qt::Horizontal, parent)
    {
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        if (!hasFocus()) {
            event->ignore();
            return;
        }
        QSlider::wheelEvent(event);
    }
};

} // namespace

// ---- VolumeEditor ----

VolumeEditor::VolumeEditor(double volume, std::function<void(double)> save, QWidget *parent)
    : QWidget(parent)
    , m_save(std::move(save))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    const QString title = L::t("Volume deste monitor", "This watcher's volume");
    m_section = new EditorSection(title, this);
    for (double preset : {0.25, 0.5, 0.75, 1.0}) {
        chip(m_section, label(preset),
             QString::fromLatin1(preset < 0.5 ? Icons::sym("speaker.wave.1.fill") : Icons::sym("speaker.wave.3.fill")),
             std::nullopt, std::abs(volume - preset) < 0.005, [this, preset] { m_save(preset); });
    }
    column->addWidget(m_section);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_slider = new ListSlider(this);
    m_slider->setRange(0, 20); // steps of 0.05
    m_slider->setMaximumWidth(180);
    m_slider->setAccessibleName(title);
    m_slider->setValue(int(std::lround(std::clamp(volume, 0.0, 1.0) * 20)));
    row->addWidget(m_slider, 1);
    m_level = Controls::label(label(level()), 10.5, QFont::Normal, Controls::Tone::secondary, this);
    row->addWidget(m_level);
    row->addWidget(hint(L::t("· ou peça no chat: “abaixe 50%”", "· or ask in the chat: “lower it 50%”"), this));
    row->addStretch(1);
    column->addLayout(row);

    connect(m_slider, &QSlider::valueChanged, this, [this] {
        m_level->setText(label(level()));
        // Keys move the slider without a drag: each move is a choice of its own.
        if (!m_slider->isSliderDown())
            m_save(level());
    });
    connect(m_slider, &QSlider::sliderReleased, this, [this] { m_save(level()); });
}

double VolumeEditor::level() const
{
    return m_slider->value() / 20.0;
}

QString VolumeEditor::label(double volume)
{
    return QString::number(std::llround(volume * 100)) + QLatin1Char('%');
}

// ---- DurationEditor ----

DurationEditor::DurationEditor(qint64 durationMs, std::function<void(qint64)> save, QWidget *parent)
    : QWidget(parent)
    , m_save(std::move(save))
    , m_durationMs(durationMs)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    m_section = new EditorSection(L::t("Tempo na tela", "Time on screen"), this);
    for (qint64 preset : {3000, 5000, 8000, 15000, 30000, 60000, 0})
        chip(m_section, AlertDuration::label(preset), std::nullopt, std::nullopt, preset == durationMs,
             [this, preset] { m_save(preset); });
    column->addWidget(m_section);

    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    m_field = new QLineEdit(text(durationMs), this);
    m_field->setPlaceholderText(L::t("Segundos", "Seconds"));
    m_field->setFixedWidth(76);
    m_field->setAccessibleName(L::t("Duração do alerta em segundos", "Alert duration in seconds"));
    row->addWidget(m_field);
    row->addWidget(hint(L::t("s · 0 fica até você dispensar", "s · 0 stays until dismissed"), this));
    row->addStretch(1);
    m_apply = Controls::quietButton(L::t("Aplicar", "Apply"), this);
    row->addWidget(m_apply);
    column->addLayout(row);

    const auto check = [this] { m_apply->setEnabled(AlertDuration::milliseconds(m_field->text()).has_value()); };
    connect(m_field, &QLineEdit::textChanged, this, check);
    connect(m_apply, &QPushButton::clicked, this, [this] {
        if (const auto milliseconds = AlertDuration::milliseconds(m_field->text()))
            m_save(*milliseconds);
    });
    check();
}

QString DurationEditor::text(qint64 milliseconds)
{
    QString out = QLocale().toString(double(milliseconds) / 1000.0, 'f', 3);
    const QString point = QLocale().decimalPoint();
    if (out.contains(point)) {
        while (out.endsWith(QLatin1Char('0')))
            out.chop(1);
        if (out.endsWith(point))
            out.chop(point.size());
    }
    return out;
}

// ---- DeliveryChoicesEditor ----

DeliveryChoicesEditor::DeliveryChoicesEditor(const Values &values,
                                             std::function<void(const QString &field, const QString &value)> save,
                                             QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    struct Choice
    {
        const char *value;
        QString title;
        const char *symbol;
    };
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    const auto group = [&](QWidget *into, const QString &title, const char *field, const QString &current,
                           std::initializer_list<Choice> choices) {
        auto *section = new EditorSection(title, into);
        for (const Choice &c : choices) {
            const QString value = QString::fromLatin1(c.value);
            const bool selected = value == current;
            chip(section, c.title, QString::fromLatin1(c.symbol), std::nullopt, selected,
                 [save, selected, field = QString::fromLatin1(field), value] {
                     if (!selected)
                         save(field, value);
                 });
        }
        return section;
    };

    column->addWidget(group(this, L::t("Tocar em", "Play on"), "playOn", values.playOn,
                            {{"everywhere", L::t("Celular e computador", "Phone and computer"), Icons::sym("laptopcomputer.and.iphone")},
                             {"phone", L::t("Só no celular", "Phone only"), Icons::sym("iphone")},
                             {"computer", L::t("Só no computador", "Computer only"), Icons::sym("laptopcomputer")}}));
    column->addWidget(group(this, L::t("Alertar", "Alert"), "headphones", values.headphones,
                            {{"any", L::t("Sempre", "Always"), Icons::sym("bell")},
                             {"with", L::t("Só com fone", "Only with headphones"), Icons::sym("headphones")},
                             {"without", L::t("Só sem fone", "Only without headphones"), Icons::sym("speaker.wave.2")}}));
    column->addWidget(group(this, L::t("Texto do alerta", "Alert text"), "detail", values.detail,
                            {{"brief", L::t("Resumido", "Brief"), Icons::sym("text.alignleft")},
                             {"full", L::t("Completo", "Full"), Icons::sym("text.justify")}}));
    column->addWidget(group(this, L::t("Aviso na tela", "On screen"), "visual", flag(values.visual),
                            {{"true", L::t("Mostrar", "Show"), Icons::sym("rectangle.topthird.inset.filled")},
                             {"false", L::t("Só som", "Sound only"), Icons::sym("speaker.wave.2")}}));

    auto *repeat = new QWidget(this);
    auto *repeatColumn = new QVBoxLayout(repeat);
    repeatColumn->setContentsMargins(0, 0, 0, 0);
    repeatColumn->setSpacing(5);
    repeatColumn->addWidget(group(repeat, L::t("Repetir o som", "Repeat the sound"), "alarm", flag(values.alarm),
                                  {{"false", L::t("Uma vez", "Once"), Icons::sym("1.circle")},
                                   {"true", L::t("Até eu parar (alarme)", "Until I stop it (alarm)"), Icons::sym("alarm")}}));
    if (values.alarm) {
        auto *note = hint(L::t("Aqui toca até você clicar na faixa (por isso sempre aparece). No celular, até tocar em Parar.",
                               "Here it rings until you click the stripe, so it always shows. On the phone, until you tap Stop."),
                          repeat);
        note->setObjectName(QStringLiteral("alarmNote"));
        note->setWordWrap(true);
        repeatColumn->addWidget(note);
    }
    column->addWidget(repeat);

    column->addWidget(group(this, L::t("Volume no celular", "Volume on the phone"), "phoneStream", values.phoneStream,
                            {{"notification", L::t("Toques e notificações", "Ring and notifications"), Icons::sym("bell.badge")},
                             {"media", L::t("Mídia", "Media"), Icons::sym("music.note")}}));
    column->addWidget(group(this, L::t("Vibração no celular", "Vibration on the phone"), "vibration", values.vibration,
                            {{"standard", L::t("Padrão", "Standard"), Icons::sym("iphone.radiowaves.left.and.right")},
                             {"none", L::t("Sem vibração", "None"), Icons::sym("iphone.slash")},
                             {"short", L::t("Curta", "Short"), Icons::sym("minus")},
                             {"long", L::t("Longa", "Long"), Icons::sym("minus.rectangle")},
                             {"heartbeat", L::t("Batida de coração", "Heartbeat"), Icons::sym("heart")},
                             {"pulses", L::t("Pulsos", "Pulses"), Icons::sym("waveform")}}));
}

// ---- SoundLibraryButton ----

SoundLibraryButton::SoundLibraryButton(QString targetID, QWidget *parent)
    : QPushButton(parent)
    , m_targetID(std::move(targetID))
{
    setProperty("kind", QStringLiteral("quiet"));
    setCursor(Qt::PointingHandCursor);
    const qsizetype count = SoundLibrary::all().size() + 5; // the catalogue and the five built-in sounds
    setText(L::t("Escolher entre todos os ", "Choose from all ") + QString::number(count) + L::t(" sons…", " sounds…"));
    setIcon(Icons::icon(QString::fromLatin1(Icons::sym("music.note.list")), 12, Theme::text()));
    connect(this, &QPushButton::clicked, this, [this] { ContentView::postOpenSoundLibrary(m_targetID); });
}
