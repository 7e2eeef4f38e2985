#include "platform/X11.h"

#include <QGuiApplication>

xcb_connection_t *x11Connection()
{
    auto *x11 = qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb")
        ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
        : nullptr;
    return x11 ? x11->connection() : nullptr;
}
