// What the whiteboard application asks of the driver's main window, and the
// answers, given with the reply to a sent message.
#include "touch/app_messages.h"

#include "foundation/board_records.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/driver_version.h"
#include "foundation/lang_text.h"
#include "foundation/platform_services.h"
#include "platform/app_window_link.h"
#include "touch/app_link.h"
#include "touch/board_hooks.h"
#include "touch/connect_pool.h"
#include "touch/pub_com_class.h"

namespace {

// Hands v back as the result of the message now being handled, so the application reads it as the
// return value of its sent message.
void Reply(std::int64_t v)
{
    tavimo::platform::appWindowLink().replyMessage(v);
}

// Multi-point IR frames answer for themselves: the loops over the boards stop
// at the first one.
bool EndsBoardLoop(int boardType)
{
    // True for BOARD_TYPE_MULTI_IR and for every board type numbered at or above
    // BOARD_TYPE_MULTI_IR_BULK.
    return boardType == BOARD_TYPE_MULTI_IR || boardType >= BOARD_TYPE_MULTI_IR_BULK;
}

// A negative slot means no board is connected; the handlers below answer as if no board were
// present.
int FirstSeq()
{
    return g_cPool.GetFirstSeq();
}

// Answer to code 229. The IR half of the composite board reports 7. Multi-point IR boards report 0
// with two touches, else 8; for example, the bulk type with nTouchNum 4 gives 8. EM2 and the
// composite's EM half report 1, and any other type reports its own number.
int BoardKind(int type, int touchNum)
{
    switch (type) {
    case BOARD_TYPE_EMIR_IR: return 7;
    case BOARD_TYPE_MULTI_IR:
    case BOARD_TYPE_MULTI_IR_BULK: return touchNum == 2 ? 0 : 8;
    case BOARD_TYPE_EM2:
    case BOARD_TYPE_EMIR_EM: return 1;
    default: return type;
    }
}

} // namespace

// Regional variants of one language share a number: 0x407 and 0x807 both give 10.
int LanguageFromWindowsId(int id)
{
    switch (id) {
    case 0x804: return 1;
    case 0x415: return 3;
    case 0x40E: return 4;
    case 0x41E: return 5;
    case 0x410: return 6;
    case 0x412: return 7;
    case 0x419:
    case 0x819: return 8;
    case 0x413:
    case 0x813: return 9;
    case 0x407:
    case 0x807: return 10;
    case 0x404: return 11;
    case 0x40A:
    case 0x80A:
    case 0xC0A:
    case 0x100A: return 12;
    case 0x40C:
    case 0x80C:
    case 0xC0C:
    case 0x100C: return 13;
    case 0x421: return 14;
    case 0x429: return 15;
    case 0x406: return 17;
    case 0x425: return 18;
    case 0x40B: return 19;
    case 0x40D: return 20;
    case 0x418:
    case 0x818: return 21;
    case 0x41B: return 22;
    case 0x41D:
    case 0x81D: return 23;
    case 0x405: return 24;
    default: break;
    }
    // Arabic: the primary language 1 with every sub-language up to 0x4001.
    if (id >= 1 && id <= 0x4001 && (id & 0x3FF) == 1)
        return 16;
    // Any id that is neither listed nor Arabic falls back to language 2.
    return 2;
}

// Most codes store value into a setting and reply 1, and unknown codes reply 0. A few codes return
// without replying: 234 with a value other than 1 or 2, 241 to 243 while multi-touch is off, and
// 400.
void WinAPP_ProcessWinMsg(int code, int value)
{
    const char *fn = "WinAPP_ProcessWinMsg";
    WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "WinAPP_ProcessWinMsg(%d, %d) g_nUseSocketWithAPP=%d\n", code, value,
                  g_nUseSocketWithAPP);
    // In socket mode, window commands are ignored and get no reply.
    if (g_nUseSocketWithAPP == 1)
        return;
    // The first slot is read once before the switch; board tells whether any board is in the pool.
    const int seq = FirstSeq();
    const bool board = seq >= 0;
    switch (code) {
    case 100:
        // Registration: the handle is kept, the application counts as attached, and panning passes
        // to the application.
        g_hAppWnd = value;
        g_nAppRunning = 1;
        g_nRoverMode = 0;
        Reply(board ? 1 : 0);
        return;
    case 105: Reply(g_cPool.m_nTotalNum); return;
    case 220:
        g_nDoubleClick = value;
        Reply(1);
        return;
    case 221:
        g_nRightClick = value;
        Reply(1);
        return;
    case 222: Reply(1); return;
    case 223:
        // Sets double-click and right-click together to the same value.
        g_nDoubleClick = g_nRightClick = value;
        Reply(1);
        return;
    case 224: Reply(board ? g_cPool.ConInfo[seq].boardType : 0); return;
    case 225: Reply(board ? 1 : 0); return;
    case 226: Reply(board ? g_cPool.HotInfo[seq].expressKey : 0); return;
    case 228:
        // Answered first: reloading the texts takes a while.
        Reply(1);
        g_nLanguage = LanguageFromWindowsId(value);
        GetLangInfo();
        g_cPubComClass.EmitRefreshMenu();
        return;
    case 229: Reply(board ? BoardKind(g_cPool.ConInfo[seq].boardType, g_cPool.ConInfo[seq].nTouchNum) : -1); return;
    case 234:
        if (value != 1 && value != 2)
            return;
        Reply(1);
        // Value 1 (single pen) asks for IR pen state 0 and value 2 for state 1. Without an
        // installed hook nothing reaches the boards, yet g_gui_nPenMode still changes.
        Pub_SwitchIRPenStatus(value == 1 ? 0 : 1);
        g_gui_nPenMode = value;
        g_cPubComClass.EmitRefreshMenu();
        return;
    case 240: Reply(1); return;
    case 241:
    case 242:
    case 243:
        if (g_nMTSupport == 0 || g_nEnableMT == 0)
            return;
        (code == 241 ? g_nMTPenPressure : code == 242 ? g_nMTPenWidth : g_nMTPenHeight) = value;
        Reply(1);
        return;
    case 244:
        g_nSendMainPenToApp = value;
        Reply(1);
        return;
    case 245:
        g_nAppPenCoordMode = value;
        Reply(1);
        return;
    case 246:
        g_nAppSensorSel = value;
        Reply(1);
        return;
    case 247:
        g_nRover = value;
        Reply(1);
        return;
    case 248:
        g_nRoverMode = value;
        Reply(1);
        return;
    case 249:
        g_nEnableMT = value;
        Reply(1);
        return;
    case 250:
        g_nEnableTouch = value;
        Reply(1);
        return;
    case 400:
        if (board)
            g_cPubComClass.EmitDoCalibrate(g_cPool.ConInfo[seq].comNo);
        return;
    case 460: Reply(g_nDriverVersion); return;
    default: Reply(0); return;
    }
}

// 0x631 registers window and 0x634 asks whether a board exists, answered 0xA1 or 0xA0. Any other
// wParam gets no reply.
void WinAPP_ProcessWinMsg_Boardcom(int wParam, std::int64_t window)
{
    const char *fn = "WinAPP_ProcessWinMsg_Boardcom";
    WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "Get WM_BOARD_COMM(%X, %X)", unsigned(wParam), unsigned(window));
    auto &link = tavimo::platform::appWindowLink();
    if (wParam == 0x631) {
        // The handle is stored before it is checked, so an invalid window still replaces the
        // earlier one.
        g_hAppWnd = window;
        if (!link.isWindow(window)) {
            Reply(0);
            return;
        }
        g_nAppRunning = 1;
        // Replies 2 for each board before the first multi-point IR board. With no such board, no
        // reply is given.
        for (int n = 0;; ++n) {
            const int seq = g_cPool.GetValidSeq(n);
            if (seq < 0 || EndsBoardLoop(g_cPool.ConInfo[seq].boardType))
                break;
            // g_nDualPenNoticeSent keeps the notice to one post across every registration for as
            // long as the flag stays 1.
            if (g_nDualPenNoticeSent == 0) {
                link.postMessage(g_hAppWnd, APP_MSG_DUAL_PEN, 2, 0);
                g_nDualPenNoticeSent = 1;
            }
            Reply(2);
        }
    } else if (wParam == 0x634) {
        Reply(FirstSeq() >= 0 ? 0xA1 : 0xA0);
    }
}

// Both parameters are only logged. With no board the application hears state 0; otherwise state 2
// is posted once per board before the first multi-point IR board, always to the stored g_hAppWnd.
void WinAPP_ProcessWinMsg_DualPenCheck(int wParam, int lParam)
{
    const char *fn = "WinAPP_ProcessWinMsg_DualPenCheck";
    WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "Get WM_BOARD_DUALPENCHK(%X, %X)", unsigned(wParam), unsigned(lParam));
    auto &link = tavimo::platform::appWindowLink();
    if (FirstSeq() < 0) {
        link.postMessage(g_hAppWnd, APP_MSG_DUAL_PEN, 0, 0);
        return;
    }
    for (int n = 0;; ++n) {
        const int seq = g_cPool.GetValidSeq(n);
        if (seq < 0)
            break;
        if (EndsBoardLoop(g_cPool.ConInfo[seq].boardType)) {
            WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "return nothing");
            break;
        }
        link.postMessage(g_hAppWnd, APP_MSG_DUAL_PEN, 2, 0);
    }
}
