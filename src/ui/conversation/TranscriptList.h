#pragma once

#include "ui/conversation/ConversationModel.h"

#include <QHash>
#include <QPointer>
#include <QScrollArea>

class QPropertyAnimation;
class QVBoxLayout;
class ThinkingGlyph;
class TranscriptBubble;

// The scrolling transcript of the dock, at most 250 points high: one bubble per line, kept by the
// line's identity (a changed line updates its bubble, a new one adds only its own), then the thinking
// row while a turn runs. It keeps the last line (or the thinking row) in view at its bottom edge.
class TranscriptList : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr int tallest = 250;

    explicit TranscriptList(QWidget *parent = nullptr);

    // Shows these lines, and the thinking row when `interpreting`.
    void setLines(const QList<ConversationModel::Line> &lines, bool interpreting);

    QList<TranscriptBubble *> bubbles() const;
    TranscriptBubble *bubble(const QUuid &id) const { return m_bubbles.value(id); }
    ThinkingGlyph *thinking() const { return m_thinkingGlyph; }
    bool thinkingShown() const;
    qsizetype lineCount() const { return m_count; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void copyRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void follow(bool animated);
    void scrollToEnd();

    QWidget *m_content;
    QVBoxLayout *m_column;
    QHash<QUuid, TranscriptBubble *> m_bubbles;
    QWidget *m_thinkingRow;
    ThinkingGlyph *m_thinkingGlyph;
    QPropertyAnimation *m_scroll;
    bool m_interpreting = false;
    qsizetype m_count = 0;
    bool m_shownOnce = false;
    // Keeps the end in view as the scroll range changes, until the user scrolls.
    bool m_pending = false;
    bool m_pendingAnimated = false;
};
