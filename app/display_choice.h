// Which toolkit platform the program starts on. The toolkit aborts when the
// display it is pointed at cannot be opened (a stale DISPLAY, a Wayland
// session without Xwayland); the program then runs without a display, as it
// does when none is named, and says why.
#pragma once

#include <string>

struct DisplayEnvironment {
    std::string display;       // DISPLAY
    std::string wayland;       // WAYLAND_DISPLAY
    std::string platform;      // QT_QPA_PLATFORM
    std::string sessionType;   // XDG_SESSION_TYPE
    bool xOpens = false;       // the X display accepts a connection
    bool waylandOpens = false; // a compositor listens on the Wayland display
};

struct DisplayChoice {
    std::string platform; // QT_QPA_PLATFORM to set; empty: leave it as it is
    std::string notice;   // why the program runs without a display; empty if not
    bool waylandSession = false;
};

DisplayChoice ChooseDisplay(const DisplayEnvironment &env);

// The environment of this process, with both displays probed.
DisplayEnvironment ReadDisplayEnvironment();

// What input reaches on a Wayland session when the program runs on its X
// server (Xwayland); empty on any other session.
std::string WaylandSessionNotice(bool waylandSession, bool onX, bool uinputWritable);

// Kept by main for the start-up to log once the log is open.
void SetDisplayChoice(const DisplayChoice &choice);
const DisplayChoice &CurrentDisplayChoice();
