#include "ui/conversation/ConversationDock.h"

#include "ui/Controls.h"
#include "ui/Icons.h"
#include "ui/Theme.h"
#include "ui/conversation/ConversationModel.h"
#include "ui/conversation/CredentialEntry.h"
#include "ui/conversation/TranscriptList.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// An address on one line, cut in the middle when it does not fit; the whole address stays its text.
class MiddleElidedLabel : public QLabel
{
public:
    MiddleElidedLabel(QWidget *parent)
        : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    void setFullText(const QString &text)
    {
        m_full = text;
        setAccessibleName(text);
        elide();
    }
    QString fullText() const { return m_full; }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(m_full), QLabel::sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide() { setText(fontMetrics().elidedText(m_full, Qt::ElideMiddle, qMax(0, width()))); }
    QString m_full;
};

} // namespace

ConversationDock::ConversationDock(ConversationModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("conversationDock"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(10);

    m_column->addWidget(buildHeader());
    m_column->addWidget(buildStatus());
    m_transcript = new TranscriptList(this);
    connect(m_transcript, &TranscriptList::copyRequested, this, &ConversationDock::copy);
    m_column->addWidget(m_transcript);
    m_column->addWidget(buildPrivateCard());

    m_offer = new QWidget(this);
    m_offer->setObjectName(QStringLiteral("authorizationOffer"));
    m_offerColumn = new QVBoxLayout(m_offer);
    m_offerColumn->setContentsMargins(0, 0, 0, 0);
    m_offerColumn->setSpacing(8);
    m_column->addWidget(m_offer);

    m_credentialSlot = new QWidget(this);
    auto *slot = new QVBoxLayout(m_credentialSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_credentialSlot);

    m_column->addWidget(buildHookRow());

    m_undo = Controls::quietButton(tr("Undo the watcher just created"), this);
    m_undo->setObjectName(QStringLiteral("undoWatcher"));
    m_undo->setIcon(Icons::icon(QString::fromLatin1(Icons::sym("arrow.uturn.backward")), 12, Theme::text()));
    connect(m_undo, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->undoLastListener();
    });
    m_column->addWidget(m_undo, 0, Qt::AlignLeft);

    if (m_model) {
        connect(m_model, &ConversationModel::changed, this, &ConversationDock::refresh);
        connect(m_model, &ConversationModel::transcriptChanged, this, &ConversationDock::refreshTranscript);
    }
    connect(&Theme::shared(), &Theme::changed, this, [this] {
        m_undo->setIcon(Icons::icon(QString::fromLatin1(Icons::sym("arrow.uturn.backward")), 12, Theme::text()));
        refresh();
    });
    refreshTranscript();
}

QWidget *ConversationDock::buildHeader()
{
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("conversationHeader"));
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_titleSymbol = new SymbolView(QString::fromLatin1(Icons::sym("text.bubble.fill")), 12, [] { return Theme::accent(); }, m_header);
    row->addWidget(m_titleSymbol);
    m_title = new ElidedLabel(1, 12, QFont::DemiBold, Controls::Tone::secondary, m_header);
    m_title->setObjectName(QStringLiteral("conversationTitle"));
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); // one line, never wrapped
    row->addWidget(m_title, 1);
    m_copy = new IconButton(QString::fromLatin1(Icons::sym("doc.on.doc")),
                            tr("Copy conversation (Ctrl+Shift+C)"), std::nullopt, false, m_header);
    m_copy->setObjectName(QStringLiteral("copyConversation"));
    m_copy->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    connect(m_copy, &IconButton::clicked, this, &ConversationDock::copy);
    row->addWidget(m_copy);
    m_close = new IconButton(QString::fromLatin1(Icons::sym("xmark")), tr("Close the conversation (Esc)"),
                             std::nullopt, false, m_header);
    m_close->setObjectName(QStringLiteral("closeConversation"));
    connect(m_close, &IconButton::clicked, this, [this] {
        if (m_model)
            m_model->closeCurrentConversation();
    });
    row->addWidget(m_close);
    return m_header;
}

QWidget *ConversationDock::buildStatus()
{
    m_statusRow = new QWidget(this);
    m_statusRow->setObjectName(QStringLiteral("conversationStatus"));
    auto *row = new QHBoxLayout(m_statusRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_spinner = new Spinner(14, m_statusRow);
    row->addWidget(m_spinner);
    m_status = Controls::label({}, 12, QFont::Normal, Controls::Tone::secondary, m_statusRow);
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_status, 1);
    return m_statusRow;
}

QWidget *ConversationDock::buildPrivateCard()
{
    auto *card = new Card(false, 14, this);
    card->setObjectName(QStringLiteral("privateChatCard"));
    m_privateCard = card;
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(new SymbolView(QString::fromLatin1(Icons::sym("lock.shield")), 13, [] { return Theme::text(); }, card));
    titleRow->addWidget(Controls::label(tr("Connect a private conversation"), 13, QFont::DemiBold,
                                        Controls::Tone::text, card),
                        1);
    column->addLayout(titleRow);
    m_privateWord = Controls::label({}, 12, QFont::Normal, Controls::Tone::secondary, card);
    m_privateWord->setWordWrap(true);
    column->addWidget(m_privateWord);
    auto *authorize = Controls::primaryButton(tr("Authorize in the browser…"), card);
    authorize->setObjectName(QStringLiteral("authorizePrivateChat"));
    connect(authorize, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->authorizePrivateChat();
    });
    column->addWidget(authorize, 0, Qt::AlignLeft);
    auto *note = Controls::label(tr("Uses your existing browser session. This computer must stay awake."),
                                 11, QFont::Normal, Controls::Tone::secondary, card);
    note->setWordWrap(true);
    column->addWidget(note);
    return card;
}

QWidget *ConversationDock::buildHookRow()
{
    auto *card = new Card(false, 10, this);
    card->setObjectName(QStringLiteral("hookRow"));
    m_hookRow = card;
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    row->addWidget(new SymbolView(QString::fromLatin1(Icons::sym("link")), 12, [] { return Theme::accent(); }, card));
    auto *address = new MiddleElidedLabel(card);
    address->setObjectName(QStringLiteral("hookAddress"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    address->setFont(mono);
    m_hook = address;
    row->addWidget(address, 1);
    row->addSpacing(6);
    auto *copy = Controls::primaryButton(tr("Copy"), card);
    copy->setObjectName(QStringLiteral("copyHook"));
    connect(copy, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->copyHook();
    });
    row->addWidget(copy);
    return card;
}

QString ConversationDock::providerName(const QString &provider)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("youtube"), QStringLiteral("YouTube")},
        {QStringLiteral("mercadolivre"), QStringLiteral("Mercado Livre")},
        {QStringLiteral("stripe"), QStringLiteral("Stripe")},
        {QStringLiteral("tiktok"), QStringLiteral("TikTok")},
    };
    return names.value(provider, provider);
}

void ConversationDock::copy()
{
    if (!m_model || !m_copy->isEnabled())
        return;
    m_model->copyTranscript();
    m_copied = true;
    m_copy->setSymbol(QString::fromLatin1(Icons::sym("checkmark")));
    m_copy->setTint(Theme::good());
    QTimer::singleShot(2000, this, [this] {
        m_copied = false;
        m_copy->setSymbol(QString::fromLatin1(Icons::sym("doc.on.doc")));
        m_copy->setTint(std::nullopt);
    });
}

void ConversationDock::refreshTranscript()
{
    if (!m_model)
        return;
    m_transcript->setLines(m_model->transcript(), m_model->isInterpreting());
    refresh();
}

void ConversationDock::rebuildOffer()
{
    Controls::clearLayout(m_offerColumn);
    const std::optional<AccountAuthorizationOffer> offer = m_model->pendingAuthorization();
    if (!offer)
        return;
    const bool busy = m_model->isAuthorizing();
    for (const AccountAuthorizationOffer::Account &account : offer->connections) {
        auto *use = Controls::quietButton(tr("Use %1").arg(account.label), m_offer);
        use->setEnabled(!busy);
        connect(use, &QPushButton::clicked, this, [this, id = account.id] {
            if (m_model)
                m_model->authorizeAccount(id, false);
        });
        m_offerColumn->addWidget(use, 0, Qt::AlignLeft);
    }
    if (offer->available) {
        auto *connect = Controls::quietButton(tr("Connect %1").arg(providerName(offer->provider)), m_offer);
        connect->setObjectName(QStringLiteral("connectAccount"));
        connect->setIcon(Icons::icon(QString::fromLatin1(Icons::sym("arrow.up.forward.app")), 12, Theme::text()));
        connect->setEnabled(!busy);
        QObject::connect(connect, &QPushButton::clicked, this, [this] {
            if (m_model)
                m_model->authorizeAccount(std::nullopt, false);
        });
        m_offerColumn->addWidget(connect, 0, Qt::AlignLeft);
        auto *caption = Controls::label(tr("The site will ask for read access. We do not need your password."),
                                        11, QFont::Normal, Controls::Tone::secondary, m_offer);
        caption->setWordWrap(true);
        m_offerColumn->addWidget(caption);
    }
    if (const auto status = m_model->authorizationStatus()) {
        auto *caption = Controls::label(*status, 11, QFont::Normal, Controls::Tone::secondary, m_offer);
        caption->setObjectName(QStringLiteral("authorizationStatus"));
        caption->setWordWrap(true);
        m_offerColumn->addWidget(caption);
    }
    if (busy) {
        auto *cancel = Controls::plainButton(tr("Cancel"), m_offer);
        connect(cancel, &QPushButton::clicked, this, [this] {
            if (m_model)
                m_model->cancelAccountAuthorization();
        });
        m_offerColumn->addWidget(cancel, 0, Qt::AlignLeft);
    }
}

void ConversationDock::refreshCredential()
{
    const std::optional<CredentialRequest> request = m_model->pendingCredential();
    if (m_credential && (!request || CredentialEntry::identity(*request) != CredentialEntry::identity(m_credential->request()))) {
        // Another request (or none): what was typed goes with the old form.
        m_credential->hide();
        m_credential->deleteLater();
        m_credential = nullptr;
    }
    if (request && !m_credential) {
        m_credential = new CredentialEntry(m_model, *request, m_credentialSlot);
        m_credentialSlot->layout()->addWidget(m_credential);
    } else if (request && m_credential->request() != *request) {
        m_credential->setRequest(*request);
    } else if (m_credential) {
        m_credential->refresh();
    }
    m_credentialSlot->setVisible(m_credential != nullptr);
}

void ConversationDock::refresh()
{
    if (!m_model)
        return;
    const auto focused = m_model->focused();
    const bool aboutWatcher = focused || m_model->focusedPrivateID() || m_model->focusedSiteVisitID();
    const bool hasLines = m_transcript->lineCount() > 0;
    const bool interpreting = m_model->isInterpreting();
    if (interpreting != m_transcript->thinkingShown())
        m_transcript->setLines(m_model->transcript(), interpreting);

    // 1. header
    m_header->setVisible(aboutWatcher || hasLines);
    if (focused) {
        m_title->setFullText(focused->name);
        Controls::setTone(m_title, Controls::Tone::accent);
    } else if (aboutWatcher) {
        m_title->setFullText(tr("Conversation about this watcher"));
        Controls::setTone(m_title, Controls::Tone::accent);
    } else {
        m_title->setFullText(tr("Conversation"));
        Controls::setTone(m_title, Controls::Tone::secondary);
    }
    m_titleSymbol->setVisible(aboutWatcher);
    m_copy->setEnabled(hasLines);

    // 2. status line
    const bool loading = m_model->isLoadingConversation();
    const auto status = m_model->conversationStatus();
    m_statusRow->setVisible(loading || status);
    m_spinner->setVisible(loading);
    m_status->setText(loading ? tr("Opening the conversation…") : status.value_or(QString()));

    // 3. transcript
    m_transcript->setVisible(hasLines || interpreting);

    // 4. private-conversation card
    const auto word = m_model->privateChatWord();
    m_privateCard->setVisible(word.has_value());
    if (word)
        m_privateWord->setText(tr("Exact word “%1” in the assistant's replies.").arg(*word));

    // 5. account-connection offer
    rebuildOffer();
    m_offer->setVisible(m_model->pendingAuthorization().has_value());

    // 6. credential form
    refreshCredential();

    // 7. webhook address
    const auto hook = m_model->hookToShow();
    m_hookRow->setVisible(hook.has_value());
    static_cast<MiddleElidedLabel *>(m_hook)->setFullText(hook.value_or(QString()));

    // 8. undo
    m_undo->setVisible(m_model->undoableListenerId().has_value());

    const bool anything = !m_header->isHidden() || !m_statusRow->isHidden() || !m_transcript->isHidden() || !m_privateCard->isHidden()
                          || !m_offer->isHidden() || m_credential || !m_hookRow->isHidden() || !m_undo->isHidden();
    setVisible(anything);
}
