/*
 * Finds the HID touch boards that are present and queues them for connection. Each pass enumerates
 * the HID paths, keeps those containing one of the accepted substrings, and refreshes
 * g_com_strlistHidDevName. A path is queued into g_com_astHidDevList only from its second sighting
 * onward, and only if no used pool slot and no waiting or open list slot already holds it.
 * HID_ScanByIndex then runs this refresh, applies the dual-mode and allowed-count limits, and
 * calls a connect callback per index. Pool fields are read under the pool's lock, and the scan
 * stops early once g_com_nDeviceScanState reaches 2.
 */
#include "boardcomm/hid_enum.h"

#include <cstring>
#include <set>

#include "boardcomm/comm_helpers.h"
#include "boardcomm/device_scan.h"
#include "boardcomm/hid_connect.h"
#include "boardcomm/hid_transport.h"
#include "boardcomm/oem_board.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "platform/hid.h"
#include "touch/connect_pool.h"
#include "touch/pub_com_class.h"

QStringList g_com_strlistHidDevName;
QMap<QString, int> g_com_mapHidDevUsedTimes;
std::atomic<int> g_nOtherBrdType{0};

namespace {

// Substrings, not whole paths: a path is accepted when it contains any one of these.
const char *const kAccepted[] = {
    "#vid_1cbe&pid_0114&mi_01", "#vid_1cbe&pid_0117&mi_01",       "#vid_4623&pid_0117&mi_01",
    "#vid_4623&pid_011a&mi_01", "#vid_1477&pid_1223&mi_01",       "#vid_1477&pid_1124&mi_01",
    "#vid_2757&pid_0100&mi_01", "#vid_2757&pid_0101&mi_01&col01",
};

const char *const kOtherBoard = "#vid_2309&pid_1001&col0";

// State 2 is the stop request; every loop that may connect checks it before going on.
bool ScanStopping()
{
    return g_com_nDeviceScanState == 2;
}

int PoolCount()
{
    std::lock_guard<PoolMutex> g(g_cPool.Lock());
    return g_cPool.m_nTotalNum;
}

// The device name of a used pool slot; false for a free slot.
bool UsedSlotDeviceName(int seq, char *out, size_t cap)
{
    // The copy is made under the pool lock so the slot cannot be freed or renamed mid-copy; the
    // name is cut to cap - 1 bytes and always terminated, so cap must be at least 1.
    std::lock_guard<PoolMutex> g(g_cPool.Lock());
    if (!g_cPool.IsUsed(seq))
        return false;
    std::strncpy(out, g_cPool.ConInfo[seq].sDeviceName, cap - 1);
    out[cap - 1] = '\0';
    return true;
}

} // namespace

// Every list slot goes back to flag -1 with an empty name, and every entry of g_com_anValidWBCom
// to -1.
void HID_ResetDevList()
{
    for (HIDDEVLIST &slot : g_com_astHidDevList) {
        slot.nFlag.store(-1);
        std::memset(slot.szDevName, 0, sizeof slot.szDevName);
    }
    for (int &com : g_com_anValidWBCom)
        com = -1;
}

QStringList HID_FindAllDevice()
{
    static const char *const fn = "HID_FindAllDevice";
    QStringList found;
    int index = 0;
    for (const auto &info : tavimo::platform::hid().enumerate()) {
        const char *path = info.path.c_str();
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]device path:%s", index++, path);
        // The break keeps a path that matches several substrings from being added more than once;
        // removeDuplicates below also drops paths the platform reports twice.
        for (const char *accepted : kAccepted) {
            if (std::strstr(path, accepted)) {
                found << QString::fromLocal8Bit(path);
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "get it (%s)", path);
                break;
            }
        }
    }
    found.removeDuplicates();
    // Sorting gives the same index to the same path on every pass, which HID_ScanByIndex relies on
    // when it connects by index.
    found.sort();
    for (int i = 0; i < found.size(); ++i)
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "list[%d] is [%s]", i, found[i].toLocal8Bit().constData());
    return found;
}

int HID_ScanDevToList()
{
    static const char *const fn = "HID_ScanDevToList";
    g_com_strlistHidDevName = HID_FindAllDevice();
    if (g_com_strlistHidDevName.isEmpty()) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "find no hid dev");
        return 0;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "find total hid num(%d), connected[%d]",
                  g_com_strlistHidDevName.size(), PoolCount());
    for (const QString &entry : g_com_strlistHidDevName) {
        char path[HID_DEV_NAME_LEN] = {};
        std::strncpy(path, entry.toLocal8Bit().constData(), HID_DEV_NAME_LEN - 1);
        // A path is skipped on the pass that first sees it and becomes eligible from the next one
        // on. For example, a board plugged in before pass 1 gets the count 1 there and is only
        // checked against the pool in pass 2.
        if (g_com_mapHidDevUsedTimes.value(entry, 0) == 0) {
            g_com_mapHidDevUsedTimes[entry] = 1;
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "first time passed [%s]", path);
            continue;
        }
        bool connected = false;
        for (int seq = 0; seq < POOL_SLOT_NUM && !connected; ++seq) {
            char name[HID_DEV_NAME_LEN] = {};
            if (!UsedSlotDeviceName(seq, name, sizeof name)) {
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "slot[%d] is invalid", seq);
                continue;
            }
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "slot[%d]-(%s)", seq, name);
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "hid[%d]-(%s)", seq, path);
            connected = std::strncmp(name, path, HID_DEV_NAME_LEN) == 0;
        }
        if (connected) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "connect already exist");
            continue;
        }
        // A board still waiting (or open) in the list from an earlier pass
        // keeps its one slot: listed twice it could be connected twice.
        bool listed = false;
        for (int i = 0; i < HID_DEV_LIST_NUM && !listed; ++i) {
            const int flag = g_com_astHidDevList[i].nFlag.load();
            listed = (flag == -2 || flag == 1) &&
                     std::strncmp(g_com_astHidDevList[i].szDevName, path, HID_DEV_NAME_LEN) == 0;
        }
        if (listed) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "already listed (%s)", path);
            continue;
        }
        // A slot with flag -1 or 0 is free for reuse; the path is stored with flag -2, marking it
        // as waiting for a connection. When every slot is taken, the path is not stored this pass.
        for (int i = 0; i < HID_DEV_LIST_NUM; ++i) {
            const int flag = g_com_astHidDevList[i].nFlag.load();
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "list[%d] flag[%d]", i, flag);
            if (flag == -1 || flag == 0) {
                std::memcpy(g_com_astHidDevList[i].szDevName, path, HID_DEV_NAME_LEN);
                g_com_astHidDevList[i].nFlag.store(-2);
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "save to list[%d], name(%s)", i, path);
                break;
            }
        }
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "find dev name(%s)", path);
    }
    // The count covers every accepted path, including those skipped above as new, connected or
    // already listed.
    return g_com_strlistHidDevName.size();
}

int HID_FindDeviceByVPID(const char *pattern)
{
    if (!pattern)
        return 1;
    // The first path that contains the pattern ends the search; a null pattern counts as not
    // found.
    for (const auto &info : tavimo::platform::hid().enumerate()) {
        if (std::strstr(info.path.c_str(), pattern)) {
            WriteDebugLog(LOG_COM, "HID_FindDeviceByVPID", LOG_LEVEL_DETAIL, "get (%s)", info.path.c_str());
            return 0;
        }
    }
    return 1;
}

void HIDOTHERDEV_Scan()
{
    static const char *const fn = "HIDOTHERDEV_Scan";
    if (g_nSupportOtherBrd != 1 || ScanStopping())
        return;
    if (HID_FindDeviceByVPID(kOtherBoard) == 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "  found otherbrd, m_nTotalNum:%d, otherbrdtype:%d", PoolCount(),
                      g_nOtherBrdType.load());
        // Only a change of presence touches the reservation and refreshes the menu, so a board
        // that stays present or absent costs one enumeration per call and nothing more.
        if (g_nOtherBrdType == 0) {
            // Its place is kept beside the pool's count, which only the pool
            // itself writes: overwriting it lost the count of our own boards.
            g_com_nOtherBrdReserved = 1;
            g_nOtherBrdType = 1;
            g_cPubComClass.EmitRefreshMenu();
        }
    } else {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "  otherbrd not found, m_nTotalNum:%d, otherbrdtype:%d",
                      PoolCount(), g_nOtherBrdType.load());
        if (g_nOtherBrdType == 1) {
            g_com_nOtherBrdReserved = 0;
            g_nOtherBrdType = 0;
            g_cPubComClass.EmitRefreshMenu();
        }
    }
}

int HID_ScanByIndex(const char *logName, int (*connect)(int index))
{
    if (!logName || !connect)
        return -1;
    int n = HID_ScanDevToList();
    if (n <= 0) {
        WriteDebugLog(LOG_COM, logName, LOG_LEVEL_DETAIL, "find no hid dev");
        n = 0;
    } else {
        if (g_nSupportOtherBrd == 1 && g_nOtherBrdType)
            g_com_nOtherBrdReserved = 0; // own boards win
        // Exactly two boards switch on dual mode, unless some dual mode is already set, and allow
        // two connections.
        if (n == 2) {
            if (g_nDualMode == 0)
                g_nDualMode = 1;
            g_nTotalConnectNum = 2;
            WriteDebugLog(LOG_COM, logName, LOG_LEVEL_DETAIL, "set dualmode %d, connectnum %d", g_nDualMode.load(),
                          g_nTotalConnectNum.load());
        }
    }
    // For example, three accepted paths with g_nTotalConnectNum at 1 give n = 1, so only index 0
    // is tried.
    if (n > g_nTotalConnectNum) {
        WriteDebugLog(LOG_COM, logName, LOG_LEVEL_DETAIL, "find hid num[%d] > allow connect num[%d]", n,
                      g_nTotalConnectNum.load());
        n = g_nTotalConnectNum;
    }
    // The index is a device-list slot: never beyond the list, whatever the
    // allowed count says.
    if (n > HID_DEV_LIST_NUM)
        n = HID_DEV_LIST_NUM;
    for (int i = 0; i < n; ++i) {
        // An index whose pool key 601 + i already has a slot is skipped.
        if (g_cPool.GetSeq(601 + i) >= 0)
            continue;
        if (ScanStopping() || !DeviceScan_HasRoom())
            return -1;
        // A successful connect records the index as the last connection, with type 2 and baud -1.
        // Once the composite-board flag is 1, the pass ends after this connect, and the remaining
        // indices wait for a later pass.
        if (connect(i) == 0) {
            g_stLastConnInfo.port = i;
            g_stLastConnInfo.baud = -1;
            g_stLastConnInfo.connType = 2;
            if (g_com_nNewEMIRFlag == 1)
                break;
        }
    }
    return 0;
}

int OEMDEV_Scan()
{
    // OEM boards are looked for only when they are to be accepted.
    if (g_nSupportOEMBoard != 1)
        return 0;
    return HID_ScanByIndex("OEMDEV_Scan", &OEM_Scan);
}
