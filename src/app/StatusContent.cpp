#include "app/StatusContent.h"

#include "app/AppModel.h"
#include "app/SessionController.h"

#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

StatusContent::StatusContent(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_state(new QLabel(this))
    , m_account(new QLabel(this))
    , m_watchers(new QLabel(this))
{
    setObjectName(QStringLiteral("statusContent"));
    auto *title = new QLabel(QStringLiteral("Tollbeck"), this);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    title->setFont(big);
    m_state->setObjectName(QStringLiteral("connectionState"));
    m_account->setObjectName(QStringLiteral("accountEmail"));
    m_watchers->setObjectName(QStringLiteral("watcherCount"));
    for (QLabel *label : {m_state, m_account, m_watchers})
        label->setTextFormat(Qt::PlainText);
    m_state->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(8);
    layout->addWidget(title);
    layout->addWidget(m_state);
    layout->addWidget(m_account);
    layout->addWidget(m_watchers);
    setMinimumWidth(360);

    connect(&model.session(), &SessionController::connectionChanged, this, &StatusContent::update);
    connect(&model.session(), &SessionController::emailChanged, this, &StatusContent::update);
    connect(&model.session(), &SessionController::monitorsChanged, this, &StatusContent::update);
    update();
}

QString StatusContent::connectionText(const AppModel &model)
{
    const SessionController::Connection &connection = model.session().connection();
    switch (connection.state) {
    case SessionController::Connection::State::pairing:
        return tr("Approve in the browser. Code: %1").arg(connection.text);
    case SessionController::Connection::State::failed:
        return connection.text;
    case SessionController::Connection::State::signedOut:
        return tr("Signed out");
    case SessionController::Connection::State::connecting:
        return tr("Connecting…");
    case SessionController::Connection::State::listening:
        return tr("Listening");
    }
    return {};
}

void StatusContent::update()
{
    m_state->setText(connectionText(m_model));
    m_account->setText(m_model.session().email().value_or(QString()));
    m_account->setVisible(m_model.session().email().has_value());
    const qsizetype count = m_model.session().monitors().size();
    m_watchers->setText(tr("Watchers: %1").arg(QString::number(count)));
}

void StatusContent::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_model.start();
}
