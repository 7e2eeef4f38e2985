#pragma once

#include "ui/watchers/WatcherListModel.h"
#include "ui/watchers/WatcherRow.h"

#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class WatcherRowView;

// The watchers tab: the heading with the counts, a warning when the watchers cannot be loaded or saved,
// one row per watcher (updated in place by identity), an empty state, and below the list the area of
// the conversation. Removing a watcher is confirmed here.
class WatchersPane : public QWidget
{
    Q_OBJECT
public:
    explicit WatchersPane(WatcherListModel *model, QWidget *parent = nullptr);

    // The heading's trailing text: "2 on the server · 1 on this computer · 1 on other devices".
    static QString countSummary(const WatcherListModel::Counts &counts);

    // Puts the conversation's views below the list.
    void setConversationArea(QWidget *area);

    QList<WatcherRowView *> rows() const;
    WatcherRowView *row(const QString &id) const { return m_rows.value(id); }
    QLabel *heading() const { return m_headingTrailing; }
    QWidget *warning() const { return m_warning; }
    QPushButton *retryButton() const { return m_retry; }
    QWidget *emptyState() const { return m_empty; }
    // The example requests the empty state offers (three, chosen anew each time it is shown).
    QList<QPushButton *> exampleButtons() const;
    // The open removal confirmation, if any.
    QMessageBox *removal() const { return m_removal; }

public Q_SLOTS:
    void refresh();

Q_SIGNALS:
    // An example of the empty state was pressed: the composer takes its text.
    void exampleChosen(const QString &text);

private:
    void confirmRemoval(const WatcherRowModel &row, std::function<void()> remove);
    void chooseExamples();

    QPointer<WatcherListModel> m_model;
    QWidget *m_headingBox;
    QLabel *m_headingTrailing;
    QScrollArea *m_scroll;
    QVBoxLayout *m_list;
    QWidget *m_warning;
    QLabel *m_warningText;
    QPushButton *m_retry;
    QWidget *m_empty;
    QWidget *m_examples;
    QWidget *m_conversation;
    QHash<QString, WatcherRowView *> m_rows;
    QPointer<QMessageBox> m_removal;
};
