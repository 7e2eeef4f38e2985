#pragma once

// Real input on the session's X display through XTest: what the X server delivers is what a user's
// mouse and keyboard would, to whichever window holds the pointer or the keyboard focus.
#include "support/Coro.h"

#include <QGuiApplication>
#include <QList>
#include <QPoint>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>

namespace XInput {

inline xcb_connection_t *connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

inline xcb_window_t root()
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
}

// A left click at a point of the screen.
inline void click(QPoint at)
{
    xcb_connection_t *c = connection();
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root(), int16_t(at.x()), int16_t(at.y()), 0);
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c);
}

// The key that types `keysym` without modifiers; 0 when the keyboard has none.
inline xcb_keycode_t keycodeOf(quint32 keysym)
{
    xcb_connection_t *c = connection();
    const xcb_setup_t *setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto *mapping = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr);
    if (!mapping)
        return 0;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(mapping);
    xcb_keycode_t code = 0;
    for (int i = 0; i < count && !code; ++i)
        if (syms[i * mapping->keysyms_per_keycode] == keysym)
            code = xcb_keycode_t(setup->min_keycode + i);
    std::free(mapping);
    return code;
}

inline void key(xcb_keycode_t code, bool press)
{
    xcb_test_fake_input(connection(), press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

// Presses and releases the key of each keysym (lower-case letters, space, Return, BackSpace).
inline void typeKeys(const QList<quint32> &keysyms)
{
    for (quint32 keysym : keysyms) {
        const xcb_keycode_t code = keycodeOf(keysym);
        ASSERT_NE(code, 0) << "no key for keysym " << keysym;
        key(code, true);
        key(code, false);
        xcb_flush(connection());
        spin(15);
    }
}

} // namespace XInput
