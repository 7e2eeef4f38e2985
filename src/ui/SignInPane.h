#pragma once

#include "ui/ContentModel.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

// What the window shows in place of the tabs while there is no usable session: a greeting, then the
// storage block (saved data unreadable), the pairing block (waiting for the browser) or the sign-in
// button, and under it the failure of the last connection.
class SignInPane : public QWidget
{
    Q_OBJECT
public:
    enum class Block { storage, pairing, signIn };

    explicit SignInPane(ContentModel *model, QWidget *parent = nullptr);

    Block block() const { return m_block; }
    QPushButton *signInButton() const { return m_signIn; }

public Q_SLOTS:
    void refresh();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPointer<ContentModel> m_model;
    Block m_block = Block::signIn;
    QWidget *m_storage;
    QLabel *m_storageText;
    QPushButton *m_retry;
    QWidget *m_pairing;
    QLabel *m_code;
    QPushButton *m_signIn;
    QLabel *m_failure;
};
