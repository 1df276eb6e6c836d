/*
 * Pushes the X connection's buffered requests out at once; off X, or without a connection, it does
 * nothing.
 */
#include "platform/display_flush.h"

#include <QGuiApplication>
#include <QX11Info>
#include <xcb/xcb.h>

namespace tavimo::platform {

void FlushDisplayRequests()
{
    if (!QX11Info::isPlatformX11())
        return;
    if (xcb_connection_t *c = QX11Info::connection())
        xcb_flush(c);
}

} // namespace tavimo::platform
