#include "touch/app_link.h"

#include <QString>
#include <QStringList>

#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "platform/app_window_link.h"
#include "platform/process_launcher.h"
#include "touch/connect_pool.h"
#include "touch/input_injection.h"
#include "touch/pipeline_state.h"
#include "touch/screen_geometry.h"

long long g_hAppWnd = 0;
int g_nAppRunning = 0;
int g_nAppState = 3;
std::atomic<int> g_nAppSensorSel{2};
int g_nRoverMode = 1;
int g_nEnableTouch = 1;
int g_nSendMainPenToApp = 0;
int g_nPreParm = 0;

namespace {
constexpr unsigned UM_WBCOMMANDMSG = 0x591;
constexpr unsigned UM_BUTTONMSG = 0x592;
constexpr unsigned UM_PENMSG = 0x593;

long long Pack(int hi, int lo)
{
    return (static_cast<long long>(hi) << 16) + lo;
}

void Post(unsigned msg, long long wParam, long long lParam)
{
    tavimo::platform::appWindowLink().postMessage(g_hAppWnd, msg, wParam, lParam);
}

void Send(unsigned msg, long long wParam, long long lParam)
{
    std::int64_t reply = 0;
    tavimo::platform::appWindowLink().sendMessage(g_hAppWnd, msg, wParam, lParam, 200, &reply);
}
} // namespace

int IsAppRuning()
{
    if (g_nAppRunning == 1 && tavimo::platform::appWindowLink().isWindow(g_hAppWnd))
        return 1;
    g_nAppSensorSel = 2;
    return 0;
}

void APP_PostPenMessage(std::int64_t wParam, std::int64_t lParam)
{
    Post(UM_PENMSG, wParam, lParam);
}

int APP_Start(int type)
{
    if (g_szAppPath[0] == '\0' || g_nHowToStartApp == 0 || g_nSupportOEMSoftware == 1)
        return 0;
    QString program = QString::fromLocal8Bit(g_szAppPath);
    if (g_nPortable == 1)
        program = QString::fromLocal8Bit(g_szExeDir) + QLatin1Char('/') + program;
    static const char *const kArgs[5] = {"-maxwhitepage", "-redpen", "-blackpen", "-bluepen", "-rubber"};
    QStringList args;
    if (type >= 0 && type < 5)
        args << QLatin1String(kArgs[type]);
    WriteDebugLog(LOG_PUB, "APP_Start", 6, "fullpath[%s]",
                  (program + QLatin1Char(' ') + args.join(' ')).toLocal8Bit().constData());
    tavimo::platform::processLauncher().startDetached(program, args);
    WriteDebugLog(LOG_PUB, "APP_Start", 6, "APP_Start(%d)！！！", type);
    return 0;
}

void WinApp_ConnectedChanged(int connected)
{
    if (g_nHowToStartApp == 3 && !IsAppRunning()) {
        if (connected == 1)
            APP_Start(0);
        return;
    }
    if (!IsAppRunning())
        return;
    WriteDebugLog(LOG_PUB, "WinApp_ConnectedChanged", 6, "WinApp_ConnectedChanged(%d)", connected);
}

void WinAPP_SwitchToPen_MT(int seq, int mtID, int x, int y)
{
    (void)seq;
    if ((g_nManufacture == 10 && g_nSupportOEMSoftware == 1) || !IsAppRunning())
        return;
    WriteDebugLog(LOG_PUB, "WinAPP_SwitchToPen_MT", 6, "WinAPP_SwitchToPen_MT(MTPenID=%d, rel_x=%d, rel_y=%d)", mtID, x,
                  y);
    for (int i = 0; i < 4; ++i)
        Post(UM_WBCOMMANDMSG, Pack(mtID, 12), Pack(x, y));
}

void APP_SwitchToPen(int seq, int absX, int absY)
{
    if (!IsAppRunning() || g_nWorkPenID == 0 || !IsValidSeq(seq))
        return;
    if (g_nManufacture == 10 && g_nSupportOEMSoftware == 1)
        return;
    int x = 0, y = 0;
    if (!AbsToPixel(g_cPool.ConInfo[seq].comNo, absX, absY, &x, &y))
        return;
    WriteDebugLog(LOG_PUB, "WinAPP_SwitchToPen", 6, "WinAPP_SwitchToPen(MTPenID=%d, rel_x=%d, rel_y=%d)", g_nWorkPenID,
                  x, y);
    for (int i = 0; i < 4; ++i)
        Post(UM_WBCOMMANDMSG, Pack(g_nWorkPenID, 12), Pack(x, y));
}

void APP_EnterSpecialStatus(int seq, int state, int preParm)
{
    const int p = MT_FindPenByContact(g_nWorkPenID);
    const bool attached = IsAppRunning();
    WriteDebugLog(LOG_PUB, "WinAPP_EnterSpecialStatus", 6,
                  "WinAPP_EnterSpecialStatus(seqNo=%d, %d, %d) preParm=%d, penID=%d, APP=%d", seq, state, preParm,
                  preParm, p, attached ? 1 : 0);
    int x = 0, y = 0;
    if (state >= 5 && state <= 9 && IsValidSeq(seq) && IsValidPenID(p))
        AbsToPixel(g_cPool.ConInfo[seq].comNo, g_pPenPos[seq][p].x, g_pPenPos[seq][p].y, &x, &y);
    switch (state) {
    case 6: g_nAppState = 6; break;
    case 7: g_nAppState = 3; break;
    case 8: g_nAppState = 8; break;
    case 9: g_nAppState = 3; break;
    default: break;
    }
    int code = -1;
    if (state == 10) {
        if (preParm == g_nPreParm)
            return;
        g_nPreParm = preParm;
        const int c = preParm / 65536;
        if (g_nHowToStartApp == 1 && !attached) {
            APP_Start(c);
            return;
        }
        const bool offOrigin = IsValidSeq(seq) && !IsMainScreenOrigin(g_cPool.ConInfo[seq].ActScreenStartX,
                                                                      g_cPool.ConInfo[seq].ActScreenStartY);
        code = 30;
        Post(UM_WBCOMMANDMSG, 30, offOrigin ? c + 5 : c);
    } else {
        if (!attached)
            return;
        const CALPOINT a = IsValidSeq(seq) && IsValidPenID(p) ? g_pPenPos[seq][p] : CALPOINT{0, 0};
        switch (state) {
        case 5:
            code = 22;
            Post(UM_WBCOMMANDMSG, code, Pack(x, y));
            break;
        case 6:
            code = 20;
            Send(UM_WBCOMMANDMSG, code, Pack(x, y));
            break;
        case 7:
            code = 21;
            Send(UM_WBCOMMANDMSG, code, Pack(x, y));
            break;
        case 8:
            code = 40;
            Send(UM_WBCOMMANDMSG, code, Pack(x, y));
            break;
        case 9:
            code = 41;
            Send(UM_WBCOMMANDMSG, code, Pack(x, y));
            break;
        case 14:
            code = 23;
            Post(UM_WBCOMMANDMSG, code, Pack(a.x, a.y));
            break;
        case 15:
            code = 24;
            Post(UM_WBCOMMANDMSG, code, Pack(a.x, a.y));
            break;
        case 16:
            code = 71;
            Post(UM_WBCOMMANDMSG, code, 2);
            break;
        case 17:
            code = 71;
            Post(UM_WBCOMMANDMSG, code, 1);
            break;
        default: break;
        }
    }
    if (code >= 0)
        WriteDebugLog(LOG_PUB, "WinAPP_EnterSpecialStatus", 6, "WinAPP_EnterSpecialStatus(SendMsg %d)", code);
}

void APP_SendPenSignal(int comNo, int penID, int penType, int absX, int absY, int parm1, int)
{
    const int seq = g_cPool.GetSeq(comNo);
    if (seq < 0 || !IsValidPenID(penID) || !IsAppRunning())
        return;
    const int m = g_nMTPenID[seq][penID];
    WriteDebugLog(LOG_PUB, "WinAPP_SendPenSignal", 6,
                  "WinAPP_SendPenSignal(comNo=%d, penID=%d, MTPenID=%d, penType=%d, x=%d, y=%d, parm1=%d)", comNo,
                  penID, m, penType, absX, absY, parm1);
    if (m > 2)
        return;
    if (penType == 1) {
        const int k = g_nPenState[seq][penID] == 3 ? 1 : 2;
        Post(UM_PENMSG, Pack(3 * m + k, absX), absY);
        g_nPenState[seq][penID] = 1;
    } else if (penType == 3) {
        if (g_nPenState[seq][penID] == 1)
            Post(UM_PENMSG, Pack(3 * m, absX), absY);
        g_nPenState[seq][penID] = 3;
    }
}

void APP_SendButtonToApp(int comNo, int penID, int penType, int solutionID, int keyNo, int posFlag, int pixX, int pixY)
{
    (void)comNo;
    WriteDebugLog(LOG_PUB, "WinAPP_SendButtonToApp", 6,
                  "WinAPP_SendButtonToApp(penID=%d, penType=%d, solutionID=%d, KeyNo=%d, posFlag=%d, pixX=%d, pixY=%d) "
                  "g_nHowToStartApp=%d, g_nManufacture=%d, g_nSupportOEMSoftware=%d",
                  penID, penType, solutionID, keyNo, posFlag, pixX, pixY, g_nHowToStartApp, g_nManufacture,
                  g_nSupportOEMSoftware);
    if (g_nSupportOEMSoftware == 1 && penType == 3)
        return;
    const bool attached = IsAppRunning();
    if (penType != 1 && !attached)
        return;
    if (g_nHowToStartApp == 1 && !attached) {
        APP_Start(0);
        return;
    }
    const int key = posFlag == 1 ? keyNo + 50 : keyNo;
    const long long wParam = solutionID * 2 + (penType != 1 ? 1 : 0);
    const long long lParam = (static_cast<long long>(penID) * 1000 + key) * 10000 + pixY;
    Post(UM_BUTTONMSG, wParam, lParam);
    WriteDebugLog(LOG_PUB, "WinAPP_SendButtonToApp", 6, "SendButtonMsg To APP(%8lld, %8lld)", wParam, lParam);
}

void KZR_SetPenNoSignal(int seq, int penID, int noSignal, int penType, int absX, int absY)
{
    WriteDebugLog(
        LOG_PUB, "KZR_SetPenNoSignal", 6,
        "KZR_SetPenNoSignal(penID=%d, NoSignal=%d, penType=%d, AbsX=%d, AbsY=%d)nOldPendId=%d, g_nWorkPenID=%d", penID,
        noSignal, penType, absX, absY, 0, g_nWorkPenID);
    (void)seq;
}
