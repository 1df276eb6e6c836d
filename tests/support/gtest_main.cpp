// main() of the GoogleTest executables: an offscreen application object so
// tests can use queued signals, timers and widgets, and board communication
// hooked into the pointer pipeline as the program's start-up does it.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#include "boardcomm/pointer_hooks.h"

int main(int argc, char **argv)
{
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    BoardComm_InstallPointerHooks();
    return RUN_ALL_TESTS();
}
