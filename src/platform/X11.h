#pragma once

#include <xcb/xcb.h>

// The program's connection to the X server, or nullptr when it does not run on X11 (offscreen, Wayland).
xcb_connection_t *x11Connection();
