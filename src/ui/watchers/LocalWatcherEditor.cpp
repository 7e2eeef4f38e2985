#include "ui/watchers/LocalWatcherEditor.h"

#include "alerts/AlertPresentation.h"
#include "alerts/Color.h"
#include "api/Alert.h"
#include "ui/Controls.h"
#include "ui/Icons.h"
#include "ui/watchers/EditorBlocks.h"
#include "ui/watchers/EditorSection.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using EditorBlocks::chip;

namespace {

// Images are read from the X display. In a Wayland session that display holds only the windows of X11
// programs, so the editor says that reading the screen needs an X11 session.
bool waylandSession()
{
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

} // namespace

const QList<LocalWatcherEditor::RepeatChoice> &LocalWatcherEditor::repeatChoices()
{
    static const QList<RepeatChoice> choices{
        {tr("While it stays on screen"), std::nullopt},
        {tr("Once each time it appears"), 1},
        {tr("3 times each time it appears"), 3},
        {tr("Only the first time"), 0},
    };
    return choices;
}

const QList<std::pair<QString, Level>> &LocalWatcherEditor::colourChoices()
{
    static const QList<std::pair<QString, Level>> choices{
        {QStringLiteral("#2563EB"), Level::info}, {QStringLiteral("#16A34A"), Level::done},
        {QStringLiteral("#F59E0B"), Level::warn}, {QStringLiteral("#FBBF24"), Level::input},
        {QStringLiteral("#DC2626"), Level::critical},
    };
    return choices;
}

LocalWatcherEditor::LocalWatcherEditor(const WatcherEditors::Local &watcher, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("localWatcherEditor"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    const auto restyle = watcher.restyle;

    // 1. What a page-content watcher looks for.
    if (watcher.evidenceLabel && watcher.evidenceDetail) {
        auto *evidence = new QWidget(this);
        evidence->setObjectName(QStringLiteral("evidence"));
        auto *lines = new QVBoxLayout(evidence);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(6);
        lines->addWidget(Controls::label(*watcher.evidenceLabel, 12, QFont::DemiBold, Controls::Tone::text, evidence));
        auto *detail = Controls::label(*watcher.evidenceDetail, 11, QFont::Normal, Controls::Tone::secondary, evidence);
        detail->setWordWrap(true);
        lines->addWidget(detail);
        column->addWidget(evidence);
    }

    // 2. A watcher of on-screen images.
    if (watcher.visualDetector == QLatin1String("nudity")) {
        if (watcher.setWholePage) {
            auto *whole = new QWidget(this);
            auto *row = new QHBoxLayout(whole);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(6);
            const QString title = tr("Also alert for what is off screen");
            auto *toggle = new QCheckBox(whole);
            toggle->setObjectName(QStringLiteral("wholePage"));
            toggle->setAccessibleName(title);
            toggle->setChecked(watcher.wholePage);
            connect(toggle, &QCheckBox::toggled, this, [set = watcher.setWholePage](bool on) { set(on); });
            row->addWidget(toggle, 0, Qt::AlignTop);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            texts->addWidget(Controls::label(title, 12, QFont::DemiBold, Controls::Tone::text, whole));
            auto *help = Controls::label(tr("Off: only what you are already seeing. On: the whole page, even where you have not scrolled yet."),
                                         11, QFont::Normal, Controls::Tone::secondary, whole);
            help->setWordWrap(true);
            texts->addWidget(help);
            row->addLayout(texts, 1);
            column->addWidget(whole);
        }
        if (watcher.setAlertRepeats) {
            auto *repeats = new EditorSection(tr("Repeat the alert"), this);
            for (const RepeatChoice &choice : repeatChoices()) {
                chip(repeats, choice.title, std::nullopt, std::nullopt, watcher.alertRepeats == choice.value,
                     [set = watcher.setAlertRepeats, value = choice.value] { set(value); });
            }
            column->addWidget(repeats);
        }
        if (waylandSession()) {
            auto *portal = Controls::label(tr("Reading the screen needs an X11 session. In this Wayland session, only windows of X11 programs "
                                                "can be read."),
                                           11, QFont::Normal, Controls::Tone::secondary, this);
            portal->setObjectName(QStringLiteral("screenCaptureNote"));
            portal->setWordWrap(true);
            column->addWidget(portal);
        }
    }

    // 3. Colour.
    auto *colour = new EditorSection(tr("Colour"), this);
    const QString current = watcher.color.toUpper();
    for (const auto &[hex, level] : colourChoices()) {
        chip(colour, title(level), std::nullopt, colorFromSixDigitHex(hex).value_or(QColor(0, 122, 255)), current == hex,
             [restyle, hex] { restyle(hex, std::nullopt, std::nullopt, std::nullopt); });
    }
    column->addWidget(colour);

    // 4. Sound.
    auto *sound = new EditorSection(tr("Sound"), this);
    const QString key = watcher.soundKey.value_or(QStringLiteral("soft_chime"));
    for (SoundKey each : allCases<SoundKey>()) {
        const QString raw = rawValue(each);
        chip(sound, label(each), QString::fromLatin1(Icons::sym("speaker.wave.2.fill")), std::nullopt,
             watcher.audioAssetIds.isEmpty() && key == raw, [restyle, raw] { restyle(std::nullopt, raw, std::nullopt, std::nullopt); },
             meaning(each));
    }
    column->addWidget(sound);

    // 5. The library.
    if (!watcher.soundTargetID.isEmpty())
        column->addWidget(new SoundLibraryButton(watcher.soundTargetID, this), 0, Qt::AlignLeft);

    // 6. Duration and 7. volume.
    column->addWidget(new DurationEditor(watcher.durationMs, [restyle](qint64 milliseconds) {
        restyle(std::nullopt, std::nullopt, milliseconds, std::nullopt);
    }, this));
    column->addWidget(new VolumeEditor(watcher.volume, [restyle](double volume) {
        restyle(std::nullopt, std::nullopt, std::nullopt, volume);
    }, this));

    // 8. The delivery choices of the server watcher it is mirrored to.
    if (watcher.choices && watcher.setChoice)
        column->addWidget(new DeliveryChoicesEditor(DeliveryChoicesEditor::from(*watcher.choices), watcher.setChoice, this));
}
