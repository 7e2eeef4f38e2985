#pragma once

#include <QPointer>
#include <QWidget>

class ConversationModel;
class CredentialEntry;
class ElidedLabel;
class IconButton;
class QLabel;
class QPushButton;
class QVBoxLayout;
class Spinner;
class SymbolView;
class TranscriptList;

// The open conversation, above the composer: header with copy and close, status line, transcript
// with the thinking row, the private-conversation card, the account-connection offer, the credential
// form, the webhook address of a watcher just created, and its undo button. Each part is shown only
// while the model's state asks for it; with none, the dock takes no space. The copy feedback is its
// only state.
class ConversationDock : public QWidget
{
    Q_OBJECT
public:
    explicit ConversationDock(ConversationModel *model, QWidget *parent = nullptr);

    // The name a provider of outside accounts is shown with.
    static QString providerName(const QString &provider);

    bool copied() const { return m_copied; }
    void copy();

    QWidget *header() const { return m_header; }
    ElidedLabel *title() const { return m_title; }
    IconButton *copyButton() const { return m_copy; }
    IconButton *closeButton() const { return m_close; }
    QWidget *statusRow() const { return m_statusRow; }
    QLabel *statusText() const { return m_status; }
    TranscriptList *transcript() const { return m_transcript; }
    QWidget *privateCard() const { return m_privateCard; }
    QWidget *authorizationOffer() const { return m_offer; }
    CredentialEntry *credentialEntry() const { return m_credential; }
    QWidget *hookRow() const { return m_hookRow; }
    QPushButton *undoButton() const { return m_undo; }

public Q_SLOTS:
    void refresh();
    void refreshTranscript();

private:
    QWidget *buildHeader();
    QWidget *buildStatus();
    QWidget *buildPrivateCard();
    QWidget *buildHookRow();
    void rebuildOffer();
    void refreshCredential();

    QPointer<ConversationModel> m_model;
    bool m_copied = false;
    QVBoxLayout *m_column;
    QWidget *m_header;
    SymbolView *m_titleSymbol;
    ElidedLabel *m_title;
    IconButton *m_copy;
    IconButton *m_close;
    QWidget *m_statusRow;
    Spinner *m_spinner;
    QLabel *m_status;
    TranscriptList *m_transcript;
    QWidget *m_privateCard;
    QLabel *m_privateWord;
    QWidget *m_offer;
    QVBoxLayout *m_offerColumn;
    QWidget *m_credentialSlot;
    CredentialEntry *m_credential = nullptr;
    QWidget *m_hookRow;
    QLabel *m_hook;
    QPushButton *m_undo;
};
