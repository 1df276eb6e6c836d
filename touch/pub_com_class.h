// The hub through which device threads and the pointer pipeline reach the
// user interface. It lives in the user-interface thread; emissions from any
// other thread arrive there queued, with their arguments copied.
#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

class QAction;
class QWidget;

// One point of the pen and hotkey test page.
struct TESTPOINTINFO {
    int penID;
    int MTPenID;
    int OrgX;
    int OrgY;
    int pixX;
    int pixY;
    int penType;
    int inHotkey; // 1 on a hotkey strip, 10 a pen-tray event
    int parm1;
    int parm2;
    int parm3;
    int parm4;
};
static_assert(sizeof(TESTPOINTINFO) == 48, "TESTPOINTINFO is twelve ints");

// One pressed hotkey on the test page.
struct TESTBUTTONINFO {
    int buttonNo;
    int posFlag; // 0 left, 1 right, 2 bottom strip
    int offX;
    int offY;
    int parm1;
    int parm2;
};
static_assert(sizeof(TESTBUTTONINFO) == 24, "TESTBUTTONINFO is six ints");

Q_DECLARE_METATYPE(TESTPOINTINFO)
Q_DECLARE_METATYPE(TESTBUTTONINFO)

class PUBComClass : public QObject {
    Q_OBJECT
public:
    PUBComClass();

    void EmitBoardConnected(int comNo) { emit BoardConnected(comNo); }
    void EmitBoardDisconnectd(int comNo) { emit BoardDisconnectd(comNo); }
    void EmitGetCalibratePoint(int boardType, int x, int y) { emit GetCalibratePoint(boardType, x, y); }
    void EmitGetOriginData(int boardType, int x, int y) { emit GetOriginData(boardType, x, y); }
    void EmitGetTestPoint(int comNo, int boardType, TESTPOINTINFO info) { emit GetTestPoint(comNo, boardType, info); }
    void EmitGetTestButton(int comNo, TESTBUTTONINFO info) { emit GetTestButton(comNo, info); }
    void EmitPenLeftBoard(int comNo) { emit PenLeftBoard(comNo); }
    void EmitDoCalibrate(int comNo) { emit DoCalibrate(comNo); }
    void EmitQuitCalibrate(int comNo) { emit QuitCalibrate(comNo); }
    void EmitRefreshMenu() { emit RefreshMenu(); }
    void EmitRefreshIRGui() { emit RefreshIRGui(); }
    void EmitSignalMessageWidget(const QString &title, const QString &text) { emit SignalMessageWidget(title, text); }
    void EmitSignalTipsWidget(const QString &message, int showtime, QWidget *parent)
    {
        emit SignalTipsWidget(message, showtime, parent);
    }
    void EmitSignalFwStartWritePkg(int nTotalPkgNum) { emit SignalFwStartWritePkg(nTotalPkgNum); }
    void PostTriggeredToSetconfigAction();
    void EmitSignalRefreshProjectorList(int nCurrentIndex) { emit SignalRefreshProjectorList(nCurrentIndex); }

signals:
    void BoardConnected(int comNo);
    void BoardDisconnectd(int comNo);
    void GetCalibratePoint(int boardType, int x, int y);
    void GetOriginData(int boardType, int x, int y);
    void GetTestPoint(int comNo, int boardType, TESTPOINTINFO pointInfo);
    void GetTestButton(int comNo, TESTBUTTONINFO buttonInfo);
    void PenLeftBoard(int comNo);
    void DoCalibrate(int comNo);
    void QuitCalibrate(int comNo);
    void RefreshMenu();
    void RefreshIRGui();
    void SignalMessageWidget(QString title, QString text);
    void SignalTipsWidget(QString message, int showtime, QWidget *parent);
    void SignalFwStartWritePkg(int nTotalPkgNum);
    void SignalTriggered();
    void SignalRefreshProjectorList(int nCurrentIndex);
};

extern PUBComClass g_cPubComClass;

// Connects the hub to the main window's slots of the same names (and
// SlotMessageWidget, SlotTipsWidget) and SignalTriggered to the settings
// action's triggered signal. Called once by start-up, before the scan runs.
// Returns the number of connections that failed (0 when all were made).
int Pub_ConnectSignals(QObject *mainWindow, QAction *settingsAction);
