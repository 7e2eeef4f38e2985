#pragma once

#include "ui/Pane.h"

#include <QAbstractButton>
#include <QList>
#include <QVariantAnimation>
#include <QWidget>

// One tab: the pane's symbol and title, and on the watchers tab the count badge.
class TabButton : public QAbstractButton
{
    Q_OBJECT
public:
    TabButton(Pane pane, QWidget *parent = nullptr);
    Pane pane() const { return m_pane; }
    void setSelected(bool selected);
    bool selected() const { return m_selected; }
    void setBadge(int count);
    // The badge text; empty when no badge is shown.
    QString badgeText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont titleFont() const;
    Pane m_pane;
    bool m_selected = false;
    int m_badge = 0;
};

// The row of five tabs on a filled rounded rectangle. The selected tab sits on a raised card that
// slides from tab to tab when a tab is pressed.
class TabBar : public QWidget
{
    Q_OBJECT
public:
    explicit TabBar(QWidget *parent = nullptr);

    Pane selection() const { return m_selection; }
    // Selects a pane from outside (no slide).
    void setSelection(Pane pane);
    void setWatcherCount(int count);
    TabButton *tab(Pane pane) const;

Q_SIGNALS:
    void selectionChanged(Pane pane);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void select(Pane pane, bool animated);
    QRectF cardRect(Pane pane) const;

    QList<TabButton *> m_tabs;
    Pane m_selection = Pane::watchers;
    QRectF m_card;
    QVariantAnimation *m_slide;
};
