#include "ui/conversation/CredentialEntry.h"

#include "platform/Workspace.h"
#include "ui/Icons.h"
#include "ui/Theme.h"
#include "ui/conversation/ConversationModel.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QLabel *selectable(QLabel *label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

} // namespace

CredentialEntry::CredentialEntry(ConversationModel *model, CredentialRequest request, QWidget *parent)
    : Card(false, 14, parent)
    , m_model(model)
    , m_request(std::move(request))
{
    setObjectName(QStringLiteral("credentialEntry"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(new SymbolView(QString::fromLatin1(Icons::sym("key.fill")), 13, [] { return Theme::text(); }, this));
    m_title = Controls::label({}, 13, QFont::DemiBold, Controls::Tone::text, this);
    m_title->setObjectName(QStringLiteral("credentialTitle"));
    titleRow->addWidget(m_title, 1);
    column->addLayout(titleRow);

    m_origin = selectable(Controls::label({}, 11, QFont::Normal, Controls::Tone::secondary, this));
    m_origin->setObjectName(QStringLiteral("credentialOrigin"));
    column->addWidget(m_origin);

    m_help = new QVBoxLayout;
    m_help->setSpacing(4);
    column->addLayout(m_help);

    m_disclosure = new QToolButton(this);
    m_disclosure->setProperty("kind", QStringLiteral("disclosure"));
    m_disclosure->setText(tr("Filled field"));
    m_disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_disclosure->setArrowType(Qt::RightArrow);
    m_disclosure->setCheckable(true);
    column->addWidget(m_disclosure);
    m_name = selectable(Controls::label({}, 11, QFont::Normal, Controls::Tone::text, this));
    m_name->setObjectName(QStringLiteral("credentialName"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    m_name->setFont(mono);
    m_name->hide();
    column->addWidget(m_name);
    connect(m_disclosure, &QToolButton::toggled, this, [this](bool open) {
        m_disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        m_name->setVisible(open);
    });

    auto *keyRow = new QHBoxLayout;
    keyRow->setSpacing(8);
    m_key = new QLineEdit(this);
    m_key->setObjectName(QStringLiteral("credentialKey"));
    m_key->setEchoMode(QLineEdit::Password);
    m_key->setFont(Theme::font(12));
    keyRow->addWidget(m_key, 1);
    m_save = Controls::primaryButton({}, this);
    m_save->setObjectName(QStringLiteral("credentialSave"));
    keyRow->addWidget(m_save);
    column->addLayout(keyRow);
    // Return in the key field neither saves nor clears it.
    connect(m_key, &QLineEdit::textChanged, this, &CredentialEntry::refresh);
    connect(m_save, &QPushButton::clicked, this, &CredentialEntry::save);

    auto *note = Controls::label(tr("The fields are filled for this request. The key will stay saved in your account, outside the conversation."),
                                 11, QFont::Normal, Controls::Tone::secondary, this);
    note->setWordWrap(true);
    column->addWidget(note);

    m_status = Controls::label({}, 12, QFont::Normal, Controls::Tone::danger, this);
    m_status->setObjectName(QStringLiteral("credentialStatus"));
    m_status->setWordWrap(true);
    column->addWidget(m_status);

    m_buttons = new QWidget(this);
    auto *buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    m_alternative = Controls::plainButton(tr("Use the open page on this computer"), m_buttons);
    m_alternative->setObjectName(QStringLiteral("credentialAlternative"));
    buttons->addWidget(m_alternative);
    buttons->addStretch(1);
    m_cancel = Controls::plainButton(tr("Cancel"), m_buttons);
    m_cancel->setObjectName(QStringLiteral("credentialCancel"));
    buttons->addWidget(m_cancel);
    column->addWidget(m_buttons);
    connect(m_alternative, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->useCredentialAlternative();
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->cancelCredentialRequest();
    });

    setRequest(m_request);
}

void CredentialEntry::setRequest(const CredentialRequest &request)
{
    m_request = request;
    m_title->setText(tr("Connect %1").arg(request.service));
    m_origin->setText(request.allowedOrigin);
    m_name->setText(request.name);
    const QString prompt = request.label.value_or(tr("API key or personal token"));
    m_key->setPlaceholderText(prompt);
    m_key->setAccessibleName(prompt);
    rebuildHelp();
    refresh();
}

void CredentialEntry::rebuildHelp()
{
    Controls::clearLayout(m_help);
    if (!m_request.whereToFind.isEmpty()) {
        auto *where = selectable(Controls::label(m_request.whereToFind, 12, QFont::Normal, Controls::Tone::text, this));
        where->setObjectName(QStringLiteral("credentialWhere"));
        where->setWordWrap(true);
        m_help->addWidget(where);
    }
    if (m_request.permissions && !m_request.permissions->isEmpty()) {
        auto *permissions = selectable(Controls::label(tr("Permissions: %1").arg(m_request.permissions->join(QStringLiteral(", "))),
                                                       12, QFont::Medium, Controls::Tone::text, this));
        permissions->setObjectName(QStringLiteral("credentialPermissions"));
        permissions->setWordWrap(true);
        m_help->addWidget(permissions);
    }
    if (m_request.documentationUrl) {
        auto *link = new QPushButton(tr("How to get this credential"), this);
        link->setObjectName(QStringLiteral("credentialDocumentation"));
        link->setProperty("kind", QStringLiteral("link"));
        link->setCursor(Qt::PointingHandCursor);
        const QUrl address(*m_request.documentationUrl);
        connect(link, &QPushButton::clicked, this, [address] { Workspace::open(address, Workspace::Origin::Outside); });
        m_help->addWidget(link, 0, Qt::AlignLeft);
    }
}

void CredentialEntry::refresh()
{
    const bool saving = m_model && m_model->isSavingCredential();
    m_key->setEnabled(!saving);
    m_save->setText(saving ? tr("Saving…") : tr("Save and continue"));
    m_save->setEnabled(!saving && m_request.value(m_key->text()).has_value());
    const std::optional<QString> status = m_model ? m_model->credentialStatus() : std::nullopt;
    m_status->setText(status.value_or(QString()));
    m_status->setVisible(status.has_value());
    m_alternative->setVisible(m_model && m_model->hasCredentialAlternative());
    m_buttons->setEnabled(!saving);
}

void CredentialEntry::save()
{
    if (!m_model || !m_save->isEnabled())
        return;
    const QString typed = m_key->text();
    m_key->clear();
    m_model->saveRequestedCredential(typed);
    refresh();
}
