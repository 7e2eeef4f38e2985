#pragma once

#include <QWidget>

class Composer;
class ConversationDock;
class ConversationModel;

// The foot of the watchers pane: the conversation dock directly above the composer, padded, on the
// canvas colour.
class ConversationArea : public QWidget
{
    Q_OBJECT
public:
    explicit ConversationArea(ConversationModel *model, QWidget *parent = nullptr);

    ConversationDock *dock() const { return m_dock; }
    Composer *composer() const { return m_composer; }

private:
    ConversationDock *m_dock;
    Composer *m_composer;
};
