#pragma once

#include "ui/ContentModel.h"
#include "ui/DiagnosticsLog.h"

#include <QDialog>
#include <QMap>
#include <QPointer>

class QComboBox;
class QLabel;
class QToolButton;
class QVBoxLayout;

// The diagnostics log of the signed-in account, newest first, narrowed to one watcher by a picker.
// Its texts exist in Portuguese only.
class DiagnosticsPane : public QDialog
{
    Q_OBJECT
public:
    explicit DiagnosticsPane(ContentModel *model, QString selected = QStringLiteral("all"), QWidget *parent = nullptr);

    // Watcher identifier -> title: watchers of this computer first, then server watchers over them.
    static QMap<QString, QString> names(const ContentModel &model);
    // The name of a sound: library asset title, else the built-in label, else "Indisponível".
    static QString soundName(const QString &soundID);

    QString selected() const { return m_selected; }
    void select(const QString &selected);
    // The records shown now, newest first.
    QList<DiagnosticsLog::Entry> shownEntries() const;

public Q_SLOTS:
    void refresh();

private:
    QWidget *card(const DiagnosticsLog::Entry &entry, const QMap<QString, QString> &names, QWidget *parent);
    void fillPicker();

    QPointer<ContentModel> m_model;
    QString m_selected;
    QComboBox *m_picker;
    QWidget *m_rule;
    QToolButton *m_ruleToggle;
    QLabel *m_ruleText;
    QVBoxLayout *m_records;
    QLabel *m_waiting;
    QLabel *m_storageFailed;
    bool m_filling = false;
};
