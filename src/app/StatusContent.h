#pragma once

#include <QWidget>

class AppModel;
class QLabel;

// What the window and the tray panel show until the full main-window content arrives: the product's
// name, the connection state, the signed-in account and the number of watchers. Its first showing
// starts the model.
class StatusContent : public QWidget
{
    Q_OBJECT
public:
    explicit StatusContent(AppModel &model, QWidget *parent = nullptr);

    // The connection state in words, as this view shows it.
    static QString connectionText(const AppModel &model);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void update();

    AppModel &m_model;
    QLabel *m_state;
    QLabel *m_account;
    QLabel *m_watchers;
};
