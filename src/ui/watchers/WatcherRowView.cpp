#include "ui/watchers/WatcherRowView.h"

#include "platform/Json.h"
#include "ui/Icons.h"
#include "ui/Theme.h"
#include "ui/watchers/EditorBlocks.h"
#include "ui/watchers/LocalWatcherEditor.h"
#include "ui/watchers/ServerWatcherEditor.h"
#include "ui/watchers/WatcherListModel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The watcher's mark: its symbol (or glyph) on a tinted rounded square; a tap opens its conversation.
class Mark : public QWidget
{
public:
    Mark(std::function<void()> open, QWidget *parent)
        : QWidget(parent)
        , m_open(std::move(open))
    {
        setFixedSize(36, 36);
        setCursor(Qt::PointingHandCursor);
    }
    void show(const WatcherRowModel &row)
    {
        m_row = row;
        update();
    }
    void setOpen(std::function<void()> open) { m_open = std::move(open); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_open)
            m_open();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::alpha(m_row.tint, 0.16));
        p.drawRoundedRect(rect(), 10, 10);
        const QColor foreground = m_row.muted ? Theme::secondary() : m_row.tint;
        if (m_row.glyph && !m_row.glyph->isEmpty()) {
            p.setPen(foreground);
            p.setFont(Theme::font(15, QFont::Bold));
            p.drawText(rect(), Qt::AlignCenter, *m_row.glyph);
            return;
        }
        QString symbol = m_row.muted ? QString::fromLatin1(Icons::sym("speaker.slash.fill")) : m_row.symbol;
        // A kind without an icon of its own gets the generic one.
        if (Icons::file(symbol).isEmpty())
            symbol = QString::fromLatin1(Icons::sym("bell.fill"));
        const int side = 16;
        p.drawPixmap(QPoint((width() - side) / 2, (height() - side) / 2), Icons::pixmap(symbol, side, foreground, devicePixelRatioF()));
    }

private:
    std::function<void()> m_open;
    WatcherRowModel m_row;
};

// The 6-point dot of the status, in the tone's colour, centred on the status's first line.
class Dot : public QWidget
{
public:
    Dot(int lineHeight, QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(6, lineHeight);
    }
    QColor color;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(0, (height() - 6) / 2.0, 6, 6));
    }
};

// The text block: a tap anywhere on it opens the conversation.
class TapArea : public QWidget
{
public:
    using QWidget::QWidget;
    std::function<void()> tapped;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && tapped)
            tapped();
    }
};

// The occurrence badge: a bell and the count on a fill capsule.
class Badge : public QWidget
{
public:
    explicit Badge(QWidget *parent)
        : QWidget(parent)
    {
    }
    QString text;
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(Theme::font(10.5, QFont::DemiBold));
        return {7 + 10 + 4 + metrics.horizontalAdvance(text) + 7, metrics.height() + 6};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::fill());
        p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
        p.drawPixmap(QPoint(7, (height() - 10) / 2),
                     Icons::pixmap(QString::fromLatin1(Icons::sym("bell.fill")), 10, Theme::secondary(), devicePixelRatioF()));
        p.setPen(Theme::secondary());
        p.setFont(Theme::font(10.5, QFont::DemiBold));
        p.drawText(rect().adjusted(7 + 10 + 4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
};

// What an editor shows, as bytes: when they differ the editor is built again.
QByteArray editorShows(const WatcherEditor &editor, WatcherListModel *model)
{
    Json out;
    if (const auto *chat = std::get_if<WatcherEditors::PrivateChat>(&editor.kind)) {
        out = Json{{"chat", chat->soundTargetID}, {"duration", chat->durationMs}};
    } else if (const auto *local = std::get_if<WatcherEditors::Local>(&editor.kind)) {
        out = Json{{"color", local->color},
                   {"sound", local->soundKey},
                   {"assets", local->audioAssetIds},
                   {"duration", local->durationMs},
                   {"volume", local->volume},
                   {"detector", local->visualDetector},
                   {"label", local->evidenceLabel},
                   {"detail", local->evidenceDetail},
                   {"target", local->soundTargetID},
                   {"wholePage", local->wholePage},
                   {"repeats", local->alertRepeats},
                   {"hasChoices", bool(local->setChoice)}};
        if (local->choices) {
            Monitor::Rule rule;
            rule.delivery = *local->choices;
            out["choices"] = toJson(rule)["delivery"];
        }
    } else if (const auto *server = std::get_if<WatcherEditors::Server>(&editor.kind)) {
        // What the editor shows of the rule; its other fields (when it was last updated, say) change often.
        const Monitor::Rule &rule = server->monitor.rule;
        out = Json{{"id", rule.id}, {"name", rule.name}, {"delivery", toJson(rule)["delivery"]}};
        if (model) {
            if (auto preference = model->surfacePreference(server->monitor.rule.id))
                out["here"] = toJson(*preference);
            out["muted"] = model->isMutedHere(server->monitor);
            out["backing"] = int(model->backing());
        }
    }
    return json::dump(out);
}

// Where the more-actions menu opens: under its button, its right edge on the button's (the button
// stands at the row's trailing edge), and never past the screen's edges.
QPoint menuPosition(const QWidget *button, QSize menu)
{
    QPoint at = button->mapToGlobal(QPoint(button->width() - menu.width(), button->height()));
    if (const QScreen *screen = button->screen()) {
        const QRect room = screen->availableGeometry();
        at.setX(qBound(room.left(), at.x(), qMax(room.left(), room.right() + 1 - menu.width())));
        if (at.y() + menu.height() > room.bottom() + 1)
            at.setY(qMax(room.top(), button->mapToGlobal(QPoint(0, 0)).y() - menu.height()));
    }
    return at;
}

// The summary's least height, and the status's share of it (two lines); a status that needs more lines,
// or texts that need more room, make the summary taller.
constexpr int summaryHeight = 130;
constexpr int statusHeight = 32;

} // namespace

WatcherRowView::WatcherRowView(WatcherRow row, WatcherListModel *model, QWidget *parent)
    : Card(false, 14, parent)
    , m_row(std::move(row))
    , m_model(model)
{
    setObjectName(QStringLiteral("watcherRow"));
    setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *summary = new QWidget(this);
    m_summary = summary;
    summary->setFixedHeight(summaryHeight);
    auto *line = new QHBoxLayout(summary);
    line->setContentsMargins(14, 10, 14, 10);
    line->setSpacing(12);
    auto *mark = new Mark([this] { if (m_row.actions.open) m_row.actions.open(); }, summary);
    m_mark = mark;
    line->addWidget(m_mark, 0, Qt::AlignTop);

    auto *right = new QVBoxLayout;
    m_summaryColumn = right;
    right->setSpacing(5);
    auto *block = new TapArea(summary);
    m_textBlock = block;
    block->tapped = [this] {
        if (m_row.actions.open)
            m_row.actions.open();
    };
    block->setCursor(Qt::PointingHandCursor);
    block->setToolTip(tr("Open this watcher's conversation"));
    auto *texts = new QVBoxLayout(block);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(5);
    m_title = new ElidedLabel(2, 14, QFont::DemiBold, Controls::Tone::text, block);
    m_title->setObjectName(QStringLiteral("watcherTitle"));
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Two lines, always reserved.
    m_title->setFixedHeight(QFontMetrics(m_title->font()).lineSpacing() * 2);
    texts->addWidget(m_title);

    auto *details = new QHBoxLayout;
    details->setSpacing(6);
    m_cadenceIcon = new QLabel(block);
    m_cadenceIcon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    details->addWidget(m_cadenceIcon);
    m_cadence = Controls::label(QString(), 11, QFont::Normal, Controls::Tone::secondary, block);
    m_cadence->setObjectName(QStringLiteral("watcherCadence"));
    m_cadence->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    details->addWidget(m_cadence);
    m_separator = Controls::label(QStringLiteral("·"), 11, QFont::Normal, Controls::Tone::secondary, block);
    details->addWidget(m_separator);
    m_source = new ElidedLabel(1, 11, QFont::Normal, Controls::Tone::secondary, block);
    m_source->setObjectName(QStringLiteral("watcherSource"));
    m_source->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    details->addWidget(m_source, 1);
    // Without a source the line's texts stay beside the icon.
    details->addStretch(0);
    texts->addLayout(details);

    // Two lines reserved; a longer status takes the lines it needs, up to four, and the row grows by them.
    m_statusLine = new QWidget(block);
    m_statusLine->setFixedHeight(statusHeight);
    m_statusGrid = new QGridLayout(m_statusLine);
    m_statusGrid->setContentsMargins(0, 0, 0, 0);
    m_statusGrid->setHorizontalSpacing(8);
    m_statusGrid->setVerticalSpacing(4);
    m_statusBox = new QWidget(m_statusLine);
    auto *statusRow = new QHBoxLayout(m_statusBox);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(6);
    m_status = new ElidedLabel(4, 11, QFont::Normal, Controls::Tone::secondary, m_statusBox);
    m_status->setObjectName(QStringLiteral("watcherStatus"));
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_dot = new Dot(m_status->fontMetrics().lineSpacing(), m_statusBox);
    statusRow->addWidget(m_dot, 0, Qt::AlignTop);
    statusRow->addWidget(m_status, 1);
    m_value = Controls::label(QString(), 11, QFont::Medium, Controls::Tone::text, m_statusLine);
    m_value->setObjectName(QStringLiteral("watcherValue"));
    m_value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_statusLine->installEventFilter(this);
    texts->addWidget(m_statusLine);
    right->addWidget(block);

    auto *trailing = new QHBoxLayout;
    trailing->setSpacing(2);
    trailing->addStretch(1);
    m_editorButton = new IconButton(QString::fromLatin1(Icons::sym("slider.horizontal.3")),
                                    tr("Sound, colour and alert duration"), std::nullopt, false, summary);
    m_editorButton->setObjectName(QStringLiteral("editorButton"));
    connect(m_editorButton, &IconButton::clicked, this, &WatcherRowView::toggleEditor);
    trailing->addWidget(m_editorButton);
    m_pauseButton = new IconButton(QString::fromLatin1(Icons::sym("pause.fill")), tr("Pause"), std::nullopt, false, summary);
    m_pauseButton->setObjectName(QStringLiteral("pauseButton"));
    connect(m_pauseButton, &IconButton::clicked, this, [this] {
        if (m_row.actions.toggle)
            m_row.actions.toggle();
    });
    trailing->addWidget(m_pauseButton);
    auto *badge = new Badge(summary);
    m_badge = badge;
    m_badge->setObjectName(QStringLiteral("countBadge"));
    trailing->addWidget(m_badge);
    m_more = new QToolButton(summary);
    m_more->setObjectName(QStringLiteral("moreActions"));
    m_more->setAutoRaise(true);
    m_more->setFixedSize(26, 26);
    m_more->setIcon(Icons::icon(QString::fromLatin1(Icons::sym("ellipsis")), 12, Theme::secondary()));
    m_more->setToolTip(tr("More actions"));
    m_more->setAccessibleName(tr("More actions"));
    m_more->setCursor(Qt::PointingHandCursor);
    m_more->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; } QToolButton::menu-indicator { image: none; width: 0; }"));
    connect(m_more, &QToolButton::clicked, this, [this] {
        QMenu *menu = makeMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(menuPosition(m_more, menu->sizeHint()));
    });
    trailing->addWidget(m_more);
    right->addLayout(trailing);
    line->addLayout(right, 1);
    column->addWidget(summary);

    m_divider = Controls::hairline(this);
    auto *dividerRow = new QHBoxLayout;
    dividerRow->setContentsMargins(14, 0, 14, 0);
    dividerRow->addWidget(m_divider);
    column->addLayout(dividerRow);
    m_editorBox = new QWidget(this);
    m_editorBox->setObjectName(QStringLiteral("editorBox"));
    auto *editorLayout = new QVBoxLayout(m_editorBox);
    editorLayout->setContentsMargins(14, 14, 14, 14);
    column->addWidget(m_editorBox);
    m_divider->hide();
    m_editorBox->hide();

    m_opacity = new QGraphicsOpacityEffect(this);
    m_opacity->setOpacity(1.0);
    setGraphicsEffect(m_opacity);

    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        const bool inside = now && (now == this || isAncestorOf(now));
        if (inside != m_focusInside) {
            m_focusInside = inside;
            updateTrailing();
        }
    });
    if (m_model) {
        // Escape folds every editor at once.
        connect(m_model, &WatcherListModel::collapseEditors, this, [this] { setEditing(false); });
    }
    apply();
}

void WatcherRowView::setRow(WatcherRow row)
{
    const bool same = row.model == m_row.model;
    m_row = std::move(row);
    if (!same)
        apply();
    if (!m_editing)
        return;
    if (editorShows(m_row.editor, m_model) != m_editorShows) {
        buildEditor();
    } else if (const auto *server = std::get_if<WatcherEditors::Server>(&m_row.editor.kind)) {
        // The same editor acts on the watcher as it is now.
        if (auto *editor = qobject_cast<ServerWatcherEditor *>(m_editor))
            editor->setMonitor(server->monitor);
    }
}

QColor WatcherRowView::toneColor() const
{
    switch (m_row.model.tone) {
    case WatcherTone::good: return Theme::good();
    case WatcherTone::waiting: return Theme::accent();
    case WatcherTone::warning: return Theme::warning();
    case WatcherTone::danger: return Theme::danger();
    case WatcherTone::paused: return Theme::secondary();
    }
    return Theme::secondary();
}

void WatcherRowView::apply()
{
    const WatcherRowModel &r = m_row.model;
    static_cast<Mark *>(m_mark)->show(r);
    m_title->setFullText(r.title);
    setAccessibleName(r.title);
    const bool here = r.place == WatcherRowModel::Place::thisMac;
    m_cadenceIcon->setPixmap(Icons::pixmap(QString::fromLatin1(here ? Icons::sym("laptopcomputer") : Icons::sym("icloud")), 11,
                                           Theme::secondary(), devicePixelRatioF()));
    m_cadence->setText(r.cadence);
    const QString place = here ? tr("Runs on this computer and is saved in your account. ")
                               : tr("Runs on the server or another device of your account, even with the computer off. ");
    m_cadence->setToolTip(place + r.cadenceHelp);
    m_cadenceIcon->setToolTip(m_cadence->toolTip());
    m_separator->setVisible(r.source.has_value());
    m_source->setVisible(r.source.has_value());
    m_source->setFullText(r.source.value_or(QString()));

    static_cast<Dot *>(m_dot)->color = toneColor();
    m_dot->update();
    m_status->setFullText(r.status);
    Controls::setTone(m_status, r.tone == WatcherTone::danger ? Controls::Tone::danger
                                : r.tone == WatcherTone::warning ? Controls::Tone::warning
                                                                 : Controls::Tone::secondary);
    m_value->setVisible(r.value.has_value());
    m_value->setText(r.value.value_or(QString()));
    placeStatus();

    auto *badge = static_cast<Badge *>(m_badge);
    badge->text = r.count.value_or(QString());
    badge->setToolTip(r.count ? tr("%1 occurrences since it was created").arg(*r.count) : QString());
    badge->setAccessibleName(badge->toolTip());
    badge->updateGeometry();

    const QString card = (m_hovering || r.isFocused ? QStringLiteral("raised") : QString()) + QStringLiteral("14");
    if (property("card").toString() != card) {
        setProperty("card", card);
        style()->unpolish(this);
        style()->polish(this);
    }
    m_opacity->setOpacity(r.isActive ? 1.0 : 0.72);
    // An opaque row needs no off-screen drawing.
    m_opacity->setEnabled(!r.isActive);
    updateTrailing();
    update();
}

void WatcherRowView::updateTrailing()
{
    const WatcherRowModel &r = m_row.model;
    const bool buttons = m_hovering || r.isFocused || m_editing || m_focusInside;
    m_editorButton->setVisible(buttons);
    m_editorButton->setActive(m_editing);
    m_pauseButton->setVisible(buttons);
    // The pause button's symbol and help follow the watcher's state.
    const QString help = r.isActive ? tr("Pause") : tr("Resume");
    m_pauseButton->setSymbol(QString::fromLatin1(r.isActive ? Icons::sym("pause.fill") : Icons::sym("play.fill")), help);
    m_badge->setVisible(!buttons && r.count.has_value());
}

void WatcherRowView::placeStatus()
{
    const WatcherRowModel &r = m_row.model;
    m_statusGrid->removeWidget(m_statusBox);
    m_statusGrid->removeWidget(m_value);
    const int available = m_statusLine->width() > 0 ? m_statusLine->width() : 10000;
    const int status = 6 + 6 + QFontMetrics(m_status->font()).horizontalAdvance(r.status);
    const int needed = status + (r.value ? 8 + m_value->sizeHint().width() : 0);
    m_valueStacked = r.value && needed > available;
    const int lines = m_status->heightForWidth(qMax(1, available - 12)) + (m_valueStacked ? 4 + m_value->sizeHint().height() : 0);
    m_statusLine->setFixedHeight(qMax(statusHeight, lines));
    // The texts and the controls under them, one above the other, never overlapping.
    m_summaryColumn->invalidate();
    const QMargins margins = m_summary->layout()->contentsMargins();
    m_summary->setFixedHeight(qMax(summaryHeight, m_summaryColumn->minimumSize().height() + margins.top() + margins.bottom()));
    m_statusGrid->addWidget(m_statusBox, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    if (m_valueStacked)
        m_statusGrid->addWidget(m_value, 1, 0, Qt::AlignLeft | Qt::AlignTop);
    else
        m_statusGrid->addWidget(m_value, 0, 1, Qt::AlignLeft | Qt::AlignTop);
    m_statusGrid->setColumnStretch(0, m_valueStacked ? 1 : 0);
    m_statusGrid->setColumnStretch(1, m_valueStacked ? 0 : 1);
    m_statusGrid->setRowStretch(m_valueStacked ? 2 : 1, 1);
}

bool WatcherRowView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_statusLine && event->type() == QEvent::Resize)
        placeStatus();
    return Card::eventFilter(watched, event);
}

void WatcherRowView::setEditing(bool editing)
{
    if (m_editing == editing)
        return;
    m_editing = editing;
    if (editing) {
        buildEditor();
    } else if (m_editor) {
        m_editor->hide();
        m_editor->deleteLater();
        m_editor = nullptr;
    }
    m_divider->setVisible(editing);
    m_editorBox->setVisible(editing);
    updateTrailing();
}

void WatcherRowView::buildEditor()
{
    // Seconds typed but not applied stay until the watcher's own duration changes.
    std::optional<std::pair<qint64, QString>> typed;
    if (m_editor) {
        if (const auto *duration = m_editor->findChild<DurationEditor *>())
            typed = std::pair(duration->durationMs(), duration->field()->text());
        m_editor->hide();
        m_editor->deleteLater();
    }
    const WatcherEditor &choice = m_row.editor;
    if (const auto *chat = std::get_if<WatcherEditors::PrivateChat>(&choice.kind)) {
        auto *editor = new QWidget(m_editorBox);
        auto *column = new QVBoxLayout(editor);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(14);
        column->addWidget(new SoundLibraryButton(chat->soundTargetID, editor), 0, Qt::AlignLeft);
        column->addWidget(new DurationEditor(chat->durationMs, chat->saveDuration, editor));
        m_editor = editor;
    } else if (const auto *local = std::get_if<WatcherEditors::Local>(&choice.kind)) {
        m_editor = new LocalWatcherEditor(*local, m_editorBox);
    } else if (const auto *server = std::get_if<WatcherEditors::Server>(&choice.kind)) {
        m_editor = new ServerWatcherEditor(server->monitor, m_model, m_editorBox);
    }
    m_editorShows = editorShows(choice, m_model);
    m_editorBox->layout()->addWidget(m_editor);
    if (auto *duration = m_editor ? m_editor->findChild<DurationEditor *>() : nullptr; duration && typed
        && typed->first == duration->durationMs())
        duration->field()->setText(typed->second);
}

QMenu *WatcherRowView::makeMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("watcherMenu"));
    const WatcherRowModel &r = m_row.model;
    const WatcherRowActions actions = m_row.actions;
    const auto item = [menu](const QString &text, std::function<void()> run) {
        QAction *action = menu->addAction(text);
        QObject::connect(action, &QAction::triggered, menu, [run = std::move(run)] {
            if (run)
                run();
        });
        return action;
    };
    item(r.isFocused ? tr("Close conversation") : tr("Talk about this watcher"),
         actions.open);
    QPointer<WatcherRowView> self(this);
    item(tr("Sound, colour and duration…"), [self] {
        if (self)
            self->toggleEditor();
    });
    if (actions.test)
        item(tr("Test the alert"), actions.test);
    if (actions.check)
        item(tr("Check now"), actions.check);
    if (actions.keepOpen)
        item(tr("Keep the page open in Tollbeck…"), actions.keepOpen);
    if (actions.signIn)
        item(tr("Sign in again…"), actions.signIn);
    item(r.isActive ? tr("Pause") : tr("Resume"), actions.toggle);
    menu->addSeparator();
    QAction *remove = item(tr("Delete…"), actions.remove);
    remove->setObjectName(QStringLiteral("destructive"));
    remove->setIcon(Icons::icon(QString::fromLatin1(Icons::sym("trash")), 12, Theme::danger()));
    return menu;
}

void WatcherRowView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = makeMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(QPoint(20, 20)) : event->globalPos());
    event->accept();
}

void WatcherRowView::enterEvent(QEnterEvent *event)
{
    Card::enterEvent(event);
    m_hovering = true;
    apply();
}

void WatcherRowView::leaveEvent(QEvent *event)
{
    Card::leaveEvent(event);
    m_hovering = false;
    apply();
}

void WatcherRowView::paintEvent(QPaintEvent *event)
{
    Card::paintEvent(event);
    if (!m_row.model.isFocused)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(Theme::accent(), 1.5);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 14, 14);
}
