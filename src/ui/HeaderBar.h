#pragma once

#include "ui/ContentModel.h"
#include "ui/Pane.h"

#include <QAbstractButton>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class IconButton;
class QMenu;
#include <QMessageBox>

// The words under the product name, drawn in a slowly moving gradient of six colours (still when the
// desktop asks for reduced motion).
class Motto : public QWidget
{
    Q_OBJECT
public:
    explicit Motto(QWidget *parent = nullptr);
    static QString text() { return QStringLiteral("hear your business"); }
    // The gradient's phase, −1 … 0.
    double shift() const { return m_shift; }
    bool animating() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void startOrStop();
    QFont mottoFont() const;
    double m_shift = -1;
    QVariantAnimation *m_animation;
};

// A capsule with a coloured dot and the connection state in one word.
class ConnectionPill : public QWidget
{
    Q_OBJECT
public:
    explicit ConnectionPill(QWidget *parent = nullptr);
    void setConnection(const Connection &connection);
    const Connection &connection() const { return m_connection; }

    static QString text(const Connection &connection);
    static QColor tint(const Connection &connection);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Connection m_connection;
};

// The header chip naming the account's plan; pressing it opens the plans.
class PlanPill : public QAbstractButton
{
    Q_OBJECT
public:
    explicit PlanPill(ContentModel *model, QWidget *parent = nullptr);
    // "Planos" / "Plans" until the usage is known; else the plan's name.
    static QString planName(const ContentModel &model);
    void refresh();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<ContentModel> m_model;
};

// The strip at the top of the window and the tray panel: mark, name and motto, plan, connection and
// the account menu with its delete confirmation.
class HeaderBar : public QWidget
{
    Q_OBJECT
public:
    explicit HeaderBar(ContentModel *model, QWidget *parent = nullptr);

    // The account menu as it would open now (rebuilt each time).
    QMenu *accountMenu();
    // The account menu's tooltip: the e-mail, else the server's host, else its address.
    QString accountTooltip() const;
    bool confirmingDelete() const;
    // Opens the delete confirmation (what "Delete my account…" does).
    void confirmDelete();
    QMessageBox *deleteConfirmation() const { return m_confirmation; }

Q_SIGNALS:
    // A menu item asks the window to show a pane.
    void paneRequested(Pane pane);

public Q_SLOTS:
    void refresh();

private:
    void buildMenu();

    QPointer<ContentModel> m_model;
    PlanPill *m_plan;
    ConnectionPill *m_pill;
    IconButton *m_account;
    QMenu *m_menu;
    QPointer<QMessageBox> m_confirmation;
};
