// The motto on the session's real X display: a window that others cover entirely is not drawn, so the
// motto stops moving until it shows again.
#include "support/ApiTestSupport.h"
#include "support/Coro.h"

#include "ui/HeaderBar.h"

#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

TEST(MottoOnDisplay, StopsWhileItsWindowIsCovered)
{
    MemoryDefaultsScope defaults;
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setGeometry(100, 100, 300, 80);
    auto *motto = new Motto(&window);
    motto->move(20, 20);
    window.show();
    ASSERT_TRUE(spinUntil([&] { return motto->animating(); }));

    QWidget cover(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    cover.setAutoFillBackground(true);
    cover.setGeometry(50, 50, 400, 200);
    cover.show();
    EXPECT_TRUE(spinUntil([&] { return !motto->animating(); })) << "covered";
    cover.hide();
    EXPECT_TRUE(spinUntil([&] { return motto->animating(); })) << "uncovered";
}
