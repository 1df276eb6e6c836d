#include "app/display_choice.h"

#include <cstdlib>

#include "platform/display_probe.h"

namespace {

DisplayChoice g_choice;

std::string Env(const char *name)
{
    const char *v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

bool StartsWith(const std::string &s, const char *prefix)
{
    return s.rfind(prefix, 0) == 0;
}

// The start-up then says what is unavailable without one.
const char kWithout[] = "; running without a display";

} // namespace

DisplayChoice ChooseDisplay(const DisplayEnvironment &env)
{
    DisplayChoice c;
    c.waylandSession = !env.wayland.empty() || env.sessionType == "wayland";
    auto without = [&c](const std::string &why) {
        c.platform = "offscreen";
        c.notice = why + kWithout;
    };
    if (!env.platform.empty()) {
        // The user's choice holds, unless its display cannot be opened.
        if (StartsWith(env.platform, "xcb") && !env.xOpens)
            without("cannot open the X display \"" + env.display + "\"");
        else if (StartsWith(env.platform, "wayland") && !env.waylandOpens)
            without("cannot open the Wayland display \"" + env.wayland + "\"");
        return c;
    }
    if (!env.display.empty()) {
        // X explicitly: pointer injection goes through the X server, and on a
        // Wayland session the toolkit could otherwise pick its Wayland
        // platform, where no injection reaches anything.
        if (env.xOpens)
            c.platform = "xcb";
        else
            without("cannot open the X display \"" + env.display + "\"");
        return c;
    }
    if (!env.wayland.empty()) {
        without(env.waylandOpens ? "Wayland display \"" + env.wayland + "\" without an X display (Xwayland)"
                                 : "cannot open the Wayland display \"" + env.wayland + "\"");
        return c;
    }
    // No display named: the start-up says what is unavailable.
    c.platform = "offscreen";
    return c;
}

DisplayEnvironment ReadDisplayEnvironment()
{
    DisplayEnvironment env;
    env.display = Env("DISPLAY");
    env.wayland = Env("WAYLAND_DISPLAY");
    env.platform = Env("QT_QPA_PLATFORM");
    env.sessionType = Env("XDG_SESSION_TYPE");
    env.xOpens = tavimo::platform::XDisplayOpens(env.display.c_str());
    env.waylandOpens = tavimo::platform::WaylandDisplayOpens(env.wayland.c_str());
    return env;
}

std::string WaylandSessionNotice(bool waylandSession, bool onX, bool uinputWritable)
{
    if (!waylandSession || !onX)
        return {};
    std::string s = "Wayland session: pointer input reaches programs running through Xwayland only, not native "
                    "Wayland programs; ";
    s += uinputWritable ? "multi-touch through /dev/uinput reaches both"
                        : "multi-touch through /dev/uinput would reach both, but /dev/uinput is not writable";
    return s;
}

void SetDisplayChoice(const DisplayChoice &choice)
{
    g_choice = choice;
}

const DisplayChoice &CurrentDisplayChoice()
{
    return g_choice;
}
