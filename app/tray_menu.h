// The tray's look and context menu as a function of the program's state, so
// that what the user is offered can be checked without a tray host. The main
// window turns the result into a QSystemTrayIcon and QActions; nothing here
// touches a widget.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <array>
#include <vector>

// Everything the tray icon and its two menu layouts depend on, taken in one
// snapshot per rebuild.
struct TrayMenuState {
    // Configuration (serverconfig.dat, live in memory).
    int manufacture = 0;     // COMMON/manufacture: the customer edition
    int oemSoftware = 0;     // COMMON/oemsoftware
    int supportOtherBrd = 0; // COMMON/supportotherbrd
    int writeFlash = 0;      // COMMON/writeflash
    int dualMode = 0;        // COMMON/DUAL
    int noDriverCalMenu = 0; // NoDriverCalibrate/showmenu
    int hotkeyTestPage = 0;  // COMMON/hotkeytestpage
    int simulateHotkey = 0;  // COMMON/simulatehotkey
    int multiIRTest = 0;     // COMMON/multiirtest
    int linearTest = 0;      // COMMON/lineartest
    int lightTest = 0;       // LightTest/lighttest
    int remoteDiagnose = 0;  // COMMON/remotediagnose
    int configMenu = 0;      // COMMON/config
    int apShowMenu = 0;      // AP/showmenu (0 off, 1 or 2 on)
    int capSensivity = 0;    // CAPPARAM/sensivity
    int projectorMenu = 0;   // Projector/showmenu

    // Board communication and the pointer pipeline.
    int otherBrdType = 0;       // 1: the other vendor's board was found
    int enableTouch = 1;        // touch switched on
    int nfcDevType = 0;         // NFC module found by a handshake (0 none, 1, 2)
    bool donglePresent = false; // a wireless dongle with an active node

    // The connection pool.
    int poolTotal = 0;           // boards counted by the pool
    std::vector<int> boardTypes; // board type of each connected board, pool order
    bool poolConsistent = true;  // every counted board had a slot
    int slot0BoardType = -1;     // board type in slot 0, -1 when the slot is free
};

// Reads the configuration globals, board communication and the pool (under
// the pool's lock, so the walk sees one consistent pool).
TrayMenuState TrayMenuStateNow();

// One action per tray function, in the order the main window creates them.
enum class TrayAction {
    SetScreenDialog,
    HotKeytest,
    About,
    DealWithQuit,
    BurnBoardInfoDialog,
    SimulateHotkeyDialog,
    SetWirelessDialog,
    PktLossTestDialog,
    RemoteDiagnoseDialog,
    SetConfigDialog,
    DealWithLeftCalibrate,
    DealWithRightCalibrate,
    DealWithSetAP,
    DealWithSetProjector,
    DealWithCapSen,
    DealWithNoDriverCalibrate,
    MultiIRTestDialog,
    LinearTestDialog,
    LightTestDialog,
};
constexpr int TRAY_ACTION_NUM = 19;

struct TrayActionInfo {
    TrayAction action;
    const char *slot; // the main window slot its triggered() is connected to
    int textId;       // language-file id of its text
};

// Indexed by the enum's value (creation order).
const std::array<TrayActionInfo, TRAY_ACTION_NUM> &TrayActionTable();
const TrayActionInfo &TrayActionInfoOf(TrayAction action);

struct TrayMenuEntry {
    enum Kind { Action, Separator, Submenu };
    Kind kind = Separator;
    TrayAction action = TrayAction::About; // Action entries
    int titleId = 0;                       // Submenu entries: text id of the title
    std::vector<TrayMenuEntry> children;   // Submenu entries
};

enum class TrayMenuKind { Full, Reduced };

struct TrayMenu {
    TrayMenuKind kind = TrayMenuKind::Reduced;
    std::vector<TrayMenuEntry> entries;
    // False when the pool could not name the slot of a counted board: the
    // menu built so far is not attached, the icon shows without a menu until
    // the next rebuild. The caller logs it.
    bool attach = true;
};

// The other vendor's board is what is connected: reduced menu, own icon.
bool IsOtherBoardMode(const TrayMenuState &s);

// The full layout (board connected, our own boards).
TrayMenu BuildFullTrayMenu(const TrayMenuState &s);
// The reduced layout (no board, or the other vendor's board).
TrayMenu BuildOtherBoardTrayMenu(const TrayMenuState &s);
// The layout of the look the state calls for: no board or other-board mode
// reduced, otherwise full.
TrayMenu BuildTrayMenu(const TrayMenuState &s);

enum class TrayLook { NoBoard, TouchOn, TouchOff };

// No board while the pool counts none; otherwise touch on or off.
TrayLook TrayLookFor(const TrayMenuState &s);
// The connected look (touch on or off) whatever the pool says: for a
// rebuild requested as connected.
TrayLook TrayConnectedLook(const TrayMenuState &s);

struct TrayIconChoice {
    const char *image; // ":/images/..." resource name
    int toolTipId;     // language-file id of the tool tip
};

TrayIconChoice TrayIconFor(const TrayMenuState &s, TrayLook look);
inline TrayIconChoice TrayIconFor(const TrayMenuState &s)
{
    return TrayIconFor(s, TrayLookFor(s));
}

// The window icon, whatever the look.
constexpr const char *TRAY_WINDOW_ICON = ":/images/iconok.png";

// The main window's title for the edition.
const char *TrayWindowTitle(const TrayMenuState &s);

// Where a menu opened by a click on the tray icon goes: the toolkit placed
// its top-left corner at topLeft; it is moved 20 px right and down of it, or
// to the left of / above it when it would run past the main screen's right
// or bottom edge.
QPoint TrayMenuPopupPos(QPoint topLeft, QSize menu, const QRect &mainScreen);
