// The header's motto and the composer's placeholder on the session's real X display: a window that others
// cover entirely is not drawn, so the motto stops moving until it shows again; the frames of both
// animations reach the screen without repainting the window.
#include "FakeConversationModel.h"
#include "support/ApiTestSupport.h"
#include "support/Coro.h"

#include "ui/HeaderBar.h"
#include "ui/conversation/Composer.h"

#include <QScreen>
#include <QSet>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// Counts how often a window is drawn again.
class RepaintCount : public QObject
{
public:
    explicit RepaintCount(QWidget *window) { window->installEventFilter(this); }
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::UpdateRequest;
        return false;
    }
};

// What the X server shows of a widget now.
QImage onScreen(QWidget *widget)
{
    const QPoint at = widget->mapToGlobal(QPoint(0, 0));
    return widget->screen()->grabWindow(0, at.x(), at.y(), widget->width(), widget->height()).toImage().convertToFormat(
        QImage::Format_RGB32);
}

QImage painted(QWidget *widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A frameless window at `top` with the motto in it, shown.
class MottoWindow : public QWidget
{
public:
    explicit MottoWindow(int top)
        : QWidget(nullptr, Qt::FramelessWindowHint)
        , motto(new Motto(this))
    {
        setGeometry(100, top, 300, 80);
        motto->move(20, 20);
        show();
    }
    MemoryDefaultsScope defaults;
    Motto *motto;
};

} // namespace

TEST(MottoOnDisplay, StopsWhileItsWindowIsCovered)
{
    MottoWindow window(100);
    Motto *motto = window.motto;
    ASSERT_TRUE(spinUntil([&] { return motto->animating(); }));

    QWidget cover(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    cover.setAutoFillBackground(true);
    cover.setGeometry(50, 50, 400, 200);
    cover.show();
    EXPECT_TRUE(spinUntil([&] { return !motto->animating(); })) << "covered";
    cover.hide();
    EXPECT_TRUE(spinUntil([&] { return motto->animating(); })) << "uncovered";
}

TEST(MottoOnDisplay, ItsFramesReachTheScreenWithoutARepaint)
{
    MottoWindow window(300);
    Motto *motto = window.motto;
    ASSERT_TRUE(spinUntil([&] { return motto->animating(); }));
    spin(300);

    RepaintCount repaints(&window);
    const QImage first = onScreen(motto);
    ASSERT_TRUE(spinUntil([&] { return onScreen(motto) != first; }, 2000)) << "the motto does not move on screen";
    spin(4 * motto->frameInterval());
    EXPECT_EQ(repaints.count, 0);
    // What the screen shows is the frame the motto paints when the window is drawn.
    EXPECT_EQ(onScreen(motto), painted(motto));
}

TEST(ComposerOnDisplay, ThePlaceholdersFadeReachesTheScreenWithoutRepaintingEachFrame)
{
    MemoryDefaultsScope defaults;
    FakeConversationModel conversation;
    Composer composer(&conversation);
    composer.setWindowFlag(Qt::FramelessWindowHint);
    composer.setGeometry(100, 500, 420, 110);
    composer.show();
    ComposerPlaceholder *placeholder = composer.placeholderLabel();
    ASSERT_TRUE(spinUntil([&] { return placeholder->isVisible() && composer.windowHandle()->isExposed(); }));
    // A caret blinking under the text would need the window's own repaint.
    composer.field()->clearFocus();
    spin(200);

    RepaintCount repaints(&composer);
    QSet<size_t> seen;
    composer.rotate();
    ASSERT_TRUE(spinUntil([&] {
        const QImage now = onScreen(placeholder);
        seen.insert(qHashBits(now.constBits(), size_t(now.sizeInBytes())));
        return composer.suggestionVisible() && placeholder->opacity() == 1.0;
    }));
    spin(100);
    // Steps of the fade showed between the two examples, and the window drew the placeholder only where a
    // fade ends; then the screen shows what the window draws there.
    EXPECT_GE(seen.size(), 4u);
    EXPECT_LE(repaints.count, 2);
    EXPECT_EQ(onScreen(placeholder),
              composer.grab(QRect(placeholder->mapTo(&composer, QPoint(0, 0)), placeholder->size())).toImage().convertToFormat(
                  QImage::Format_RGB32));
}
