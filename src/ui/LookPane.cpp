#include "ui/LookPane.h"

#include "alerts/AlertPresentation.h"
#include "alerts/Preferences.h"
#include "ui/AdaptiveGridLayout.h"
#include "ui/Controls.h"
#include "ui/Icons.h"
#include "ui/PaneParts.h"
#include "ui/Theme.h"
#include "ui/watchers/FlowLayout.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Slider positions are twentieths: steps of 0.05.
constexpr int sliderSteps = 20;

QString backingTitle(StripeBacking backing)
{
    switch (backing) {
    case StripeBacking::capsule: return QCoreApplication::translate("LookPane", "Island");
    case StripeBacking::solid: return QCoreApplication::translate("LookPane", "Solid");
    case StripeBacking::glass: return QCoreApplication::translate("LookPane", "Glass");
    }
    return {};
}

// A wrapped text that lets its column grow as narrow as the window asks and takes the lines it needs
// (by itself a wrapped label asks for the width of a long line).
QLabel *wrapNarrow(QLabel *label)
{
    label->setWordWrap(true);
    label->setMinimumWidth(40);
    return label;
}

// The 16-high picture of a backing at the top of its card.
class BackingMiniature : public QWidget
{
public:
    BackingMiniature(StripeBacking backing, QWidget *parent)
        : QWidget(parent)
        , m_backing(backing)
    {
        setFixedHeight(16);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area(rect());
        if (m_backing == StripeBacking::capsule) {
            QPainterPath capsule;
            capsule.addRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), area.height() / 2, area.height() / 2);
            painter.fillPath(capsule, Qt::black);
            painter.setPen(QPen(QColor(52, 199, 89, int(0.7 * 255)), 1));
            painter.drawPath(capsule);
            painter.setPen(Qt::white);
            painter.setFont(Theme::font(8.5, QFont::Bold));
            painter.drawText(area, Qt::AlignCenter, QStringLiteral("Tollbeck"));
            return;
        }
        QPainterPath shape;
        shape.addRoundedRect(area, 4, 4);
        painter.fillPath(shape, m_backing == StripeBacking::solid ? QColor(0, 0, 0, int(0.85 * 255)) : Theme::fill());
        QLinearGradient gradient(area.topLeft(), area.topRight());
        gradient.setColorAt(0, Qt::transparent);
        gradient.setColorAt(0.5, Theme::alpha(Theme::accent(), 0.9));
        gradient.setColorAt(1, Qt::transparent);
        painter.fillPath(shape, gradient);
    }

private:
    StripeBacking m_backing;
};

// The coloured bar of a level row.
class LevelBar : public QWidget
{
public:
    LevelBar(QColor color, QWidget *parent)
        : QWidget(parent)
        , m_color(color)
    {
        setFixedSize(5, 24);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 3, 3);
        painter.fillPath(path, m_color);
    }

private:
    QColor m_color;
};

} // namespace

LookPane::LookPane(ContentModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("lookPane"));
    QVBoxLayout *column = PaneParts::scrollColumn(this);
    QWidget *content = column->parentWidget();

    column->addWidget(PaneParts::header(tr("How alerts look"),
                                        tr("Tap to see and hear. Applies to this computer only."),
                                        content));

    // The backing.
    QVBoxLayout *backing = PaneParts::section(column);
    backing->addWidget(new SectionHeading(tr("Stripe style"), std::nullopt, content));
    auto *cards = new QHBoxLayout;
    cards->setSpacing(8);
    for (StripeBacking option : allCases<StripeBacking>()) {
        auto *card = new TapCard(12, TapCard::Background::card, content);
        card->setObjectName(QStringLiteral("backing_") + rawValue(option));
        card->setAccessibleName(backingTitle(option));
        auto *stack = new QVBoxLayout(card);
        stack->setContentsMargins(10, 10, 10, 10);
        stack->setSpacing(6);
        stack->addWidget(new BackingMiniature(option, card));
        stack->addWidget(PaneParts::passLabel(Controls::label(backingTitle(option), 12, QFont::DemiBold, Controls::Tone::text, card)));
        QLabel *detailText = PaneParts::passLabel(Controls::label(detail(option), 10.5, QFont::Normal, Controls::Tone::secondary, card));
        wrapNarrow(detailText);
        stack->addWidget(detailText);
        stack->addStretch(1);
        connect(card, &QAbstractButton::clicked, this, [this, option] {
            if (!m_model || !m_model->preferences())
                return;
            m_model->preferences()->setBacking(option);
            m_model->preview(SoundKey::softChime);
        });
        m_cards.insert(option, card);
        cards->addWidget(card, 1);
    }
    backing->addLayout(cards);

    // The loudness shares.
    QVBoxLayout *volume = PaneParts::section(column);
    volume->addWidget(new SectionHeading(tr("Alert volume"), std::nullopt, content));
    auto *volumeCard = new Card(false, 14, content);
    auto *volumeStack = new QVBoxLayout(volumeCard);
    volumeStack->setContentsMargins(12, 12, 12, 12);
    volumeStack->setSpacing(10);
    volumeStack->addWidget(loudnessRow(tr("Speakers"), QString::fromLatin1(Icons::sym("speaker.wave.2.fill")),
                                       QStringLiteral("speakers"), volumeCard));
    volumeStack->addWidget(loudnessRow(tr("Headphones"), QString::fromLatin1(Icons::sym("headphones")),
                                       QStringLiteral("headphones"), volumeCard));
    auto *volumeNote = Controls::label(
        tr("A share of the computer's volume, by whether sound goes to the speakers or to headphones (Bluetooth, USB or a cable). "
             "Each watcher still has its own volume."),
        10.5, QFont::Normal, Controls::Tone::secondary, volumeCard);
    wrapNarrow(volumeNote);
    volumeStack->addWidget(volumeNote);
    volume->addWidget(volumeCard);

    // The built-in sounds.
    QVBoxLayout *sounds = PaneParts::section(column);
    sounds->addWidget(new SectionHeading(tr("Sounds"), tr("tap to hear"), content));
    // As many columns of at least 104 as fit.
    auto *grid = new AdaptiveGridLayout(104, 8);
    for (SoundKey key : allCases<SoundKey>()) {
        auto *tile = new TapCard(10, TapCard::Background::card, content);
        tile->setObjectName(QStringLiteral("sound_") + rawValue(key));
        tile->setAccessibleName(label(key));
        tile->setToolTip(meaning(key));
        // As tall as the grid's row, which is as tall as the tallest tile.
        tile->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        auto *stack = new QVBoxLayout(tile);
        stack->setContentsMargins(10, 10, 10, 10);
        stack->setSpacing(3);
        auto *titleRow = new QHBoxLayout;
        titleRow->setSpacing(4);
        auto *symbol = new SymbolView(QString::fromLatin1(Icons::sym("speaker.wave.2.fill")), 12, &Theme::text, tile);
        symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
        titleRow->addWidget(symbol);
        titleRow->addWidget(wrapNarrow(PaneParts::passLabel(Controls::label(label(key), 12, QFont::DemiBold, Controls::Tone::text, tile))), 1);
        stack->addLayout(titleRow);
        auto *meaningText = new ElidedLabel(2, 10.5, QFont::Normal, Controls::Tone::secondary, tile);
        meaningText->setFullText(meaning(key));
        stack->addWidget(PaneParts::passLabel(meaningText));
        stack->addStretch(1);
        connect(tile, &QAbstractButton::clicked, this, [this, key] {
            if (m_model)
                m_model->preview(key);
        });
        grid->addWidget(tile);
    }
    sounds->addLayout(grid);

    // The colours of the levels.
    m_colours = new QWidget(content);
    m_colours->setObjectName(QStringLiteral("lookColours"));
    auto *colours = new QVBoxLayout(m_colours);
    colours->setContentsMargins(0, 0, 0, 0);
    colours->setSpacing(8);
    colours->addWidget(new SectionHeading(tr("Colours"), tr("tap to see"), m_colours));
    auto *levelsCard = new Card(false, 14, m_colours);
    auto *levels = new QVBoxLayout(levelsCard);
    levels->setContentsMargins(0, 0, 0, 0);
    levels->setSpacing(0);
    bool first = true;
    for (Level level : allCases<Level>()) {
        if (!first)
            levels->addWidget(Controls::hairline(levelsCard));
        first = false;
        auto *row = new TapCard(14, TapCard::Background::none, levelsCard);
        row->setObjectName(QStringLiteral("level_") + rawValue(level));
        row->setAccessibleName(title(level));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(12, 8, 12, 8);
        line->setSpacing(10);
        const QList<QColor> colors = Presentation::preset(level).colors;
        line->addWidget(new LevelBar(colors.isEmpty() ? Theme::accent() : colors.first(), row));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(PaneParts::passLabel(Controls::label(title(level), 12, QFont::DemiBold, Controls::Tone::text, row)));
        QLabel *meaningText = PaneParts::passLabel(Controls::label(meaning(level), 10.5, QFont::Normal, Controls::Tone::secondary, row));
        wrapNarrow(meaningText);
        texts->addWidget(meaningText);
        line->addLayout(texts, 1);
        auto *play = new SymbolView(QString::fromLatin1(Icons::sym("play.circle")), 14, &Theme::secondary, row);
        play->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(play);
        connect(row, &QAbstractButton::clicked, this, [this, level] {
            if (m_model)
                m_model->preview(level);
        });
        levels->addWidget(row);
    }
    colours->addWidget(levelsCard);
    column->addWidget(m_colours);

    // The animation styles.
    m_animations = new QWidget(content);
    m_animations->setObjectName(QStringLiteral("lookAnimations"));
    auto *animations = new QVBoxLayout(m_animations);
    animations->setContentsMargins(0, 0, 0, 0);
    animations->setSpacing(8);
    animations->addWidget(new SectionHeading(tr("Animations"),
                                             QString::number(allCases<Style>().size()), m_animations));
    // The chips wrap onto as many lines as the width asks.
    auto *chips = new FlowLayout(6);
    for (Style style : allCases<Style>()) {
        auto *chip = new ChoiceChip(title(style), QString::fromLatin1(Icons::sym("play.fill")), std::nullopt, false, m_animations);
        chip->setObjectName(QStringLiteral("style_") + rawValue(style));
        connect(chip, &QAbstractButton::clicked, this, [this, style] {
            if (m_model)
                m_model->preview(style);
        });
        chips->addWidget(chip);
    }
    animations->addLayout(chips);
    column->addWidget(m_animations);
    column->addStretch(1);

    if (Preferences *preferences = m_model ? m_model->preferences() : nullptr) {
        connect(preferences, &Preferences::backingChanged, this, &LookPane::refresh);
        connect(preferences, &Preferences::speakerLevelChanged, this, &LookPane::refresh);
        connect(preferences, &Preferences::headphoneLevelChanged, this, &LookPane::refresh);
    }
    refresh();
}

QWidget *LookPane::loudnessRow(const QString &title, const QString &symbol, const QString &name, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    auto *labelBox = new QWidget(row);
    labelBox->setFixedWidth(140);
    auto *labelLine = new QHBoxLayout(labelBox);
    labelLine->setContentsMargins(0, 0, 0, 0);
    labelLine->setSpacing(6);
    labelLine->addWidget(new SymbolView(symbol, 12, &Theme::text, labelBox));
    labelLine->addWidget(Controls::label(title, 12, QFont::DemiBold, Controls::Tone::text, labelBox), 1);
    line->addWidget(labelBox);

    auto *slider = new QSlider(Qt::Horizontal, row);
    slider->setObjectName(QStringLiteral("level_") + name);
    slider->setRange(0, sliderSteps);
    slider->setSingleStep(1);
    slider->setPageStep(2);
    slider->setAccessibleName(title);
    line->addWidget(slider, 1);

    auto *value = Controls::label(QString(), 11, QFont::Normal, Controls::Tone::secondary, row);
    value->setObjectName(QStringLiteral("levelValue_") + name);
    QFont digits = value->font();
    digits.setStyleHint(QFont::Monospace);
    value->setFont(digits);
    value->setFixedWidth(36);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(value);

    const bool speakers = name == QStringLiteral("speakers");
    (speakers ? m_speakers : m_headphones) = slider;
    (speakers ? m_speakersValue : m_headphonesValue) = value;
    connect(slider, &QSlider::valueChanged, this, [this, speakers](int position) {
        Preferences *preferences = m_model ? m_model->preferences() : nullptr;
        if (!preferences)
            return;
        const double level = double(position) / sliderSteps;
        if (speakers)
            preferences->setSpeakerLevel(level);
        else
            preferences->setHeadphoneLevel(level);
    });
    return row;
}

QString LookPane::percent(double level)
{
    return QString::number(std::lround(level * 100)) + QStringLiteral("%");
}

void LookPane::refresh()
{
    Preferences *preferences = m_model ? m_model->preferences() : nullptr;
    if (!preferences)
        return;
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
        it.value()->setMarked(it.key() == preferences->backing());
    // Loading a stored level moves the slider without storing it back (0.333 stays 0.333 until moved).
    const auto load = [](QSlider *slider, QLabel *value, double level) {
        const QSignalBlocker blocker(slider);
        slider->setValue(int(std::lround(level * sliderSteps)));
        value->setText(percent(level));
    };
    load(m_speakers, m_speakersValue, preferences->speakerLevel());
    load(m_headphones, m_headphonesValue, preferences->headphoneLevel());
    const bool colourful = preferences->backing() != StripeBacking::capsule;
    m_colours->setVisible(colourful);
    m_animations->setVisible(colourful);
}
