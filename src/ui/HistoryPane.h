#pragma once

#include "platform/Tasks.h"
#include "ui/ContentModel.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QWidget>

class Clock;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The history tab: everything that alerted for the account, newest first and grouped by day, merged
// from the server's saved alerts and the detections kept on this computer. While shown it reloads the
// server history at once and every 15 s, and works its day headings out again at local midnight and when
// the time zone changes.
class HistoryPane : public QWidget
{
    Q_OBJECT
public:
    struct Entry
    {
        QString id;
        QString title;
        QString body;
        QDateTime date;
        QString symbol;
        bool onThisMac = false;
        bool operator==(const Entry &) const = default;
    };
    struct Day
    {
        QDate day;
        QList<Entry> entries;
    };

    static constexpr double reloadSeconds = 15;

    explicit HistoryPane(ContentModel *model, Clock &clock, QWidget *parent = nullptr);

    // The merged list, newest first; equal dates keep server alerts, then private conversations, then
    // visits on this computer.
    static QList<Entry> entries(const ContentModel &model);
    // The entries grouped by local calendar day, newest day first.
    static QList<Day> days(const QList<Entry> &entries);
    // "Hoje"/"Today", "Ontem"/"Yesterday" (seen from `now`), else weekday, day and month in the user's locale.
    static QString dayTitle(const QDateTime &date, const QDateTime &now);

public Q_SLOTS:
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *row(const Entry &entry, QWidget *parent);

    QPointer<ContentModel> m_model;
    Clock &m_clock;
    QPushButton *m_refresh;
    QWidget *m_statusRow;
    QLabel *m_status;
    QWidget *m_loading;
    QWidget *m_empty;
    QWidget *m_sections;
    QVBoxLayout *m_sectionColumn;
    QList<Entry> m_shown;
    QPair<QDate, int> m_headedFor; // the local day and offset the headings were worked out for
    bool m_built = false;
    TaskSlot m_reload;
    TaskSlot m_dayTurn;
    TaskSlot m_press;
};
