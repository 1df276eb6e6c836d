/*
 * Defines the user-interface hub, lets its two test records travel in queued signals, and wires
 * its signals to the main window and the settings action by signature strings, which Qt checks
 * only at run time, so each failed link is counted.
 */
#include "touch/pub_com_class.h"

#include <QAction>
#include <QWidget>

#include "foundation/debug_log.h"

PUBComClass g_cPubComClass;

PUBComClass::PUBComClass()
{
    // Registered under the names the signal signatures spell, so queued emissions can copy them.
    qRegisterMetaType<TESTPOINTINFO>("TESTPOINTINFO");
    qRegisterMetaType<TESTBUTTONINFO>("TESTBUTTONINFO");
}

void PUBComClass::PostTriggeredToSetconfigAction()
{
    WriteDebugLog(LOG_GUI, "PostTriggeredToSetconfigAction", LOG_LEVEL_NOTICE,
                  "in the PostTriggeredToSetconfigAction.");
    emit SignalTriggered();
}

int Pub_ConnectSignals(QObject *mainWindow, QAction *settingsAction)
{
    // A null window counts its 13 links as failed and a null action one more, so the result runs
    // 0..14; a window missing one slot and no action gives 2.
    int failed = 0;
    auto link = [&](const char *signal, const char *slot) {
        if (!QObject::connect(&g_cPubComClass, signal, mainWindow, slot))
            ++failed;
    };
    if (mainWindow) {
        link(SIGNAL(BoardConnected(int)), SLOT(BoardConnected(int)));
        link(SIGNAL(BoardDisconnectd(int)), SLOT(BoardDisconnectd(int)));
        link(SIGNAL(GetCalibratePoint(int, int, int)), SLOT(GetCalibratePoint(int, int, int)));
        link(SIGNAL(GetOriginData(int, int, int)), SLOT(GetOriginData(int, int, int)));
        link(SIGNAL(GetTestPoint(int, int, TESTPOINTINFO)), SLOT(GetTestPoint(int, int, TESTPOINTINFO)));
        link(SIGNAL(GetTestButton(int, TESTBUTTONINFO)), SLOT(GetTestButton(int, TESTBUTTONINFO)));
        link(SIGNAL(PenLeftBoard(int)), SLOT(PenLeftBoard(int)));
        link(SIGNAL(DoCalibrate(int)), SLOT(DoCalibrate(int)));
        link(SIGNAL(QuitCalibrate(int)), SLOT(QuitCalibrate(int)));
        link(SIGNAL(RefreshMenu()), SLOT(RefreshMenu()));
        link(SIGNAL(RefreshIRGui()), SLOT(RefreshIRGui()));
        link(SIGNAL(SignalMessageWidget(QString, QString)), SLOT(SlotMessageWidget(QString, QString)));
        link(SIGNAL(SignalTipsWidget(QString, int, QWidget *)), SLOT(SlotTipsWidget(QString, int, QWidget *)));
    } else {
        failed += 13;
    }
    if (settingsAction) {
        if (!QObject::connect(&g_cPubComClass, SIGNAL(SignalTriggered()), settingsAction, SIGNAL(triggered())))
            ++failed;
    } else {
        ++failed;
    }
    return failed;
}
