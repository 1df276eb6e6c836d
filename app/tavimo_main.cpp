// Entry point of the resident driver program.
#include <QApplication>
#include <cstdlib>

#include "app/startup.h"

int main(int argc, char **argv)
{
    // Without a display the program still serves boards and TUIO, on the
    // platform that needs none.
    const char *display = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    if ((!display || !*display) && (!wayland || !*wayland) && (!platform || !*platform))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    return TavimoMain(app);
}
