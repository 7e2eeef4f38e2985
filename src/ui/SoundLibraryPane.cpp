#include "ui/SoundLibraryPane.h"

#include "alerts/AlertPresentation.h"
#include "alerts/SoundLibrary.h"
#include "api/ApiError.h"
#include "platform/Text.h"
#include "platform/Workspace.h"
#include "ui/Controls.h"
#include "ui/Icons.h"
#include "ui/PaneParts.h"
#include "ui/Theme.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QSet>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

bool containsFolded(const QString &text, const QString &query)
{
    return query.isEmpty() || Text::fold(text).contains(Text::fold(query));
}

QString describe(const std::exception &error)
{
    if (const auto *api = dynamic_cast<const ApiError *>(&error))
        return api->errorDescription();
    return QString::fromUtf8(error.what());
}

std::optional<SoundTarget> targetOf(const ContentModel *model, const QString &id)
{
    if (!model)
        return std::nullopt;
    for (const SoundTarget &target : model->soundTargets()) {
        if (target.id == id)
            return target;
    }
    return std::nullopt;
}

// A library row: its context menu holds the credit and the licence, opened in the browser (https only).
class LibraryRow : public TapCard
{
public:
    LibraryRow(SoundAsset asset, Background background, QWidget *parent)
        : TapCard(10, background, parent)
        , m_asset(std::move(asset))
    {
    }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        QMenu menu(this);
        menu.addAction(QCoreApplication::translate("SoundLibraryPane", "Credits: %1").arg(m_asset.author),
                       [url = m_asset.sourceUrl] { Workspace::open(url, Workspace::Origin::Outside); });
        menu.addAction(QCoreApplication::translate("SoundLibraryPane", "License"),
                       [url = m_asset.licenseUrl] { Workspace::open(url, Workspace::Origin::Outside); });
        menu.exec(event->globalPos());
    }

private:
    SoundAsset m_asset;
};

} // namespace

SoundLibraryPane::SoundLibraryPane(ContentModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("soundLibraryPane"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto *header = new QVBoxLayout;
    header->setSpacing(5);
    header->addWidget(Controls::label(tr("Your sound library"), 20, QFont::Bold, Controls::Tone::text, this));
    auto *subtitle = Controls::label(tr("Choose what you hear when something happens."),
                                     12, QFont::Normal, Controls::Tone::secondary, this);
    subtitle->setWordWrap(true);
    header->addWidget(subtitle);
    column->addLayout(header);
    auto *size = Controls::label(tr("%1 sounds available offline. Preview and choose for each watcher.")
                                     .arg(QString::number(SoundLibrary::all().size() + 5)),
                                 11, QFont::Normal, Controls::Tone::secondary, this);
    size->setObjectName(QStringLiteral("librarySize"));
    size->setWordWrap(true);
    column->addWidget(size);
    m_unreadable = Controls::label(QString(), 11, QFont::Normal, Controls::Tone::text, this);
    m_unreadable->setObjectName(QStringLiteral("unreadableSounds"));
    m_unreadable->setWordWrap(true);
    m_unreadable->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_unreadable->hide();
    column->addWidget(m_unreadable);

    // The target and how it plays.
    m_targetBox = new QWidget(this);
    auto *targetColumn = new QVBoxLayout(m_targetBox);
    targetColumn->setContentsMargins(0, 0, 0, 0);
    targetColumn->setSpacing(8);
    auto *targetRow = new QHBoxLayout;
    targetRow->addWidget(Controls::label(tr("Watcher"), 12, QFont::Normal, Controls::Tone::text, m_targetBox));
    m_targetPicker = new QComboBox(m_targetBox);
    m_targetPicker->setObjectName(QStringLiteral("targetPicker"));
    m_targetPicker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    targetRow->addWidget(m_targetPicker, 1);
    targetColumn->addLayout(targetRow);
    auto *playbackRow = new QHBoxLayout;
    playbackRow->setSpacing(2);
    playbackRow->addWidget(Controls::label(tr("Playback"), 12, QFont::Normal, Controls::Tone::text, m_targetBox));
    playbackRow->addSpacing(8);
    m_oneSound = new QPushButton(tr("One sound"), m_targetBox);
    m_randomSounds = new QPushButton(tr("Random from selection"), m_targetBox);
    m_oneSound->setObjectName(QStringLiteral("playOne"));
    m_randomSounds->setObjectName(QStringLiteral("playRandom"));
    for (QPushButton *segment : {m_oneSound, m_randomSounds}) {
        segment->setProperty("kind", QStringLiteral("segment"));
        segment->setCheckable(true);
        playbackRow->addWidget(segment);
    }
    playbackRow->addStretch(1);
    targetColumn->addLayout(playbackRow);
    m_hint = Controls::label(QString(), 11, QFont::Normal, Controls::Tone::secondary, m_targetBox);
    m_hint->setWordWrap(true);
    targetColumn->addWidget(m_hint);
    column->addWidget(m_targetBox);
    connect(m_targetPicker, &QComboBox::activated, this, [this](int index) {
        const QString id = m_targetPicker->itemData(index).toString();
        if (id == m_targetID)
            return;
        m_targetID = id;
        loadSelection();
    });
    connect(m_oneSound, &QPushButton::clicked, this, [this] { setRandom(false); });
    connect(m_randomSounds, &QPushButton::clicked, this, [this] { setRandom(true); });

    // The search bar.
    auto *searchBar = new TapCard(9, TapCard::Background::fill, this);
    searchBar->setCursor(Qt::ArrowCursor);
    searchBar->setFocusPolicy(Qt::NoFocus);
    auto *searchRow = new QHBoxLayout(searchBar);
    searchRow->setContentsMargins(9, 9, 9, 9);
    searchRow->setSpacing(6);
    searchRow->addWidget(new SymbolView(QString::fromLatin1(Icons::sym("magnifyingglass")), 12, &Theme::secondary, searchBar));
    m_search = new QLineEdit(searchBar);
    m_search->setObjectName(QStringLiteral("soundSearch"));
    m_search->setFrame(false);
    m_search->setPlaceholderText(tr("Search sounds"));
    m_search->setStyleSheet(QStringLiteral("background: transparent;"));
    searchRow->addWidget(m_search, 1);
    m_stop = new IconButton(QString::fromLatin1(Icons::sym("stop.fill")), tr("Stop preview"), std::nullopt, false,
                            searchBar);
    m_stop->setObjectName(QStringLiteral("stopPreview"));
    searchRow->addWidget(m_stop);
    column->addWidget(searchBar);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_query = text;
        updateRows();
    });
    connect(m_stop, &QAbstractButton::clicked, this, &SoundLibraryPane::stopAudition);

    // The categories.
    auto *chipScroll = new SidewaysScroller(this);
    chipScroll->setObjectName(QStringLiteral("soundCategories"));
    auto *chipStrip = new QWidget(chipScroll);
    m_chips = new QHBoxLayout(chipStrip);
    m_chips->setContentsMargins(0, 0, 0, 0);
    m_chips->setSpacing(6);
    chipScroll->setWidget(chipStrip);
    chipScroll->setFixedHeight(30);
    column->addWidget(chipScroll);

    // The sounds.
    auto *listScroll = new QScrollArea(this);
    listScroll->setObjectName(QStringLiteral("soundScroll"));
    listScroll->setFrameShape(QFrame::NoFrame);
    listScroll->setWidgetResizable(true);
    listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget(listScroll);
    list->setObjectName(QStringLiteral("soundList"));
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 0, 4, 0);
    m_rows->setSpacing(6);
    listScroll->setWidget(list);
    column->addWidget(listScroll, 1);
    buildRows();

    column->addWidget(Controls::hairline(this));
    m_statusLine = Controls::label(QString(), 12, QFont::Normal, Controls::Tone::text, this);
    m_statusLine->setObjectName(QStringLiteral("soundStatus"));
    m_statusLine->setWordWrap(true);
    m_statusLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_statusLine);
    auto *bottom = new QHBoxLayout;
    m_summary = Controls::label(QString(), 12, QFont::Normal, Controls::Tone::secondary, this);
    m_summary->setObjectName(QStringLiteral("selectionSummary"));
    bottom->addWidget(m_summary);
    bottom->addStretch(1);
    m_test = Controls::plainButton(tr("Test"), this);
    m_test->setObjectName(QStringLiteral("testSounds"));
    bottom->addWidget(m_test);
    m_save = Controls::primaryButton(QString(), this);
    m_save->setObjectName(QStringLiteral("saveSounds"));
    bottom->addWidget(m_save);
    column->addLayout(bottom);
    m_noTarget = Controls::label(tr("Create a watcher to choose its sounds. You can already listen to the library."),
                                 12, QFont::Normal, Controls::Tone::secondary, this);
    m_noTarget->setObjectName(QStringLiteral("noTarget"));
    m_noTarget->setWordWrap(true);
    column->addWidget(m_noTarget);
    connect(m_test, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->testSounds(m_selection);
    });
    connect(m_save, &QPushButton::clicked, this, &SoundLibraryPane::save);

    if (m_model)
        connect(m_model, &ContentModel::changed, this, &SoundLibraryPane::modelChanged);
    reset();
}

// ---- filtering ----

QList<SoundAsset> SoundLibraryPane::filteredSounds(const QList<SoundAsset> &catalogue, const QString &category, const QString &query)
{
    QList<SoundAsset> sounds;
    for (const SoundAsset &asset : catalogue) {
        if (!category.isEmpty() && asset.category != category)
            continue;
        if (containsFolded(asset.title + QLatin1Char(' ') + asset.categoryLabel(), query))
            sounds << asset;
    }
    return sounds;
}

QList<SoundKey> SoundLibraryPane::filteredBuiltIns(const QString &category, const QString &query)
{
    QList<SoundKey> keys;
    if (!category.isEmpty())
        return keys;
    for (SoundKey key : allCases<SoundKey>()) {
        if (containsFolded(label(key), query))
            keys << key;
    }
    return keys;
}

// ---- life ----

void SoundLibraryPane::setInitialTarget(const std::optional<QString> &targetID)
{
    if (m_initialTargetID == targetID)
        return;
    m_initialTargetID = targetID;
    if (isVisible())
        selectInitialTarget();
}

// The pane starts afresh when it is opened (its tab chosen, or the window shown again), not when the
// window comes back from being minimised: that keeps the choice under way and a save in flight.
void SoundLibraryPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        reset();
}

void SoundLibraryPane::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_model && !event->spontaneous())
        m_model->stopAudition();
}

void SoundLibraryPane::reset()
{
    ++m_life;
    m_targetID.clear();
    m_selection = {SoundKey::softChime, {}};
    m_random = false;
    m_category.clear();
    m_query.clear();
    m_status.reset();
    m_saving = false;
    m_auditionID.reset();
    {
        const QSignalBlocker blocker(m_search);
        m_search->clear();
    }
    rebuildTargets();
    rebuildChips();
    selectInitialTarget();
    detach(showUnreadable(this, m_model, m_life), "ui", "looking for sound files that cannot play");
}

QCoro::Task<void> SoundLibraryPane::showUnreadable(QPointer<SoundLibraryPane> self, QPointer<ContentModel> model, quint64 life)
{
    if (!model)
        co_return;
    const QStringList files = co_await model->unreadableSounds();
    if (!self || self->m_life != life)
        co_return;
    self->m_unreadable->setText(tr("These files in ~/.config/harkwell/sounds could not be read as sound and do not play: %1")
                                    .arg(QLocale().createSeparatedList(files)));
    self->m_unreadable->setVisible(!files.isEmpty());
}

void SoundLibraryPane::selectInitialTarget()
{
    const QList<SoundTarget> targets = m_model ? m_model->soundTargets() : QList<SoundTarget>();
    m_targetID.clear();
    if (m_initialTargetID) {
        for (const SoundTarget &target : targets) {
            if (target.id == *m_initialTargetID)
                m_targetID = target.id;
        }
    }
    if (m_targetID.isEmpty() && !targets.isEmpty())
        m_targetID = targets.first().id;
    loadSelection();
}

void SoundLibraryPane::loadSelection()
{
    const std::optional<SoundTarget> target = targetOf(m_model, m_targetID);
    m_selection = target ? target->selection : MonitorSoundSelection{SoundKey::softChime, {}};
    m_random = m_selection.assetIds.size() > 1;
    m_status.reset();
    refresh();
}

void SoundLibraryPane::modelChanged()
{
    const QList<SoundTarget> targets = m_model ? m_model->soundTargets() : QList<SoundTarget>();
    QStringList ids;
    QStringList titles;
    for (const SoundTarget &target : targets) {
        ids << target.id;
        titles << target.title;
    }
    // A renamed watcher shows its new title at once.
    if (titles != m_targetTitles && ids == m_targetIDs)
        rebuildTargets();
    if (ids != m_targetIDs) {
        rebuildTargets();
        // An edit under way survives a reload that keeps its target.
        if (!ids.contains(m_targetID)) {
            m_targetID = ids.isEmpty() ? QString() : ids.first();
            loadSelection();
            return;
        }
    }
    refresh();
}

bool SoundLibraryPane::changed() const
{
    const std::optional<SoundTarget> target = targetOf(m_model, m_targetID);
    return !target || m_selection != target->selection;
}

// ---- choosing ----

void SoundLibraryPane::setRandom(bool random)
{
    if (m_random != random) {
        m_random = random;
        if (!random && m_selection.assetIds.size() > 1)
            m_selection.assetIds = QStringList{m_selection.assetIds.first()};
        m_status.reset();
    }
    refresh();
}

void SoundLibraryPane::choose(const QString &assetID)
{
    m_status.reset();
    if (m_random) {
        if (m_selection.assetIds.contains(assetID))
            m_selection.assetIds.removeAll(assetID);
        else
            m_selection.assetIds.append(assetID);
    } else {
        m_selection.assetIds = QStringList{assetID};
    }
    refresh();
}

void SoundLibraryPane::chooseBuiltIn(SoundKey key)
{
    // A new choice is not saved yet: the line of the last save, or of a refused preview, goes.
    m_random = false;
    m_status.reset();
    m_selection = {key, {}};
    refresh();
}

void SoundLibraryPane::audition(const QString &rowID, SoundKey key, const std::optional<QString> &assetID)
{
    if (m_model && m_model->audition(key, assetID)) {
        m_auditionID = rowID;
        m_status.reset();
    } else {
        m_status = tr("Could not start preview. Wait for the current alert to finish, then try again.");
    }
    refresh();
}

void SoundLibraryPane::stopAudition()
{
    if (m_model)
        m_model->stopAudition();
    m_auditionID.reset();
    refresh();
}

// ---- saving ----

void SoundLibraryPane::save()
{
    if (m_saving || !m_model)
        return;
    m_saving = true;
    refresh();
    detach(saveTask(this, m_model, m_life, m_targetID, m_selection), "ui", "saving a sound selection");
}

QCoro::Task<void> SoundLibraryPane::saveTask(QPointer<SoundLibraryPane> self, QPointer<ContentModel> model, quint64 life,
                                             QString targetID, MonitorSoundSelection selection)
{
    std::optional<QString> failure;
    try {
        co_await model->saveSounds(std::move(targetID), std::move(selection));
    } catch (const std::exception &error) {
        failure = describe(error);
    }
    // A pane that went away, or started afresh, shows nothing of it.
    if (!self || self->m_life != life)
        co_return;
    self->m_status = failure.value_or(
        tr("Saved. Future alerts will use your selection."));
    self->m_saving = false;
    self->refresh();
}

// ---- drawing ----

void SoundLibraryPane::rebuildTargets()
{
    const QList<SoundTarget> targets = m_model ? m_model->soundTargets() : QList<SoundTarget>();
    m_targetIDs.clear();
    m_targetTitles.clear();
    const QSignalBlocker blocker(m_targetPicker);
    m_targetPicker->clear();
    for (const SoundTarget &target : targets) {
        m_targetIDs << target.id;
        m_targetTitles << target.title;
        m_targetPicker->addItem(target.title, target.id);
    }
}

void SoundLibraryPane::rebuildChips()
{
    Controls::clearLayout(m_chips);
    QList<QPair<QString, QString>> chips{{QString(), tr("All")}};
    QStringList seen;
    for (const SoundAsset &asset : SoundLibrary::all()) {
        if (seen.contains(asset.category))
            continue;
        seen << asset.category;
        chips.append({asset.category, asset.categoryLabel()});
    }
    for (const auto &[id, title] : chips) {
        auto *chip = new ChoiceChip(title, std::nullopt, std::nullopt, id == m_category, m_chips->parentWidget());
        chip->setObjectName(QStringLiteral("category_") + (id.isEmpty() ? QStringLiteral("all") : id));
        connect(chip, &QAbstractButton::clicked, this, [this, id = id] {
            m_category = id;
            rebuildChips();
            updateRows();
        });
        m_chips->addWidget(chip);
    }
    m_chips->addStretch(1);
}

void SoundLibraryPane::soundRow(const QString &id, const QString &title, const QString &detail, std::function<void()> chooseAction,
                                 std::function<void()> playAction, const std::optional<SoundAsset> &asset)
{
    QWidget *parent = m_rows->parentWidget();
    // The row's background; its two buttons sit on it, so that auditioning stays possible while choosing is not.
    TapCard *row = asset ? new LibraryRow(*asset, TapCard::Background::fill, parent) : new TapCard(10, TapCard::Background::fill, parent);
    row->setObjectName(QStringLiteral("sound_") + id);
    row->setCursor(Qt::ArrowCursor);
    row->setFocusPolicy(Qt::NoFocus);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(10, 7, 10, 7);
    line->setSpacing(10);
    auto *play = new IconButton(QString::fromLatin1(Icons::sym("play.fill")), tr("Preview %1").arg(title), Theme::accent(),
                                false, row);
    play->setObjectName(QStringLiteral("play_") + id);
    play->setMetrics(13, 30);
    line->addWidget(play);
    auto *choice = new TapCard(8, TapCard::Background::none, row);
    choice->setObjectName(QStringLiteral("choose_") + id);
    choice->setAccessibleName(tr("Select %1").arg(title));
    auto *choiceLine = new QHBoxLayout(choice);
    choiceLine->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(PaneParts::passLabel(Controls::label(title, 12, QFont::Medium, Controls::Tone::text, choice)));
    texts->addWidget(PaneParts::passLabel(Controls::label(detail, 10.5, QFont::Normal, Controls::Tone::secondary, choice)));
    choiceLine->addLayout(texts, 1);
    auto *mark = new SymbolView(QString::fromLatin1(Icons::sym("circle")), 14, &Theme::secondary, choice);
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    choiceLine->addWidget(mark);
    line->addWidget(choice, 1);
    connect(choice, &QAbstractButton::clicked, this, [chooseAction = std::move(chooseAction)] { chooseAction(); });
    connect(play, &QAbstractButton::clicked, this, [playAction = std::move(playAction)] { playAction(); });
    m_rows->addWidget(row);
    m_rowParts.insert(id, Row{row, choice, mark});
}

void SoundLibraryPane::buildRows()
{
    for (SoundKey key : allCases<SoundKey>()) {
        const QString id = rawValue(key);
        soundRow(id, label(key), meaning(key), [this, key] { chooseBuiltIn(key); }, [this, id, key] { audition(id, key, std::nullopt); },
                 std::nullopt);
    }
    for (const SoundAsset &asset : SoundLibrary::all()) {
        const QString detail = asset.categoryLabel() + QStringLiteral(" · ") + QString::asprintf("%.1f s", asset.duration);
        const QString id = asset.id;
        soundRow(id, asset.title, detail, [this, id] { choose(id); }, [this, id] { audition(id, SoundKey::softChime, id); }, asset);
    }
    m_emptyList = Controls::label(tr("No sounds found in this category."), 12,
                                  QFont::Normal, Controls::Tone::secondary, m_rows->parentWidget());
    m_emptyList->setObjectName(QStringLiteral("emptyList"));
    m_emptyList->setContentsMargins(8, 8, 8, 8);
    m_rows->addWidget(m_emptyList);
    m_rows->addStretch(1);
}

void SoundLibraryPane::updateRows()
{
    QSet<QString> shown;
    for (SoundKey key : filteredBuiltIns(m_category, m_query))
        shown.insert(rawValue(key));
    for (const SoundAsset &asset : filteredSounds(SoundLibrary::all(), m_category, m_query))
        shown.insert(asset.id);
    const auto selectedRow = [this](const QString &id) {
        if (const auto key = fromRaw<SoundKey>(id))
            return m_selection.assetIds.isEmpty() && m_selection.soundKey == *key;
        return m_selection.assetIds.contains(id);
    };
    const bool choosable = !m_saving && !m_targetIDs.isEmpty();
    for (auto it = m_rowParts.cbegin(); it != m_rowParts.cend(); ++it) {
        const Row &parts = it.value();
        const bool selected = selectedRow(it.key());
        parts.row->setVisible(shown.contains(it.key()));
        parts.row->setProperty("selected", selected);
        static_cast<TapCard *>(parts.row)->setBackground(selected ? TapCard::Background::accentTint : TapCard::Background::fill);
        parts.mark->setSymbol(QString::fromLatin1(selected ? Icons::sym("checkmark.circle.fill") : Icons::sym("circle")));
        parts.mark->setColor(selected ? Controls::ColorRole(&Theme::accent) : Controls::ColorRole(&Theme::secondary));
        parts.choice->setEnabled(choosable);
    }
    m_emptyList->setVisible(shown.isEmpty());
}

void SoundLibraryPane::refresh()
{
    const bool hasTargets = !m_targetIDs.isEmpty();
    m_targetBox->setVisible(hasTargets);
    m_noTarget->setVisible(!hasTargets);
    const int index = m_targetPicker->findData(m_targetID);
    if (m_targetPicker->currentIndex() != index) {
        const QSignalBlocker blocker(m_targetPicker);
        m_targetPicker->setCurrentIndex(index);
    }
    m_targetPicker->setEnabled(!m_saving);
    m_oneSound->setEnabled(!m_saving);
    m_randomSounds->setEnabled(!m_saving);
    m_oneSound->setChecked(!m_random);
    m_randomSounds->setChecked(m_random);
    m_hint->setText(m_random ? tr("Select the sounds that may play. Each alert picks one at random.")
                             : tr("The same sound plays for every alert."));
    m_stop->setVisible(m_auditionID.has_value());
    m_statusLine->setText(m_status.value_or(QString()));
    m_statusLine->setVisible(m_status.has_value());
    m_summary->setText(m_selection.assetIds.size() < 2
                           ? tr("Fixed sound")
                           : tr("%1 selected sounds").arg(QString::number(m_selection.assetIds.size())));
    m_test->setEnabled(!(m_random && m_selection.assetIds.isEmpty()));
    m_save->setText(m_saving ? tr("Saving…") : tr("Save on this computer"));
    m_save->setEnabled(!m_saving && changed() && hasTargets && !(m_random && m_selection.assetIds.isEmpty()));
    updateRows();
}
