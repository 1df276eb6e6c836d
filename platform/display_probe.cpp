/*
 * Probes display servers by opening and then closing a trial connection: an X display through Xlib
 * with retries, a Wayland compositor by a plain Unix-socket connect, and /dev/uinput by an access
 * check.
 */
#include "platform/display_probe.h"

#include <X11/Xlib.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace tavimo::platform {

::Display *OpenXDisplay(const char *name)
{
    ::Display *d = XOpenDisplay(name);
    // Thirteen retries after the first try, sleeping 20, 40, ... up to 260 ms, which is 1820 ms of
    // waiting in all, before giving up with null.
    for (int attempt = 1; d == nullptr && attempt < 14; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt));
        d = XOpenDisplay(name);
    }
    return d;
}

bool XDisplayOpens(const char *name)
{
    // An empty or null name is refused here, since XOpenDisplay would then use the environment's
    // display instead.
    if (!name || !*name)
        return false;
    ::Display *d = OpenXDisplay(name);
    if (!d)
        return false;
    XCloseDisplay(d);
    return true;
}

bool WaylandDisplayOpens(const char *name)
{
    if (!name || !*name)
        return false;
    std::string path;
    if (name[0] == '/') {
        path = name;
    } else {
        const char *runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime)
            return false;
        path = std::string(runtime) + '/' + name;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path must also hold the terminating zero that the memcpy below copies.
    if (path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

bool UinputWritable()
{
    return ::access("/dev/uinput", W_OK) == 0;
}

} // namespace tavimo::platform
