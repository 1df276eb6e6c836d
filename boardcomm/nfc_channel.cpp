/*
 * Drives the NFC module over its own serial port. Requests are framed as 7E, a two-byte length,
 * 7A, the command, data and CE. Each request waits for a 7-byte confirmation, and the module's
 * type and tag-id frames are parsed. NFCCOM_ProcThread owns the port: it first reads the
 * access-point record through the AP link, then loops while the pool holds any board. In each
 * round it writes the access-point or projector record whose flag is 1, then reads incoming data.
 * The dialogs raise those flags through the _Start functions. The request counters, taken under
 * their locks before and after a write, tell the thread whether a newer request came in meanwhile,
 * so only the latest request's result is stored. On open failure or exit, ForgetModule returns the
 * module globals to their idle values.
 */
#include "boardcomm/nfc_channel.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "boardcomm/ap_link.h"
#include "boardcomm/com_device.h"
#include "boardcomm/comm_helpers.h"
#include "boardcomm/em_board.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"
#include "touch/app_link.h"
#include "touch/connect_pool.h"
#include "touch/pen_emulation.h"
#include "touch/pub_board.h"

std::atomic<int> g_com_nNFCModuleType{0};
char g_com_szNFCId[NFC_ID_LEN] = {};
std::atomic<int> g_com_nSaveAPInfoStatus{-1};
std::atomic<int> g_com_nSavePjtInfoStatus{-1};
PROJECTORINFO g_com_stNFCProjectorInfo;

namespace {

// kStart opens each frame, kEnd closes it and kMark is byte 3 of requests. kModuleData is byte 3
// of frames sent by the module.
constexpr unsigned char kStart = 0x7E;
constexpr unsigned char kEnd = 0xCE;
constexpr unsigned char kMark = 0x7A;
constexpr unsigned char kModuleData = 0xFA;
// A type frame's length byte is 5, the frame without its first two bytes.
constexpr int kTypeFrameLen = 7;
// An id frame is 38 bytes: length byte 0x24 = 36 plus the start and length bytes.
constexpr int kIdFrameLen = 0x24 + 2;
constexpr int kIdDumpLen = 36;
constexpr int kAPFieldLen = 32;
// The IP/NDEF field is the widest, so a 2 + 42 byte buffer also holds the 32-wide fields.
constexpr int kIpNdefLen = 42;

// The projector record is copied under this lock: the dialog may ask again
// while the thread is still writing the previous one.
std::mutex g_pjtLock;
// Projector requests asked for so far, under g_pjtLock, counted as the
// access-point ones below.
unsigned g_pjtRequests = 0;

// Access-point requests asked for so far. One that comes while the thread
// writes an earlier record must get a write of its own: the earlier write's
// result is not its answer.
std::mutex g_apRequestLock;
// Compared only for equality, so an unsigned wrap does no harm.
unsigned g_apRequests = 0;

// Frames for these commands are logged without their bytes.
bool IsPasswordCommand(int command)
{
    return command == NFC_CMD_PWD || command == NFC_CMD_PWD_5G;
}

// "n:" then the text, zero padded to `width` bytes.
int PutField(unsigned char *out, char tag, const char *text, int cap, int width)
{
    out[0] = static_cast<unsigned char>(tag);
    out[1] = ':';
    std::memset(out + 2, 0, static_cast<size_t>(width));
    std::memcpy(out + 2, text, strnlen(text, static_cast<size_t>(cap < width ? cap : width)));
    return 2 + width;
}

bool PoolHasBoard()
{
    // The thread's loop runs only while the pool holds any board.
    std::lock_guard<PoolMutex> g(g_cPool.Lock());
    return g_cPool.m_nTotalNum > 0;
}

// The module is gone (or was never usable): the scan may find it again.
void ForgetModule()
{
    // Status flags go back to -1, the idle value, so dialogs see no pending or finished request.
    g_com_nNFCDevType = 0;
    std::memset(g_com_szNFCComName, 0, sizeof g_com_szNFCComName);
    g_com_nNFCModuleType.store(0);
    g_com_nSaveAPInfoStatus.store(-1);
    g_com_nSavePjtInfoStatus.store(-1);
}

// A tag id travels to the whiteboard application's command line: only
// letters and digits, at most 31 of them.
bool ValidTagId(const char *id, int n)
{
    // Accepts 1 to 31 characters. The cast to unsigned char keeps isalnum defined for bytes above
    // 0x7F.
    if (n <= 0 || n > NFC_ID_MAX_CHARS)
        return false;
    for (int i = 0; i < n; ++i)
        if (!std::isalnum(static_cast<unsigned char>(id[i])))
            return false;
    return true;
}

void HandleTagId(const unsigned char *frame)
{
    static const char *const fn = "NFCCOM_ProcessData";
    if (g_com_nNFCModuleType.load() == 1) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "module type 1 reports no ids, ignored");
        return;
    }
    // The text runs from byte 5 to the frame's end byte at most.
    const char *text = reinterpret_cast<const char *>(frame + 5);
    // At most 32 bytes, bytes 5 to 36, just before the end byte at 37. An unterminated 32-byte id
    // is then refused by ValidTagId.
    const int n = static_cast<int>(strnlen(text, kIdFrameLen - 6));
    if (!ValidTagId(text, n)) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "tag id refused (%d bytes, not letters and digits or too long)",
                      n);
        return;
    }
    // The buffer is cleared first so the id, at most 31 bytes, stays terminated in the 32-byte
    // array.
    std::memset(g_com_szNFCId, 0, sizeof g_com_szNFCId);
    std::memcpy(g_com_szNFCId, text, static_cast<size_t>(n));
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "id [%s]", g_com_szNFCId);
    // Dumps the 36 bytes that follow the start and length bytes.
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "nfc get id is (%s)", HexDump(frame + 2, kIdDumpLen));
    char copy[NFC_ID_LEN] = {};
    std::memcpy(copy, g_com_szNFCId, sizeof copy - 1);
    // NFCStartApp gets a local terminated copy, not the global buffer.
    NFCStartApp(copy);
}

} // namespace

int NFCCOM_CheckRspData(COMDevice *port, int command)
{
    static const char *const fn = "NFCCOM_CheckRspData";
    unsigned char rsp[NFC_RSP_LEN] = {};
    // A null port or a short read counts the same as a wrong answer: 1.
    if (!port || port->ReadCom(rsp, NFC_RSP_LEN) != NFC_RSP_LEN) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read response data failed");
        return 1;
    }
    // Byte 4 of the confirmation must echo the command sent.
    if (rsp[4] != static_cast<unsigned char>(command)) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "response (%s) is not for %02X", HexDump(rsp, NFC_RSP_LEN),
                      command);
        return 1;
    }
    return 0;
}

int NFCCOM_Write(const unsigned char *data, COMDevice *port, int command, int length)
{
    static const char *const fn = "NFCCOM_Write";
    // Length is capped at NFC_MAX_DATA so the frame fits its stack buffer, and the command must
    // fit in one byte.
    if (!port || length < 0 || length > NFC_MAX_DATA || (length > 0 && !data) || command < 0 || command > 0xFF) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "invalid parameter");
        return -1;
    }
    unsigned char frame[NFC_MAX_DATA + 6];
    const int total = length + 6;
    frame[0] = kStart;
    // The little-endian length excludes the start and length bytes. For example, a 34-byte SSID
    // field makes total 40, written as 0x26, 0x00 (38).
    frame[1] = static_cast<unsigned char>((total - 2) & 0xFF);
    frame[2] = static_cast<unsigned char>((total - 2) >> 8);
    frame[3] = kMark;
    frame[4] = static_cast<unsigned char>(command);
    if (length > 0)
        std::memcpy(frame + 5, data, static_cast<size_t>(length));
    frame[total - 1] = kEnd;
    // A failed WriteCom ends at once with 1. A missing or wrong confirmation resends the whole
    // frame once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (port->WriteCom(frame, total) != 1) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "write ssid failed");
            return 1;
        }
        if (IsPasswordCommand(command))
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "write (%02X, %d bytes) OK", command, total);
        else
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "write (%s) OK", HexDump(frame, total));
        if (NFCCOM_CheckRspData(port, command) == 0)
            return 0;
    }
    // Taken as done, a write the module never confirmed would show the
    // user a success for settings the module may not hold.
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "no confirmation of %02X after two writes", command);
    return 2;
}

int NFCCOM_WriteAP(COMDevice *port, int command)
{
    // Each call takes its own snapshot of the access-point record.
    const APINFO ap = APInfo_Get();
    unsigned char data[2 + kIpNdefLen] = {};
    int n = 0;
    switch (command) {
    case NFC_CMD_SSID: n = PutField(data, '0', ap.ssid, sizeof ap.ssid, kAPFieldLen); break;
    case NFC_CMD_PWD: n = PutField(data, '1', ap.pwd, sizeof ap.pwd, kAPFieldLen); break;
    case NFC_CMD_IP_NDEF: {
        char joined[sizeof ap.localip + sizeof ap.ndef] = {};
        // "%.*s" bounds each field, so an unterminated field stops at its own size.
        std::snprintf(joined, sizeof joined, "%.*s%.*s", static_cast<int>(sizeof ap.localip), ap.localip,
                      static_cast<int>(sizeof ap.ndef), ap.ndef);
        n = PutField(data, '2', joined, sizeof joined, kIpNdefLen);
        break;
    }
    case NFC_CMD_SSID_5G: n = PutField(data, '7', ap.ssid_5G, sizeof ap.ssid_5G, kAPFieldLen); break;
    case NFC_CMD_PWD_5G: n = PutField(data, '8', ap.pwd_5G, sizeof ap.pwd_5G, kAPFieldLen); break;
    // The end request carries no data: a 6-byte frame.
    case NFC_CMD_END: n = 0; break;
    default: return 1;
    }
    const int rc = NFCCOM_Write(data, port, command, n);
    // The buffer is cleared after the write because it may hold a password.
    std::memset(data, 0, sizeof data);
    return rc;
}

int NFCCOM_SaveAPInfo(COMDevice *port)
{
    static const char *const fn = "NFCCOM_SaveAPInfo";
    const APINFO ap = APInfo_Get();
    // Order: SSID, password, IP/NDEF, the 5G SSID and password only when non-empty, then END. That
    // is at most six steps. The first failure stops the sequence, so END is never sent after a
    // failed step.
    int steps[6] = {NFC_CMD_SSID, NFC_CMD_PWD, NFC_CMD_IP_NDEF};
    int count = 3;
    if (ap.ssid_5G[0] != '\0')
        steps[count++] = NFC_CMD_SSID_5G;
    if (ap.pwd_5G[0] != '\0')
        steps[count++] = NFC_CMD_PWD_5G;
    steps[count++] = NFC_CMD_END;
    for (int i = 0; i < count; ++i) {
        const int rc = NFCCOM_WriteAP(port, steps[i]);
        if (rc != 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "write %02X failed (%d)", steps[i], rc);
            return rc;
        }
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "  Save to AP info to NFC OK");
    return 0;
}

int NFCCOM_SaveProjectorInfo(COMDevice *port, const PROJECTORINFO *info)
{
    static const char *const fn = "NFCCOM_SaveProjectorInfo";
    if (!port || !info) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "invalid parameter");
        return -1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "projector [%.*s]", PROJECTOR_NAME_LEN - 1, info->name);
    // Wire order after the serial settings: PowerOn first, then PowerOff,
    // then the record's order.
    static const int kWireOrder[PROJECTOR_CMD_NUM] = {PJT_POWER_ON,   PJT_POWER_OFF,      PJT_RGB_INPUT,
                                                      PJT_HDM_INPUT,  PJT_STANDBY_NORMAL, PJT_STANDBY_SAVING,
                                                      PJT_ECO_NORMAL, PJT_ECO_ECO};
    // Each slot's data starts at its byte 1, and ProjectorSlot_Count gives the byte count.
    int rc = NFCCOM_Write(info->serial + 1, port, NFC_CMD_PJT_SERIAL, ProjectorSlot_Count(info->serial));
    for (int i = 0; rc == 0 && i < PROJECTOR_CMD_NUM; ++i) {
        const unsigned char *slot = info->cmd[kWireOrder[i]];
        // Commands run 0x92 + i in wire order: PowerOn is sent as 0x92 and PowerOff as 0x93,
        // whatever their places in the record.
        rc = NFCCOM_Write(slot + 1, port, NFC_CMD_PJT_POWER_ON + i, ProjectorSlot_Count(slot));
    }
    // END goes only after the serial settings and all eight command slots were confirmed.
    if (rc == 0)
        rc = NFCCOM_Write(nullptr, port, NFC_CMD_END, 0);
    if (rc != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "save projector info failed (%d)", rc);
        return rc;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "  Save Projector info to NFC OK");
    return 0;
}

int NFCCOM_ProcessData(const unsigned char *data, int count)
{
    static const char *const fn = "NFCCOM_ProcessData";
    if (!data || count < 5)
        return -1;
    int pos = 0;
    // Walks frames that start with 7E while at least 5 bytes remain. A 7-byte frame with command
    // 0x60 gives the module type in byte 5; a 38-byte frame with command 0x61 carries a tag id.
    // For example, a 45-byte chunk holding a type frame then an id frame consumes 7 + 38 bytes.
    while (count - pos >= 5 && data[pos] == kStart) {
        const unsigned char *f = data + pos;
        if (f[1] == kTypeFrameLen - 2 && f[4] == 0x60 && count - pos >= kTypeFrameLen) {
            g_com_nNFCModuleType.store(f[5]);
            pos += kTypeFrameLen;
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "nfc device type is %d", f[5]);
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "len--=%d", count - pos);
        } else if (f[1] == kIdFrameLen - 2 && f[4] == 0x61 && count - pos >= kIdFrameLen) {
            HandleTagId(f);
            pos += kIdFrameLen;
        } else {
            // An unknown or incomplete frame ends the walk, and the rest of the chunk is dropped.
            break;
        }
    }
    // Any walk, even one that consumed nothing, answers 1.
    return 1;
}

int SaveAPInfoToNFC_Start()
{
    std::lock_guard<std::mutex> g(g_apRequestLock);
    // The counter is raised under the same lock the thread reads it with, so a request made during
    // a write is seen when that write ends.
    ++g_apRequests;
    // With no module found, the request fails at once with 2 and nothing is queued.
    if (g_com_nNFCDevType == 0) {
        g_com_nSaveAPInfoStatus.store(2);
        return 1;
    }
    g_com_nSaveAPInfoStatus.store(1);
    return 0;
}

int SaveAPInfoToNFC_Status()
{
    return g_com_nSaveAPInfoStatus.load();
}

int SetProjectorParamToNFC_Start(const PROJECTORINFO &info)
{
    {
        // Record and counter change together under g_pjtLock, and the flag turns 1 only
        // afterwards.
        std::lock_guard<std::mutex> g(g_pjtLock);
        g_com_stNFCProjectorInfo = info;
        ++g_pjtRequests;
    }
    WriteDebugLog(LOG_COM, "SetProjectorParamToNFC_Start", LOG_LEVEL_DETAIL, "  devtype:%d", g_com_nNFCDevType.load());
    if (g_com_nNFCDevType == 0) {
        g_com_nSavePjtInfoStatus.store(2);
        return 1;
    }
    g_com_nSavePjtInfoStatus.store(1);
    return 0;
}

int SetProjectorParamToNFC_Status()
{
    return g_com_nSavePjtInfoStatus.load();
}

int NFCCOM_ProcThread()
{
    static const char *const fn = "NFCCOM_ProcThread";
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "Begin");
    char name[sizeof g_com_szNFCComName];
    // The port name is copied and terminated, and the device kind is taken once for the logs.
    std::memcpy(name, g_com_szNFCComName, sizeof name);
    name[sizeof name - 1] = '\0';
    const int kind = g_com_nNFCDevType;
    COMDevice port;
    if (port.OpenCom(name, NFC_BAUD, 8, '1', 'N') != 1) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "[%d]open (%s) failed", kind, name);
        // On open failure the module is dropped, so the scan may find it again.
        Pub_BoardDisconnected(0);
        ForgetModule();
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "[%d]OpenCom(%s) OK.", kind, name);

    // The record is read into a copy: the link's calls block for seconds
    // and g_stAPInfo must not stay locked meanwhile.
    auto readAP = [] {
        APINFO ap = APInfo_Get();
        if (GetAPParam_Start(&ap) != 0)
            return false;
        APInfo_Set(ap);
        return true;
    };
    bool apRead = readAP();
    // A failed first read leaves the flag at -1, and each later round tries the read again.
    g_com_nSaveAPInfoStatus.store(apRead ? 1 : -1);

    unsigned char chunk[NFC_CHUNK_LEN];
    while (PoolHasBoard()) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "g_com_nSavePjtInfoStatus:%d", g_com_nSavePjtInfoStatus.load());
        bool save = g_com_nSaveAPInfoStatus.load() == 1;
        if (!apRead) {
            // A pending save marks the record as read without a link read; the write then uses the
            // record as held.
            if (save) {
                apRead = true;
            } else if (readAP()) {
                apRead = true;
                g_com_nSaveAPInfoStatus.store(1);
                save = true;
            }
        }
        if (save) {
            unsigned served;
            {
                std::lock_guard<std::mutex> g(g_apRequestLock);
                // The counter is taken before the write so a request made during it can be told
                // apart.
                served = g_apRequests;
            }
            // Any failing step's code is reported as 2.
            const int rc = NFCCOM_SaveAPInfo(&port) == 0 ? 0 : 2;
            // A newer request keeps its flag at 1: the next round writes it.
            std::lock_guard<std::mutex> g(g_apRequestLock);
            // A newer request leaves the flag at 1 for the next round.
            if (g_apRequests == served)
                g_com_nSaveAPInfoStatus.store(rc);
        }

        if (g_com_nSavePjtInfoStatus.load(std::memory_order_acquire) == 1) {
            PROJECTORINFO pjt;
            unsigned served;
            {
                std::lock_guard<std::mutex> g(g_pjtLock);
                pjt = g_com_stNFCProjectorInfo;
                served = g_pjtRequests;
            }
            const int rc = NFCCOM_SaveProjectorInfo(&port, &pjt) == 0 ? 0 : 2;
            // A newer record keeps its flag at 1: the next round writes it.
            std::lock_guard<std::mutex> g(g_pjtLock);
            if (g_pjtRequests == served)
                g_com_nSavePjtInfoStatus.store(rc);
        }

        // Reads a chunk aligned on the start byte. With nothing read, the thread sleeps 1 ms and
        // starts the next round.
        const int n = port.GetData(chunk, NFC_CHUNK_LEN, kStart, 1);
        if (n <= 0) {
            SleepMs(1);
            continue;
        }
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "[%d] Get data(%d):%02X %02X, g_nMouseRate = %d", kind, n,
                      chunk[3], chunk[4], g_nMouseRate);
        // Only chunks whose byte 3 is 0xFA are parsed; the rest are logged and dropped.
        if (chunk[3] == kModuleData) {
            const int rc = NFCCOM_ProcessData(chunk, n);
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "NFCCOM_ProcessData return(%d)", rc);
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "[%d]end one data process circle.", kind);
        } else {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "[%d]Data type error(%02X:%02X)", kind, chunk[3], chunk[4]);
        }
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "no connection now");
    // After the last board leaves, the thread waits 250 ms, then closes the port, drops the AP
    // link and resets the module globals.
    SleepMs(250);
    port.CloseCom();
    AP_Disconnect();
    ForgetModule();
    return 0;
}
