#pragma once

#include "ui/ContentModel.h"
#include "ui/Pane.h"
#include "ui/WidgetPixels.h"

#include <QAbstractButton>
#include <QPointer>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWindow>
#include <QWidget>

#include <vector>

class IconButton;
class QMenu;
#include <QMessageBox>

// The words under the product name, drawn in a slowly moving gradient of six colours (still when the
// desktop asks for reduced motion). The gradient moves 120 points in 9 s, so it is redrawn only as often
// as that moves it by three pixels, from images made once, and only while its window is on screen.
// On X11 a frame goes straight to the window, without a repaint.
class Motto : public QWidget
{
    Q_OBJECT
public:
    explicit Motto(QWidget *parent = nullptr);
    static QString text() { return QStringLiteral("hear your business"); }
    static constexpr double travel = 120;   // points the gradient moves in one period
    static constexpr double periodMs = 9000;
    static constexpr double pixelsPerFrame = 3;
    // The gradient's phase, −1 … 0.
    double shift() const { return m_shift; }
    bool animating() const { return m_timer.isActive(); }
    // Milliseconds between two frames.
    int frameInterval() const { return m_timer.interval(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startOrStop();
    void step();
    void followWindow();
    bool onScreen() const;
    void prepareImages();
    // The motto at the current phase on the window's canvas, in m_frame.
    void composeFrame();
    // Puts the current frame straight into the window; false where it cannot.
    bool putFrame();
    QFont mottoFont() const;

    double m_shift = -1;
    double m_phaseAtStart = -1;
    QElapsedTimer m_running;
    QTimer m_timer;
    QPointer<QWindow> m_followed;
    QPointer<QWidget> m_followedWidget;
    // The letters' coverage, and one row of the gradient three widths wide, at the screen's pixel
    // ratio; remade when the size or the ratio changes. The frame is the motto as shown.
    QImage m_mask;
    std::vector<QRgb> m_ramp;
    QImage m_frame;
    qreal m_ratio = 0;
    WidgetPixels m_pixels;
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
