#include "ui/watchers/EditorBlocks.h"

#include "alerts/AlertText.h"
#include "alerts/SoundLibrary.h"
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
    const QString title = tr("This watcher's volume");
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
    row->addWidget(hint(tr("· or ask in the chat: “lower it 50%”"), this));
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
    m_section = new EditorSection(tr("Time on screen"), this);
    for (qint64 preset : {3000, 5000, 8000, 15000, 30000, 60000, 0})
        chip(m_section, AlertDuration::label(preset), std::nullopt, std::nullopt, preset == durationMs,
             [this, preset] { m_save(preset); });
    column->addWidget(m_section);

    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    m_field = new QLineEdit(text(durationMs), this);
    m_field->setPlaceholderText(tr("Seconds"));
    m_field->setFixedWidth(76);
    m_field->setAccessibleName(tr("Alert duration in seconds"));
    row->addWidget(m_field);
    row->addWidget(hint(tr("s · 0 stays until dismissed"), this));
    row->addStretch(1);
    m_apply = Controls::quietButton(tr("Apply"), this);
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

    column->addWidget(group(this, tr("Play on"), "playOn", values.playOn,
                            {{"everywhere", tr("Phone and computer"), Icons::sym("laptopcomputer.and.iphone")},
                             {"phone", tr("Phone only"), Icons::sym("iphone")},
                             {"computer", tr("Computer only"), Icons::sym("laptopcomputer")}}));
    column->addWidget(group(this, tr("Alert"), "headphones", values.headphones,
                            {{"any", tr("Always"), Icons::sym("bell")},
                             {"with", tr("Only with headphones"), Icons::sym("headphones")},
                             {"without", tr("Only without headphones"), Icons::sym("speaker.wave.2")}}));
    column->addWidget(group(this, tr("Alert text"), "detail", values.detail,
                            {{"brief", tr("Brief"), Icons::sym("text.alignleft")},
                             {"full", tr("Full"), Icons::sym("text.justify")}}));
    column->addWidget(group(this, tr("On screen"), "visual", flag(values.visual),
                            {{"true", tr("Show"), Icons::sym("rectangle.topthird.inset.filled")},
                             {"false", tr("Sound only"), Icons::sym("speaker.wave.2")}}));

    auto *repeat = new QWidget(this);
    auto *repeatColumn = new QVBoxLayout(repeat);
    repeatColumn->setContentsMargins(0, 0, 0, 0);
    repeatColumn->setSpacing(5);
    repeatColumn->addWidget(group(repeat, tr("Repeat the sound"), "alarm", flag(values.alarm),
                                  {{"false", tr("Once"), Icons::sym("1.circle")},
                                   {"true", tr("Until I stop it (alarm)"), Icons::sym("alarm")}}));
    if (values.alarm) {
        auto *note = hint(tr("Here it rings until you click the stripe, so it always shows. On the phone, until you tap Stop."),
                          repeat);
        note->setObjectName(QStringLiteral("alarmNote"));
        note->setWordWrap(true);
        repeatColumn->addWidget(note);
    }
    column->addWidget(repeat);

    column->addWidget(group(this, tr("Volume on the phone"), "phoneStream", values.phoneStream,
                            {{"notification", tr("Ring and notifications"), Icons::sym("bell.badge")},
                             {"media", tr("Media"), Icons::sym("music.note")}}));
    column->addWidget(group(this, tr("Vibration on the phone"), "vibration", values.vibration,
                            {{"standard", tr("Standard"), Icons::sym("iphone.radiowaves.left.and.right")},
                             {"none", tr("None"), Icons::sym("iphone.slash")},
                             {"short", tr("Short"), Icons::sym("minus")},
                             {"long", tr("Long"), Icons::sym("minus.rectangle")},
                             {"heartbeat", tr("Heartbeat"), Icons::sym("heart")},
                             {"pulses", tr("Pulses"), Icons::sym("waveform")}}));
}

// ---- SoundLibraryButton ----

SoundLibraryButton::SoundLibraryButton(QString targetID, QWidget *parent)
    : QPushButton(parent)
    , m_targetID(std::move(targetID))
{
    setProperty("kind", QStringLiteral("quiet"));
    setCursor(Qt::PointingHandCursor);
    const qsizetype count = SoundLibrary::all().size() + 5; // the catalogue and the five built-in sounds
    setText(tr("Choose from all %1 sounds…").arg(QString::number(count)));
    setIcon(Icons::icon(QString::fromLatin1(Icons::sym("music.note.list")), 12, Theme::text()));
    connect(this, &QPushButton::clicked, this, [this] { ContentView::postOpenSoundLibrary(m_targetID); });
}
