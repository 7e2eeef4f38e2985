#pragma once

#include <QWidget>

class FlowLayout;
class QLabel;

// A titled group of an inline watcher editor: a small upper-case caption above chips that wrap.
class EditorSection : public QWidget
{
    Q_OBJECT
public:
    explicit EditorSection(const QString &title, QWidget *parent = nullptr);

    // The caption as given (it is drawn upper-cased).
    QString title() const { return m_title; }
    QLabel *caption() const { return m_caption; }
    // Adds a child to the wrapping group.
    void add(QWidget *widget);
    FlowLayout *flow() const { return m_flow; }

private:
    QString m_title;
    QLabel *m_caption;
    FlowLayout *m_flow;
};
