#pragma once

#include "ui/ContentModel.h"

#include <QPointer>
#include <QWidget>

class QFontMetrics;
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

    static constexpr int codeWidth = 300;

    // "If the browser shows a code, it should be <code>.", broken into lines of at most `width` between
    // words only, so that the code stays whole on one line.
    static QString pairingLine(const QString &code, const QFontMetrics &metrics, int width);

    Block block() const { return m_block; }
    QPushButton *signInButton() const { return m_signIn; }

public Q_SLOTS:
    void refresh();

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
