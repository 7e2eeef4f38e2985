#pragma once

#include "platform/Tasks.h"
#include "ui/ContentModel.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// "Connections": what links the account to outside sources. The YouTube accounts, and under the advanced
// options the tool servers and the saved keys, each with its form. Every change goes through the model;
// the pane keeps only what is being typed and which keys are shown in clear.
class ConnectionsPane : public QWidget
{
    Q_OBJECT
public:
    explicit ConnectionsPane(ContentModel *model, QWidget *parent = nullptr);

    // A key name as it may be saved: upper case, every character other than A–Z, 0–9 and "_" made "_".
    static QString normalizedKeyName(const QString &typed);
    // Whether the forms may be sent, on the fields as typed.
    static bool canConnectServer(const QString &name, const QString &url);
    static bool canSaveKey(const QString &name, const QString &value, const QString &allowedOrigin);

    bool showsAdvanced() const;
    const QSet<QString> &revealed() const { return m_revealed; }

Q_SIGNALS:
    // The diagnostics button: whoever shows the pane opens the diagnostics sheet.
    void diagnosticsRequested();

public Q_SLOTS:
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildYouTube(QVBoxLayout *column);
    void buildServers(QVBoxLayout *column);
    void buildKeys(QVBoxLayout *column);
    void refreshYouTube();
    void refreshServers();
    void refreshKeys();
    void updateForms();
    void resetViewState();
    void connectServer();
    void saveKey();

    QPointer<ContentModel> m_model;
    TaskSlot m_reload;
    QSet<QString> m_revealed;
    bool m_startAfresh = false;

    QVBoxLayout *m_accounts;
    QPushButton *m_connectYouTube;
    QLabel *m_unavailable;
    QLabel *m_authorizationStatus;
    QPushButton *m_cancel;
    QToolButton *m_advancedToggle;
    QWidget *m_advanced;

    QVBoxLayout *m_serverHeading;
    QVBoxLayout *m_serverRows;
    QLineEdit *m_serverName;
    QLineEdit *m_serverUrl;
    QLineEdit *m_serverHeader;
    QLineEdit *m_serverToken;
    QPushButton *m_connectServer;
    QLabel *m_serverStatus;

    QVBoxLayout *m_keyHeading;
    QVBoxLayout *m_keyRows;
    QLineEdit *m_allowedOrigin;
    QLineEdit *m_keyName;
    QLineEdit *m_keyValue;
    QPushButton *m_saveKey;
};
