#pragma once

#include "ui/Controls.h"
#include "ui/watchers/WatcherRow.h"

#include <QPointer>

class IconButton;
class QGraphicsOpacityEffect;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QMenu;
class QToolButton;
class QVBoxLayout;
class WatcherListModel;

// One watcher of the list, whatever runs it: the mark, title, where it runs and its source, the status
// with its value, the buttons and menus of its actions, and its inline editor unfolded underneath. It
// updates in place when its row changes; the editor keeps its state unless what it shows changed.
class WatcherRowView : public Card
{
    Q_OBJECT
public:
    WatcherRowView(WatcherRow row, WatcherListModel *model, QWidget *parent = nullptr);

    const WatcherRowModel &row() const { return m_row.model; }
    void setRow(WatcherRow row);

    bool editing() const { return m_editing; }
    // Unfolds or folds the inline editor.
    void setEditing(bool editing);
    void toggleEditor() { setEditing(!m_editing); }
    bool hovering() const { return m_hovering; }
    QWidget *editor() const { return m_editor; }

    // The items of the context menu and of the more-actions menu, built for the row as it is now.
    QMenu *makeMenu(QWidget *parent);

    // Parts the tests and the screen reader look at.
    ElidedLabel *titleLabel() const { return m_title; }
    QLabel *cadenceLabel() const { return m_cadence; }
    ElidedLabel *sourceLabel() const { return m_source; }
    ElidedLabel *statusLabel() const { return m_status; }
    QLabel *valueLabel() const { return m_value; }
    QWidget *countBadge() const { return m_badge; }
    IconButton *editorButton() const { return m_editorButton; }
    IconButton *pauseButton() const { return m_pauseButton; }
    QToolButton *moreButton() const { return m_more; }
    QWidget *mark() const { return m_mark; }
    // The value sits beside the status when both fit on one line, else under it.
    bool valueStacked() const { return m_valueStacked; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();
    void updateTrailing();
    void placeStatus();
    void buildEditor();
    QColor toneColor() const;

    WatcherRow m_row;
    QPointer<WatcherListModel> m_model;
    bool m_editing = false;
    bool m_hovering = false;
    bool m_focusInside = false;
    bool m_valueStacked = false;
    // What the open editor was built from, to tell whether it must be rebuilt.
    QByteArray m_editorShows;

    QWidget *m_summary;
    QVBoxLayout *m_summaryColumn;
    QWidget *m_mark;
    QWidget *m_textBlock;
    ElidedLabel *m_title;
    QLabel *m_cadenceIcon;
    QLabel *m_cadence;
    QLabel *m_separator;
    ElidedLabel *m_source;
    QWidget *m_statusLine;
    QGridLayout *m_statusGrid;
    QWidget *m_statusBox;
    QWidget *m_dot;
    ElidedLabel *m_status;
    QLabel *m_value;
    IconButton *m_editorButton;
    IconButton *m_pauseButton;
    QWidget *m_badge;
    QToolButton *m_more;
    QFrame *m_divider;
    QWidget *m_editorBox;
    QWidget *m_editor = nullptr;
    QGraphicsOpacityEffect *m_opacity;
};
