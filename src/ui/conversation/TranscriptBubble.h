#pragma once

#include "ui/conversation/ConversationModel.h"

#include <QHash>
#include <QWidget>

class QLabel;

// One line of the conversation as a chat bubble, as wide as its row: the person's on the right on the
// accent colour, the application's on the left on the fill colour, always at least 48 points from the
// opposite edge. The bubble grows to fit its text, which wraps and is selectable plain text.
class TranscriptBubble : public QWidget
{
    Q_OBJECT
public:
    static constexpr int gap = 48;
    static constexpr int padX = 12;
    static constexpr int padY = 8;

    explicit TranscriptBubble(const ConversationModel::Line &line, QWidget *parent = nullptr);

    const ConversationModel::Line &line() const { return m_line; }
    void setLine(const ConversationModel::Line &line);
    QLabel *textLabel() const { return m_text; }
    // The bubble's rectangle inside the row.
    QRect bubbleRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The text's size in a row of this width (cached per width: layouts ask at a few widths).
    QSize textSize(int rowWidth) const;
    void applyColors();

    ConversationModel::Line m_line;
    QLabel *m_text;
    mutable QHash<int, QSize> m_sizes;
};
