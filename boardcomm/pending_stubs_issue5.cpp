#include "boardcomm/pending_stubs_issue5.h"

#include <cstring>

#if __has_include("touch/connect_pool.h")
#include "touch/connect_pool.h"
#define HAVE_POOL 1
#endif
#if __has_include("touch/pub_com_class.h")
#include "touch/pub_com_class.h"
#define HAVE_HUB 1
#endif

#define PENDING __attribute__((weak))

PENDING void Pub_ProcessCursorData(CURSORDATA) {}
PENDING void Pub_ProcessPentrayData(int, int, int) {}
PENDING int APP_Start(int) { return 0; }
PENDING int g_nMainScreenX = 0;
PENDING int g_nMainScreenY = 0;

#ifdef HAVE_HUB
void PendingHub_EmitSignalTipsWidget(const QString &message, int showtime, QWidget *parent)
{
    g_cPubComClass.EmitSignalTipsWidget(message, showtime, parent);
}
void PendingHub_EmitRefreshMenu() { g_cPubComClass.EmitRefreshMenu(); }
#else
void PendingHub_EmitSignalTipsWidget(const QString &, int, QWidget *) {}
void PendingHub_EmitRefreshMenu() {}
#endif

#ifdef HAVE_POOL
int PendingPool_TotalNum() { return g_cPool.m_nTotalNum; }
void PendingPool_SetTotalNum(int n) { g_cPool.m_nTotalNum = n; }
int PendingPool_GetSeq(int comNo) { return g_cPool.GetSeq(comNo); }
bool PendingPool_UsedSlotDeviceName(int seq, char *out, int cap)
{
    std::lock_guard<std::recursive_mutex> g(g_cPool.Lock());
    if (!out || cap <= 0 || !g_cPool.IsUsed(seq))
        return false;
    std::strncpy(out, g_cPool.ConInfo[seq].sDeviceName, static_cast<size_t>(cap) - 1);
    out[cap - 1] = '\0';
    return true;
}
int PendingPool_CalInfo(int comNo, CALIBRATEINFO *out)
{
    std::lock_guard<std::recursive_mutex> g(g_cPool.Lock());
    const int seq = g_cPool.GetSeq(comNo);
    if (IsValidSeq(seq) && out)
        *out = g_cPool.CalInfo[seq];
    return seq;
}
#else
int PendingPool_TotalNum() { return 0; }
void PendingPool_SetTotalNum(int) {}
int PendingPool_GetSeq(int) { return -1; }
bool PendingPool_UsedSlotDeviceName(int, char *, int) { return false; }
int PendingPool_CalInfo(int, CALIBRATEINFO *) { return -1; }
#endif

PENDING void EMCOM_SubTypeFromCode(CONNECTINFO *, int) {}
PENDING int EM_GetDefaultFreqInfo(CONNECTINFO *conn, FREQINFO *freq) { return conn && freq ? 1 : 0; }
PENDING int EM_GetDefaultHotkeyInfo(CONNECTINFO *, HOTKEYINFO *) { return 0; }

PENDING INCRINFO g_com_stIncrInfo = {};

PENDING int OEM_Scan(int) { return 1; }

PENDING int g_com_nDeviceScanState = 0;
PENDING int g_com_nNewEMIRFlag = 0;
