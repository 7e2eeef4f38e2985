#include "ui/watchers/ServerWatcherEditor.h"

#include "alerts/AlertPresentation.h"
#include "api/Alert.h"
#include "platform/Log.h"
#include "platform/Tasks.h"
#include "ui/Controls.h"
#include "ui/Icons.h"
#include "ui/Theme.h"
#include "ui/watchers/EditorBlocks.h"
#include "ui/watchers/EditorSection.h"
#include "ui/watchers/WatcherListModel.h"

#include <QVBoxLayout>

using EditorBlocks::chip;

namespace {

// The sound on every device, then a preview of it once the server took it. A failure changes nothing.
QCoro::Task<void> setSound(QPointer<WatcherListModel> model, Monitor monitor, SoundKey key)
{
    if (!model)
        co_return;
    try {
        co_await model->setMonitorSound(monitor, key, {});
    } catch (...) {
        co_return;
    }
    if (!model)
        co_return;
    auto copy = monitor.rule.delivery;
    copy.soundKey = key;
    copy.audioAssetIds = QStringList();
    model->preview(copy, monitor.rule.name, monitor.rule.id);
}

} // namespace

ServerWatcherEditor::ServerWatcherEditor(Monitor monitor, WatcherListModel *model, QWidget *parent)
    : QWidget(parent)
    , m_monitor(std::move(monitor))
    , m_model(model)
{
    setObjectName(QStringLiteral("serverWatcherEditor"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    const Monitor::Rule &rule = m_monitor.rule;
    const Monitor::Rule::Delivery &d = rule.delivery;
    const bool libraryAssets = d.audioAssetIds && !d.audioAssetIds->isEmpty();
    const Level level = d.level.value_or(levelFor(d.urgency));

    // 1. The sound on every device.
    auto *sound = new EditorSection(tr("Sound · on every device"), this);
    for (SoundKey key : allCases<SoundKey>()) {
        chip(sound, label(key), QString::fromLatin1(Icons::sym("speaker.wave.2.fill")), std::nullopt,
             d.soundKey == key && !libraryAssets, [this, key] { detach(setSound(m_model, m_monitor, key), "ui", "watcher sound"); }, meaning(key));
    }
    column->addWidget(sound);

    // 2. The library.
    column->addWidget(new SoundLibraryButton(QStringLiteral("server:") + rule.id, this), 0, Qt::AlignLeft);

    // 3. Colour and animation, where the band shows them.
    if (m_model && m_model->backing() != StripeBacking::capsule) {
        const auto restyled = [this](Monitor::Rule::Delivery copy) {
            if (!m_model)
                return;
            m_model->update(m_monitor, copy);
            m_model->preview(copy, m_monitor.rule.name, std::nullopt);
        };
        auto *colour = new EditorSection(tr("Colour"), this);
        for (Level each : allCases<Level>()) {
            const QList<QColor> colours = Presentation::preset(each).colors;
            chip(colour, title(each), std::nullopt, colours.isEmpty() ? std::nullopt : std::optional<QColor>(colours.first()),
                 level == each,
                 [d, each, restyled] {
                     auto copy = d;
                     copy.level = each;
                     restyled(copy);
                 },
                 meaning(each));
        }
        column->addWidget(colour);
        auto *animation = new EditorSection(tr("Animation"), this);
        for (Style each : allCases<Style>()) {
            chip(animation, title(each), std::nullopt, std::nullopt, d.style == each, [d, each, restyled] {
                auto copy = d;
                copy.style = each;
                restyled(copy);
            });
        }
        column->addWidget(animation);
    }

    // 4. Duration and 5. volume.
    const qint64 duration = d.durationMs.value_or(Presentation::preset(level).durationMs);
    column->addWidget(new DurationEditor(duration, [this](qint64 milliseconds) {
        if (m_model)
            m_model->setAlertDuration(m_monitor, milliseconds);
    }, this));
    column->addWidget(new VolumeEditor(d.volume.value_or(1.0), [this](double volume) {
        if (m_model)
            m_model->setAlertVolume(m_monitor, volume);
    }, this));

    // 6. Delivery choices.
    column->addWidget(new DeliveryChoicesEditor(DeliveryChoicesEditor::from(d), [this](const QString &field, const QString &value) {
        if (m_model)
            m_model->setChoice(m_monitor, field, value);
    }, this));

    // 7. This computer only.
    if (m_model) {
        const std::optional<SurfacePreference> p = m_model->surfacePreference(rule.id);
        const bool muted = m_model->isMutedHere(m_monitor);
        const std::optional<SoundKey> localKey = p ? p->soundKey : std::nullopt;
        const bool localAssets = p && !p->assetList().isEmpty();
        auto *here = new EditorSection(tr("On this computer only"), this);
        chip(here, muted ? tr("Sound muted here") : tr("Mute sound here"),
             QString::fromLatin1(muted ? Icons::sym("speaker.slash.fill") : Icons::sym("speaker.fill")), std::nullopt, muted,
             [this, localKey, muted] {
                 if (m_model)
                     m_model->setLocal(m_monitor, localKey, !muted, true);
             });
        chip(here, tr("Same sound"), std::nullopt, std::nullopt, !localKey && !localAssets, [this, muted] {
            if (m_model)
                m_model->setLocal(m_monitor, std::nullopt, muted, false);
        });
        for (SoundKey key : allCases<SoundKey>()) {
            chip(here, label(key), std::nullopt, std::nullopt, localKey == key && !localAssets, [this, key, muted] {
                if (m_model)
                    m_model->setLocal(m_monitor, key, muted, false);
            });
        }
        column->addWidget(here);
    }

    // 8. A test.
    auto *test = Controls::quietButton(tr("Testing that it works"), this);
    test->setObjectName(QStringLiteral("testDelivery"));
    test->setIcon(Icons::icon(QString::fromLatin1(Icons::sym("play.circle")), 12, Theme::text()));
    connect(test, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->preview(m_monitor.rule.delivery, m_monitor.rule.name, m_monitor.rule.id);
    });
    column->addWidget(test, 0, Qt::AlignLeft);
}

