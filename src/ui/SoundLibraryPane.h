#pragma once

#include "alerts/SoundAsset.h"
#include "platform/Tasks.h"
#include "ui/ContentModel.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class IconButton;
class QAbstractButton;
class SymbolView;

// The sound library: every sound the program can play (the built-in ones and the offline catalogue),
// searched and filtered by category, auditioned on the model's preview player, and chosen for one
// watcher, then tested and saved. Its state lasts while it is on screen: showing it again starts afresh
// on the target it was asked to open.
class SoundLibraryPane : public QWidget
{
    Q_OBJECT
public:
    explicit SoundLibraryPane(ContentModel *model, QWidget *parent = nullptr);

    // The target to open on ("server:…", "site:…", "private:…"); while on screen, a new one is opened at once.
    void setInitialTarget(const std::optional<QString> &targetID);

    // ---- the view state, for whoever drives the pane ----
    const QString &targetID() const { return m_targetID; }
    const MonitorSoundSelection &selection() const { return m_selection; }
    bool random() const { return m_random; }
    const std::optional<QString> &status() const { return m_status; }
    const std::optional<QString> &auditionID() const { return m_auditionID; }
    bool saving() const { return m_saving; }
    bool changed() const;

    // The catalogue entries and built-in sounds that pass a category and a search, in their order.
    static QList<SoundAsset> filteredSounds(const QList<SoundAsset> &catalogue, const QString &category, const QString &query);
    static QList<SoundKey> filteredBuiltIns(const QString &category, const QString &query);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void reset();
    void selectInitialTarget();
    void loadSelection();
    void setRandom(bool random);
    void choose(const QString &assetID);
    void chooseBuiltIn(SoundKey key);
    void audition(const QString &rowID, SoundKey key, const std::optional<QString> &assetID);
    void stopAudition();
    void save();
    static QCoro::Task<void> saveTask(QPointer<SoundLibraryPane> self, QPointer<ContentModel> model, quint64 life,
                                      QString targetID, MonitorSoundSelection selection);
    static QCoro::Task<void> showUnreadable(QPointer<SoundLibraryPane> self, QPointer<ContentModel> model, quint64 life);
    void modelChanged();
    void rebuildTargets();
    void rebuildChips();
    void buildRows();
    void updateRows();
    void refresh();
    void soundRow(const QString &id, const QString &title, const QString &detail, std::function<void()> chooseAction,
                  std::function<void()> playAction, const std::optional<SoundAsset> &asset);

    // One sound row, built once and updated in place: a row whose menu is open, or whose button has the
    // focus, outlives every change of the model.
    struct Row
    {
        QWidget *row;
        QAbstractButton *choice;
        SymbolView *mark;
    };

    QPointer<ContentModel> m_model;
    std::optional<QString> m_initialTargetID;
    quint64 m_life = 0; // bumped each time the pane starts afresh
    QStringList m_targetIDs;
    QStringList m_targetTitles;

    QString m_targetID;
    MonitorSoundSelection m_selection{SoundKey::softChime, {}};
    bool m_random = false;
    QString m_category;
    QString m_query;
    std::optional<QString> m_status;
    bool m_saving = false;
    std::optional<QString> m_auditionID;

    QWidget *m_targetBox;
    QComboBox *m_targetPicker;
    QPushButton *m_oneSound;
    QPushButton *m_randomSounds;
    QLabel *m_hint;
    QLabel *m_unreadable;
    QLineEdit *m_search;
    IconButton *m_stop;
    QHBoxLayout *m_chips;
    QVBoxLayout *m_rows;
    QHash<QString, Row> m_rowParts;
    QLabel *m_emptyList;
    QLabel *m_statusLine;
    QLabel *m_summary;
    QPushButton *m_test;
    QPushButton *m_save;
    QLabel *m_noTarget;
};
