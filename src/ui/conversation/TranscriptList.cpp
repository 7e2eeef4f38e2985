#include "ui/conversation/TranscriptList.h"

#include "ui/conversation/ThinkingGlyph.h"
#include "ui/conversation/TranscriptBubble.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMenu>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

TranscriptList::TranscriptList(QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("transcript"));
    setAccessibleName(tr("Conversation"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setMaximumHeight(tallest);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);

    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("transcriptContent"));
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(0, 2, 0, 2);
    m_column->setSpacing(8);

    m_thinkingRow = new QWidget(m_content);
    auto *row = new QHBoxLayout(m_thinkingRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_thinkingGlyph = new ThinkingGlyph(m_thinkingRow);
    row->addWidget(m_thinkingGlyph);
    row->addSpacerItem(new QSpacerItem(TranscriptBubble::gap, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    m_thinkingRow->hide();
    m_column->addWidget(m_thinkingRow);
    setWidget(m_content);
    m_content->installEventFilter(this);

    m_scroll = new QPropertyAnimation(verticalScrollBar(), "value", this);
    m_scroll->setDuration(200);
    m_scroll->setEasingCurve(QEasingCurve::OutCubic);
    // The range grows once the layout has placed a new row; until the user scrolls, the end stays in view.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        if (m_pending)
            scrollToEnd();
    });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] {
        m_pending = false;
        m_scroll->stop();
    });

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu(this);
        menu.addAction(tr("Copy conversation"), this, &TranscriptList::copyRequested);
        menu.exec(mapToGlobal(at));
    });
}

void TranscriptList::setLines(const QList<ConversationModel::Line> &lines, bool interpreting)
{
    // Bubbles by identity: an existing line keeps its bubble (its text updated), a new line gets one
    // at its place, a vanished line's bubble goes.
    QHash<QUuid, TranscriptBubble *> kept;
    kept.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ConversationModel::Line &line = lines.at(i);
        TranscriptBubble *bubble = m_bubbles.take(line.id);
        if (bubble) {
            bubble->setLine(line);
        } else {
            bubble = new TranscriptBubble(line, m_content);
            bubble->setContextMenuPolicy(Qt::NoContextMenu);
        }
        kept.insert(line.id, bubble);
        QLayoutItem *at = m_column->itemAt(int(i));
        if (!at || at->widget() != bubble) {
            m_column->removeWidget(bubble);
            m_column->insertWidget(int(i), bubble);
            bubble->show();
        }
    }
    for (TranscriptBubble *gone : std::as_const(m_bubbles)) {
        m_column->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    m_bubbles = std::move(kept);

    const bool countChanged = lines.size() != m_count;
    const bool interpretingChanged = interpreting != m_interpreting;
    m_count = lines.size();
    m_interpreting = interpreting;

    if (interpretingChanged) {
        if (interpreting) {
            m_thinkingRow->show();
            auto *fade = new QGraphicsOpacityEffect(m_thinkingRow);
            fade->setOpacity(0);
            m_thinkingRow->setGraphicsEffect(fade);
            auto *in = new QPropertyAnimation(fade, "opacity", fade);
            in->setDuration(200);
            in->setEndValue(1.0);
            connect(in, &QPropertyAnimation::finished, m_thinkingRow, [row = m_thinkingRow] { row->setGraphicsEffect(nullptr); });
            in->start(QAbstractAnimation::DeleteWhenStopped);
        } else {
            // It fades out from where it stands (a fade-in may still be running), then leaves the list.
            const auto *current = qobject_cast<QGraphicsOpacityEffect *>(m_thinkingRow->graphicsEffect());
            auto *fade = new QGraphicsOpacityEffect(m_thinkingRow);
            fade->setOpacity(current ? current->opacity() : 1.0);
            m_thinkingRow->setGraphicsEffect(fade);
            auto *out = new QPropertyAnimation(fade, "opacity", fade);
            out->setDuration(200);
            out->setEndValue(0.0);
            connect(out, &QPropertyAnimation::finished, m_thinkingRow, [this] {
                if (m_interpreting)
                    return;
                m_thinkingRow->setGraphicsEffect(nullptr);
                m_thinkingRow->hide();
                m_content->updateGeometry();
            });
            out->start(QAbstractAnimation::DeleteWhenStopped);
        }
    }
    m_content->updateGeometry();
    updateGeometry();
    if (!m_shownOnce)
        return; // the first show scrolls without animation
    if (countChanged || interpretingChanged)
        follow(true);
}

QList<TranscriptBubble *> TranscriptList::bubbles() const
{
    QList<TranscriptBubble *> list;
    for (int i = 0; i < m_column->count(); ++i)
        if (auto *bubble = qobject_cast<TranscriptBubble *>(m_column->itemAt(i)->widget()))
            list.append(bubble);
    return list;
}

bool TranscriptList::thinkingShown() const
{
    return !m_thinkingRow->isHidden();
}

void TranscriptList::follow(bool animated)
{
    if (m_bubbles.isEmpty() && !m_interpreting)
        return; // nothing to scroll to
    m_pending = true;
    m_pendingAnimated = animated;
    scrollToEnd();
}

void TranscriptList::scrollToEnd()
{
    QScrollBar *bar = verticalScrollBar();
    const int target = bar->maximum();
    if (!m_pendingAnimated || !isVisible()) {
        m_scroll->stop();
        bar->setValue(target);
    } else if (bar->value() != target) {
        m_scroll->stop();
        m_scroll->setStartValue(bar->value());
        m_scroll->setEndValue(target);
        m_scroll->start();
    }
}

QSize TranscriptList::sizeHint() const
{
    const int width = viewport()->width() > 0 ? viewport()->width() : 400;
    return {width, qMin(tallest, m_column->totalHeightForWidth(width) + 2 * frameWidth())};
}

QSize TranscriptList::minimumSizeHint() const
{
    return {100, qMin(tallest, sizeHint().height())};
}

bool TranscriptList::eventFilter(QObject *watched, QEvent *event)
{
    // A bubble measured again changes the height the list asks for (up to its limit).
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

void TranscriptList::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        updateGeometry();
}

void TranscriptList::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        follow(false);
    }
}
