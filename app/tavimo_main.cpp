// Entry point of the resident driver program.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/display_choice.h"
#include "app/startup.h"

int main(int argc, char **argv)
{
    // Without a display, or with one that cannot be opened, the program still
    // serves boards and TUIO, on the platform that needs none.
    const DisplayChoice choice = ChooseDisplay(ReadDisplayEnvironment());
    if (!choice.platform.empty())
        setenv("QT_QPA_PLATFORM", choice.platform.c_str(), 1);
    if (!choice.notice.empty()) {
        std::fprintf(stderr, "tavimo: %s\n", choice.notice.c_str());
        std::fflush(stderr);
    }
    SetDisplayChoice(choice);
    QApplication app(argc, argv);
    return TavimoMain(app);
}
