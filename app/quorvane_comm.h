// The program's main window as the router of the hub's signals, the
// application's messages, display and device changes, and the co-existence
// with the partner vendor's service program.
#pragma once

#include <QPointer>
#include <QString>
#include <cstdint>

#include "app/main_window.h"
#include "touch/pub_com_class.h"

class MessageWidget;
class TipsWidget;
class QSocketNotifier;
class QTimer;
struct BOARDPOSINFO;

// Messages of the whiteboard application and of the window system.
enum AppMessage : unsigned {
    WM_CLOSE_MSG = 0x10,
    WM_DISPLAYCHANGE_MSG = 0x7E,
    WM_DEVICECHANGE_MSG = 0x219,
    UM_WBCOMMANDMSG = 0x591,
    WM_BOARD_COMM = 0x630,
    WM_BOARD_DUALPENCHK = 0x636,
};

// Device-change events.
enum DeviceChangeEventCode : unsigned {
    DBT_DEVICEARRIVAL_CODE = 0x8000,
    DBT_DEVICEREMOVECOMPLETE_CODE = 0x8004,
    DBT_DEVICETYPESPECIFIC_CODE = 0x8005,
};

// The partner's service program and its replies to the board query.
constexpr const char *PARTNER_PROGRAM = "Slatesvc.exe";
constexpr const char *PARTNER_WINDOW_CLASS = "QuorvaneComm";
constexpr const char *PARTNER_WINDOW_TITLE = "无标题 - Slatesvc";
constexpr int PARTNER_REGISTER = 0x631;
constexpr int PARTNER_BOARD_QUERY = 0x634;
constexpr std::int64_t PARTNER_HAS_NO_BOARD = 0xA0;
constexpr std::int64_t PARTNER_HAS_BOARD = 0xA1;
constexpr int CHECK_BOARD_INTERVAL_MS = 30000;

// Where a routed signal goes, by the open page.
enum class RoutedPage { None, Calibrate, HotKeyTest, HotkeyCalibrate, ComplexBrdCalibrate, LinearTest, MultiIRTest };
RoutedPage PenLeftBoardPage(int widgetType);
RoutedPage QuitCalibratePage(int widgetType);
// A calibration point: by the burning dialog's state and the board type of
// the record being burned.
RoutedPage CalibratePointPage(int writeFlashMode, int burnBoardType, int iremSpecial, int pointBoardType);
// A test button by its strip: 0 left, 1 right, 2 bottom; -1 none.
int TestButtonStrip(int posFlag);

// Swaps the main/second screen assignment of the two entries when the
// primary screen moved (1,2 <-> 2,1); any other pair stays.
void SwapBoardScreens(BOARDPOSINFO entries[2]);

class QuorvaneComm : public MainWindow {
    Q_OBJECT
public:
    explicit QuorvaneComm(QWidget *parent = nullptr);
    ~QuorvaneComm() override;

    // Applies COMMON/checkboard once at start-up.
    void CheckBoard();

    // A message of the whiteboard application or the window system; true when
    // handled.
    bool HandleAppMessage(unsigned msg, std::int64_t wParam, std::int64_t lParam);
    // The screens changed: screenCount screens, the primary at primaryIndex.
    void DisplayChanged(int screenCount, int primaryIndex);
    // A device arrived or left (volume: a disk partition, volumeFlags its flags).
    void DeviceChange(unsigned event, bool volume, int volumeFlags);

    // Starts watching the kernel's device events and the desktop's screens.
    void WatchDevicesAndScreens();
    // Opens the window's endpoint, by which the whiteboard application finds
    // it (class "QuorvaneComm" and the window title) and sends its messages;
    // they are handled on this thread. 0 when it could not be opened.
    std::int64_t ListenForAppMessages();

    QTimer *checkBoardTimer() const { return m_checkBoardTimer; }
    MessageWidget *currentMessage() const;
    TipsWidget *currentTip() const;

public slots:
    void BoardConnected(int comNo);
    void BoardDisconnectd(int comNo);
    void GetCalibratePoint(int boardType, int x, int y);
    void GetOriginData(int nBoardType, int x, int y);
    void GetTestPoint(int comNo, int boardType, TESTPOINTINFO pointInfo);
    void GetTestButton(int comNo, TESTBUTTONINFO buttonInfo);
    void PenLeftBoard(int comNo);
    void DoCalibrate(int comNo);
    void QuitCalibrate(int comNo);
    void RefreshMenu();
    void RefreshIRGui();
    void RefreshCapGui();
    void SlotMessageWidget(QString title, QString text);
    void SlotTipsWidget(QString message, int showtime = 3, QWidget *parent = nullptr);
    void DealWithCheckBrdTimeout();

private slots:
    void ReadDeviceEvents();
    void ReadAppMessages();
    void ScreensChanged();

private:
    void TestComNoCheck(int comNo);

    QTimer *m_checkBoardTimer = nullptr;
    QPointer<MessageWidget> m_message;
    QPointer<TipsWidget> m_tip;
    QSocketNotifier *m_deviceNotifier = nullptr;
    QSocketNotifier *m_appNotifier = nullptr;
    std::int64_t m_appEndpoint = 0;
    QTimer *m_screenSettle = nullptr;
};
