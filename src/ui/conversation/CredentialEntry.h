#pragma once

#include "api/CredentialRequest.h"
#include "ui/Controls.h"

#include <QPointer>

class ConversationModel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

// The form for a key the interpreter asked for: which service and origin it is for, where to find it,
// a masked field, save (through the model, which keeps it in the account and goes on with the setup),
// the watcher of this computer offered instead, and Cancel. The typed key is handed to the model and
// then cleared from the field; it is shown nowhere else.
class CredentialEntry : public Card
{
    Q_OBJECT
public:
    CredentialEntry(ConversationModel *model, CredentialRequest request, QWidget *parent = nullptr);

    // The identity of the form: the same name and origin keep what was typed.
    static QString identity(const CredentialRequest &request) { return request.name + request.allowedOrigin; }

    const CredentialRequest &request() const { return m_request; }
    // Shows a request of the same identity (its texts may differ) without touching the typed key.
    void setRequest(const CredentialRequest &request);

    QLineEdit *keyField() const { return m_key; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *alternativeButton() const { return m_alternative; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *statusLabel() const { return m_status; }

public Q_SLOTS:
    // Follows the saving state, the failure text and the alternative.
    void refresh();

private:
    void rebuildHelp();
    void save();

    QPointer<ConversationModel> m_model;
    CredentialRequest m_request;
    QLabel *m_title;
    QLabel *m_origin;
    QVBoxLayout *m_help;
    QToolButton *m_disclosure;
    QLabel *m_name;
    QLineEdit *m_key;
    QPushButton *m_save;
    QLabel *m_status;
    QWidget *m_buttons;
    QPushButton *m_alternative;
    QPushButton *m_cancel;
};
