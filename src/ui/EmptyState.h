#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

// The placeholder of an empty list: a symbol, a title, a message and optional extra content below,
// centred across the full width.
class EmptyState : public QWidget
{
    Q_OBJECT
public:
    EmptyState(const QString &symbol, const QString &title, const QString &message, QWidget *extra = nullptr,
               QWidget *parent = nullptr);

    QString title() const;
    QString message() const;

private:
    QLabel *m_title;
    QLabel *m_message;
};
