#include "app/TrayItem.h"

#include "app/AccessibilityStepOffer.h"

#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

TrayItem::TrayItem(MakeContent makeContent, std::function<void()> openWindow, QObject *parent)
    : QObject(parent)
    , m_makeContent(std::move(makeContent))
    , m_openWindow(std::move(openWindow))
    , m_icon(new QSystemTrayIcon(waveformIcon(), this))
{
    m_icon->setToolTip(QStringLiteral("Tollbeck"));
    auto *menu = new QMenu();
    menu->addAction(tr("Open Tollbeck"), this, [this] { m_openWindow(); });
    // The step that lets browsers show their pages: checked while agreed to; unchecking undoes it.
    AccessibilityStepOffer &step = AccessibilityStepOffer::shared();
    QAction *pages = menu->addAction(tr("Allow page reading"));
    pages->setCheckable(true);
    pages->setChecked(AccessibilityStepOffer::agreed());
    connect(pages, &QAction::triggered, &step, [&step](bool checked) {
        if (checked)
            step.allow();
        else
            step.undo();
    });
    connect(&step, &AccessibilityStepOffer::changed, pages, [pages] { pages->setChecked(AccessibilityStepOffer::agreed()); });
    menu->addSeparator();
    menu->addAction(tr("Quit"), qApp, &QCoreApplication::quit);
    m_icon->setContextMenu(menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            togglePanel();
    });
}

TrayItem::~TrayItem()
{
    delete m_icon->contextMenu();
    delete m_panel.data();
}

void TrayItem::show(std::function<void()> started)
{
    m_icon->show();
    if (started)
        started();
}

bool TrayItem::isVisible() const
{
    return m_icon->isVisible();
}

QIcon TrayItem::waveformIcon()
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal bar = size / 9.0;
        const qreal heights[] = {0.30, 0.62, 0.90, 0.50, 0.78, 0.40, 0.22};
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x33, 0x33, 0x33));
        for (int i = 0; i < 7; ++i) {
            const qreal h = size * heights[i];
            const QRectF rect(bar * (i + 1), (size - h) / 2, bar * 0.7, h);
            painter.drawRoundedRect(rect, bar * 0.35, bar * 0.35);
        }
        icon.addPixmap(pixmap);
    }
    return icon;
}

void TrayItem::togglePanel()
{
    if (m_panel && m_panel->isVisible()) {
        m_panel->hide();
        return;
    }
    if (!m_panel) {
        auto *frame = new QFrame(nullptr, Qt::Popup);
        frame->setFrameShape(QFrame::StyledPanel);
        m_panel = frame;
        m_panel->setObjectName(QStringLiteral("trayPanel"));
        auto *layout = new QVBoxLayout(m_panel);
        layout->setContentsMargins(1, 1, 1, 1);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        layout->addWidget(m_makeContent(m_panel));
    }
    placePanel();
    m_panel->show();
}

void TrayItem::placePanel()
{
    m_panel->adjustSize();
    QRect anchor = m_icon->geometry();
    QScreen *screen = anchor.isValid() ? QGuiApplication::screenAt(anchor.center()) : QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    const QSize size = m_panel->size();
    QPoint at = anchor.isValid() ? QPoint(anchor.center().x() - size.width() / 2, anchor.bottom() + 4)
                                 : QPoint(area.right() - size.width() - 8, area.top() + 8);
    if (at.y() + size.height() > area.bottom())
        at.setY(anchor.top() - size.height() - 4);
    at.setX(std::clamp(at.x(), area.left(), area.right() - size.width()));
    at.setY(std::clamp(at.y(), area.top(), area.bottom() - size.height()));
    m_panel->move(at);
}
