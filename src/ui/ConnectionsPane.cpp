#include "ui/ConnectionsPane.h"

#include "platform/Text.h"
#include "ui/Controls.h"
#include "ui/Icons.h"
#include "ui/PaneParts.h"
#include "ui/Theme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

QCoro::Task<void> reloadLists(QPointer<ContentModel> model, std::stop_token token)
{
    if (!model || token.stop_requested())
        co_return;
    co_await model->refreshSecrets();
    if (!model || token.stop_requested())
        co_return;
    co_await model->refreshServers();
}

// A row of a list card: symbol, texts, then the row's buttons; padding 10, spacing 10.
QHBoxLayout *listRow(QWidget *row, const char *symbol)
{
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(10, 10, 10, 10);
    line->setSpacing(10);
    line->addWidget(new SymbolView(QString::fromLatin1(symbol), 13, &Theme::accent, row), 0, Qt::AlignVCenter);
    return line;
}

QLineEdit *field(const QString &placeholder, const QString &name, QWidget *parent, bool monospaced = false)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    QFont font = Theme::font(12);
    if (monospaced) {
        font.setFamily(QStringLiteral("monospace"));
        font.setStyleHint(QFont::Monospace);
    }
    edit->setFont(font);
    return edit;
}

// Replaces the heading held by a one-widget layout.
void setHeading(QVBoxLayout *holder, const QString &title, const QString &trailing)
{
    Controls::clearLayout(holder);
    holder->addWidget(new SectionHeading(title, trailing, holder->parentWidget()));
}

} // namespace

ConnectionsPane::ConnectionsPane(ContentModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("connectionsPane"));
    QVBoxLayout *column = PaneParts::scrollColumn(this);
    QWidget *content = column->parentWidget();
    column->addWidget(PaneParts::header(
        tr("Connections"),
        tr("Authorize your accounts to watch private data. You choose access and can disconnect later."),
        content));
    // The diagnostics speak Portuguese in every language.
    auto *diagnostics = Controls::plainButton(QStringLiteral("Diagnóstico de monitores e alertas"), content);
    diagnostics->setObjectName(QStringLiteral("diagnosticsButton"));
    connect(diagnostics, &QPushButton::clicked, this, &ConnectionsPane::diagnosticsRequested);
    column->addWidget(diagnostics, 0, Qt::AlignLeft);

    if (m_model) {
        if (QWidget *kept = m_model->keptPagesSection(content))
            column->addWidget(kept);
    }
    buildYouTube(column);

    auto *advancedBox = new QVBoxLayout;
    advancedBox->setSpacing(8);
    m_advancedToggle = new QToolButton(content);
    m_advancedToggle->setObjectName(QStringLiteral("advancedToggle"));
    m_advancedToggle->setProperty("kind", QStringLiteral("disclosure"));
    m_advancedToggle->setText(tr("Advanced options"));
    m_advancedToggle->setCheckable(true);
    m_advancedToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_advancedToggle->setArrowType(Qt::RightArrow);
    advancedBox->addWidget(m_advancedToggle, 0, Qt::AlignLeft);
    m_advanced = new QWidget(content);
    m_advanced->setObjectName(QStringLiteral("advancedOptions"));
    auto *advanced = new QVBoxLayout(m_advanced);
    advanced->setContentsMargins(0, 0, 0, 0);
    advanced->setSpacing(20);
    buildServers(advanced);
    buildKeys(advanced);
    m_advanced->hide();
    advancedBox->addWidget(m_advanced);
    column->addLayout(advancedBox);
    column->addStretch(1);
    connect(m_advancedToggle, &QToolButton::toggled, this, [this](bool open) {
        m_advancedToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        m_advanced->setVisible(open);
    });

    if (m_model)
        connect(m_model, &ContentModel::changed, this, &ConnectionsPane::refresh);
    refresh();
}

bool ConnectionsPane::showsAdvanced() const
{
    return m_advancedToggle->isChecked();
}

void ConnectionsPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (std::exchange(m_startAfresh, false))
        resetViewState();
    m_reload.start([model = m_model](std::stop_token token) { return reloadLists(model, std::move(token)); }, "ui",
                   "connections reload");
}

void ConnectionsPane::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_reload.cancel();
    // Leaving the tab or closing the window ends the pane's life: what was typed, the keys shown in clear
    // and the open advanced options are not there when it comes back. A minimised window keeps them.
    if (!event->spontaneous())
        m_startAfresh = true;
}

void ConnectionsPane::resetViewState()
{
    m_revealed.clear();
    for (QLineEdit *field : {m_serverName, m_serverUrl, m_serverHeader, m_serverToken, m_allowedOrigin, m_keyName, m_keyValue})
        field->clear();
    m_advancedToggle->setChecked(false);
    refresh();
}

// ---- the YouTube section ----

void ConnectionsPane::buildYouTube(QVBoxLayout *column)
{
    QWidget *content = column->parentWidget();
    QVBoxLayout *youtube = PaneParts::section(column);
    youtube->addWidget(new SectionHeading(QStringLiteral("YouTube"), std::nullopt, content));
    auto *about = Controls::label(tr("New videos and Shorts from channels you subscribe to."),
                                  11.5, QFont::Normal, Controls::Tone::secondary, content);
    about->setWordWrap(true);
    youtube->addWidget(about);
    m_accounts = new QVBoxLayout;
    m_accounts->setSpacing(4);
    youtube->addLayout(m_accounts);
    m_connectYouTube = Controls::quietButton(tr("Connect YouTube"), content);
    m_connectYouTube->setObjectName(QStringLiteral("connectYouTube"));
    connect(m_connectYouTube, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->connectYouTube();
    });
    youtube->addWidget(m_connectYouTube, 0, Qt::AlignLeft);
    m_unavailable = Controls::label(tr("This connection is not available in Tollbeck yet."),
                                    11, QFont::Normal, Controls::Tone::secondary, content);
    m_unavailable->setObjectName(QStringLiteral("youtubeUnavailable"));
    youtube->addWidget(m_unavailable);
    m_authorizationStatus = Controls::label(QString(), 11, QFont::Normal, Controls::Tone::secondary, content);
    m_authorizationStatus->setObjectName(QStringLiteral("authorizationStatus"));
    m_authorizationStatus->setWordWrap(true);
    youtube->addWidget(m_authorizationStatus);
    m_cancel = new QPushButton(tr("Cancel"), content);
    m_cancel->setObjectName(QStringLiteral("cancelAuthorization"));
    m_cancel->setProperty("kind", QStringLiteral("link"));
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->cancelAccountAuthorization();
    });
    youtube->addWidget(m_cancel, 0, Qt::AlignLeft);
}

void ConnectionsPane::refreshYouTube()
{
    const std::optional<YouTubeAccess> access = m_model ? m_model->youtubeAccess() : std::nullopt;
    const bool authorizing = m_model && m_model->isAuthorizing();
    Controls::clearLayout(m_accounts);
    if (access) {
        for (const AccountAuthorizationOffer::Account &account : access->accounts) {
            auto *row = new QWidget(m_accounts->parentWidget());
            row->setObjectName(QStringLiteral("youtubeAccount"));
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->addWidget(Controls::label(account.label, 12, QFont::Normal, Controls::Tone::text, row), 1);
            auto *disconnect = new QPushButton(tr("Disconnect"), row);
            disconnect->setProperty("kind", QStringLiteral("link"));
            connect(disconnect, &QPushButton::clicked, this, [this, id = account.id] {
                if (m_model)
                    m_model->disconnectYouTube(id);
            });
            line->addWidget(disconnect);
            m_accounts->addWidget(row);
        }
    }
    const bool available = access && access->available;
    m_connectYouTube->setVisible(available);
    m_connectYouTube->setEnabled(!authorizing);
    m_unavailable->setVisible(!available);
    const std::optional<QString> status = m_model ? m_model->authorizationStatus() : std::nullopt;
    m_authorizationStatus->setText(status.value_or(QString()));
    m_authorizationStatus->setVisible(status.has_value());
    m_cancel->setVisible(authorizing);
}

// ---- the tool servers ----

void ConnectionsPane::buildServers(QVBoxLayout *column)
{
    QWidget *content = column->parentWidget();
    QVBoxLayout *servers = PaneParts::section(column);
    m_serverHeading = new QVBoxLayout;
    m_serverHeading->setContentsMargins(0, 0, 0, 0);
    servers->addLayout(m_serverHeading);
    auto *card = new Card(false, 14, content);
    card->setObjectName(QStringLiteral("serversCard"));
    auto *stack = new QVBoxLayout(card);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    m_serverRows = new QVBoxLayout;
    m_serverRows->setSpacing(0);
    stack->addLayout(m_serverRows);

    auto *form = new QVBoxLayout;
    form->setContentsMargins(10, 10, 10, 10);
    form->setSpacing(8);
    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    m_serverName = field(tr("name"), QStringLiteral("serverName"), card);
    m_serverName->setFixedWidth(110);
    m_serverUrl = field(QStringLiteral("https://…/mcp"), QStringLiteral("serverUrl"), card);
    first->addWidget(m_serverName);
    first->addWidget(m_serverUrl, 1);
    form->addLayout(first);
    auto *second = new QHBoxLayout;
    second->setSpacing(8);
    m_serverHeader = field(tr("header (optional)"), QStringLiteral("serverHeader"), card);
    m_serverHeader->setFixedWidth(110);
    m_serverToken = field(tr("key (optional)"), QStringLiteral("serverToken"), card);
    m_serverToken->setEchoMode(QLineEdit::Password);
    m_connectServer = Controls::primaryButton(tr("Connect"), card);
    m_connectServer->setObjectName(QStringLiteral("connectServer"));
    second->addWidget(m_serverHeader);
    second->addWidget(m_serverToken, 1);
    second->addWidget(m_connectServer);
    form->addLayout(second);
    m_serverStatus = Controls::label(QString(), 11, QFont::Normal, Controls::Tone::secondary, card);
    m_serverStatus->setObjectName(QStringLiteral("serverStatus"));
    m_serverStatus->setWordWrap(true);
    m_serverStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addWidget(m_serverStatus);
    stack->addLayout(form);
    servers->addWidget(card);
    auto *note = Controls::label(tr("Tollbeck only uses tools the server declares as read-only."),
                                 10.5, QFont::Normal, Controls::Tone::secondary, content);
    note->setWordWrap(true);
    servers->addWidget(note);

    for (QLineEdit *edit : {m_serverName, m_serverUrl})
        connect(edit, &QLineEdit::textChanged, this, &ConnectionsPane::updateForms);
    connect(m_connectServer, &QPushButton::clicked, this, &ConnectionsPane::connectServer);
}

void ConnectionsPane::refreshServers()
{
    const QList<ConnectedService> servers = m_model ? m_model->servers() : QList<ConnectedService>();
    setHeading(m_serverHeading, tr("MCP servers"),
               tr("%1 connected").arg(QString::number(servers.size())));
    Controls::clearLayout(m_serverRows);
    QWidget *card = m_serverRows->parentWidget();
    for (qsizetype i = 0; i < servers.size(); ++i) {
        const ConnectedService &server = servers.at(i);
        if (i > 0)
            m_serverRows->addWidget(Controls::hairline(card));
        auto *row = new QWidget(card);
        row->setObjectName(QStringLiteral("serverRow"));
        QHBoxLayout *line = listRow(row, Icons::sym("server.rack"));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(Controls::label(server.externalId, 12.5, QFont::DemiBold, Controls::Tone::text, row));
        auto *tools = Controls::label(server.scopes.isEmpty() ? tr("No tools listed")
                                                              : server.scopes.mid(0, 4).join(QStringLiteral(", ")),
                                      11, QFont::Normal, Controls::Tone::secondary, row);
        tools->setObjectName(QStringLiteral("serverTools"));
        texts->addWidget(tools);
        line->addLayout(texts, 1);
        auto *disconnect = new IconButton(QString::fromLatin1(Icons::sym("xmark")), tr("Disconnect"), std::nullopt,
                                          false, row);
        disconnect->setObjectName(QStringLiteral("disconnectServer"));
        connect(disconnect, &QAbstractButton::clicked, this, [this, server] {
            if (m_model)
                m_model->disconnectServer(server);
        });
        line->addWidget(disconnect);
        m_serverRows->addWidget(row);
    }
    if (!servers.isEmpty())
        m_serverRows->addWidget(Controls::hairline(card));
    const std::optional<QString> status = m_model ? m_model->serverStatus() : std::nullopt;
    m_serverStatus->setText(status.value_or(QString()));
    m_serverStatus->setVisible(status.has_value());
}

void ConnectionsPane::connectServer()
{
    if (!m_model || !canConnectServer(m_serverName->text(), m_serverUrl->text()))
        return;
    m_model->connectServer(Text::trimmedKeepingNewlines(m_serverName->text()), Text::trimmedKeepingNewlines(m_serverUrl->text()),
                           Text::trimmedKeepingNewlines(m_serverHeader->text()), m_serverToken->text());
    m_serverToken->clear();
}

// ---- the saved keys ----

void ConnectionsPane::buildKeys(QVBoxLayout *column)
{
    QWidget *content = column->parentWidget();
    QVBoxLayout *keys = PaneParts::section(column);
    m_keyHeading = new QVBoxLayout;
    m_keyHeading->setContentsMargins(0, 0, 0, 0);
    keys->addLayout(m_keyHeading);
    auto *card = new Card(false, 14, content);
    card->setObjectName(QStringLiteral("keysCard"));
    auto *stack = new QVBoxLayout(card);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    m_keyRows = new QVBoxLayout;
    m_keyRows->setSpacing(0);
    stack->addLayout(m_keyRows);

    auto *form = new QVBoxLayout;
    form->setContentsMargins(10, 10, 10, 10);
    form->setSpacing(8);
    m_allowedOrigin = field(tr("Authorized destination, e.g. %1").arg(QStringLiteral("https://api.github.com")),
                            QStringLiteral("keyOrigin"), card);
    form->addWidget(m_allowedOrigin);
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    m_keyName = field(QStringLiteral("GITHUB_TOKEN"), QStringLiteral("keyName"), card, true);
    m_keyName->setFixedWidth(150);
    m_keyValue = field(tr("value"), QStringLiteral("keyValue"), card, true);
    m_keyValue->setEchoMode(QLineEdit::Password);
    m_saveKey = Controls::primaryButton(tr("Save"), card);
    m_saveKey->setObjectName(QStringLiteral("saveKey"));
    line->addWidget(m_keyName);
    line->addWidget(m_keyValue, 1);
    line->addWidget(m_saveKey);
    form->addLayout(line);
    stack->addLayout(form);
    keys->addWidget(card);
    auto *note = Controls::label(tr("The key is only sent to the destination you authorize. Check the service’s official address before saving."),
                                 10.5, QFont::Normal, Controls::Tone::secondary, content);
    note->setWordWrap(true);
    keys->addWidget(note);

    connect(m_keyName, &QLineEdit::textChanged, this, [this](const QString &typed) {
        const QString name = normalizedKeyName(typed);
        if (name != typed) {
            const int cursor = m_keyName->cursorPosition() + int(name.size() - typed.size());
            const QSignalBlocker blocker(m_keyName);
            m_keyName->setText(name);
            m_keyName->setCursorPosition(qBound(0, cursor, int(name.size())));
        }
        updateForms();
    });
    for (QLineEdit *edit : {m_keyValue, m_allowedOrigin})
        connect(edit, &QLineEdit::textChanged, this, &ConnectionsPane::updateForms);
    connect(m_saveKey, &QPushButton::clicked, this, &ConnectionsPane::saveKey);
}

void ConnectionsPane::refreshKeys()
{
    const QList<UserSecret> secrets = m_model ? m_model->secrets() : QList<UserSecret>();
    setHeading(m_keyHeading, tr("API keys"), tr("%1 saved").arg(QString::number(secrets.size())));
    Controls::clearLayout(m_keyRows);
    QWidget *card = m_keyRows->parentWidget();
    for (qsizetype i = 0; i < secrets.size(); ++i) {
        const UserSecret &secret = secrets.at(i);
        if (i > 0)
            m_keyRows->addWidget(Controls::hairline(card));
        const std::optional<QString> value = m_model->revealSecret(secret);
        const bool clear = m_revealed.contains(secret.id);
        auto *row = new QWidget(card);
        row->setObjectName(QStringLiteral("keyRow"));
        QHBoxLayout *line = listRow(row, Icons::sym("key.fill"));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = Controls::label(secret.name, 12, QFont::DemiBold, Controls::Tone::text, row);
        QFont mono = name->font();
        mono.setFamily(QStringLiteral("monospace"));
        mono.setStyleHint(QFont::Monospace);
        name->setFont(mono);
        texts->addWidget(name);
        auto *origin = Controls::label(secret.allowedOrigin.value_or(tr("Authorize a destination by saving this key again")),
                                       10.5, QFont::Normal, Controls::Tone::secondary, row);
        origin->setWordWrap(true);
        origin->setMaximumHeight(origin->fontMetrics().lineSpacing() * 2 + 2);
        texts->addWidget(origin);
        auto *valueLine = Controls::label(clear ? value.value_or(QString()) : QString(16, QChar(0x2022)) + QLatin1Char(' ') + secret.hint,
                                          11, QFont::Normal, clear ? Controls::Tone::accent : Controls::Tone::secondary, row);
        valueLine->setObjectName(QStringLiteral("keyValueLine"));
        QFont monoValue = valueLine->font();
        monoValue.setFamily(QStringLiteral("monospace"));
        monoValue.setStyleHint(QFont::Monospace);
        valueLine->setFont(monoValue);
        valueLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(valueLine);
        line->addLayout(texts, 1);

        auto *eye = new IconButton(QString::fromLatin1(clear ? Icons::sym("eye.slash") : Icons::sym("eye")),
                                   value ? tr("Show or hide")
                                         : tr("Only the computer that saved it can show it"),
                                   std::nullopt, false, row);
        eye->setObjectName(QStringLiteral("revealKey"));
        eye->setEnabled(value.has_value());
        if (!value) {
            auto *faded = new QGraphicsOpacityEffect(eye);
            faded->setOpacity(0.35);
            eye->setGraphicsEffect(faded);
        }
        connect(eye, &QAbstractButton::clicked, this, [this, id = secret.id] {
            if (!m_revealed.remove(id))
                m_revealed.insert(id);
            refreshKeys();
        });
        line->addWidget(eye);
        auto *remove = new IconButton(QString::fromLatin1(Icons::sym("trash")), tr("Delete"), Theme::danger(), false, row);
        remove->setObjectName(QStringLiteral("deleteKey"));
        connect(remove, &QAbstractButton::clicked, this, [this, secret] {
            if (m_model)
                m_model->deleteSecret(secret);
        });
        line->addWidget(remove);
        m_keyRows->addWidget(row);
    }
    if (!secrets.isEmpty())
        m_keyRows->addWidget(Controls::hairline(card));
}

void ConnectionsPane::saveKey()
{
    if (!m_model || !canSaveKey(m_keyName->text(), m_keyValue->text(), m_allowedOrigin->text()))
        return;
    m_model->saveSecret(m_keyName->text(), m_keyValue->text(), Text::trimmed(m_allowedOrigin->text()));
    m_keyName->clear();
    m_keyValue->clear();
    m_allowedOrigin->clear();
}

// ---- the forms ----

QString ConnectionsPane::normalizedKeyName(const QString &typed)
{
    static const QRegularExpression outside(QStringLiteral("[^A-Z0-9_]"));
    QString name = typed.toUpper();
    name.replace(outside, QStringLiteral("_"));
    return name;
}

bool ConnectionsPane::canConnectServer(const QString &name, const QString &url)
{
    return Text::length(name) >= 2 && url.toLower().startsWith(QStringLiteral("https://"));
}

bool ConnectionsPane::canSaveKey(const QString &name, const QString &value, const QString &allowedOrigin)
{
    return Text::length(name) >= 2 && !value.isEmpty() && Text::trimmed(allowedOrigin).toLower().startsWith(QStringLiteral("https://"));
}

void ConnectionsPane::updateForms()
{
    m_connectServer->setEnabled(canConnectServer(m_serverName->text(), m_serverUrl->text()));
    m_saveKey->setEnabled(canSaveKey(m_keyName->text(), m_keyValue->text(), m_allowedOrigin->text()));
}

void ConnectionsPane::refresh()
{
    refreshYouTube();
    refreshServers();
    refreshKeys();
    updateForms();
}
