#include "ui/conversation/ConversationArea.h"

#include "ui/conversation/Composer.h"
#include "ui/conversation/ConversationDock.h"

#include <QVBoxLayout>

ConversationArea::ConversationArea(ConversationModel *model, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("conversationArea"));
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    m_dock = new ConversationDock(model, this);
    column->addWidget(m_dock);
    m_composer = new Composer(model, this);
    column->addWidget(m_composer);
}
