// EM boards behind serial-to-Ethernet modules: the module search and port
// query over UDP, the choice of the configured module, the EM handshake over
// TCP, the scan pass and the reader thread.
#include "boardcomm/lan_board.h"

#include <QHostAddress>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "boardcomm/comm_helpers.h"
#include "boardcomm/em_board.h"
#include "boardcomm/hid_reader_threads.h"
#include "boardcomm/lan_sockets.h"
#include "foundation/board_records.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"
#include "foundation/platform_services.h"
#include "touch/connect_pool.h"
#include "touch/pen_emulation.h"
#include "touch/pub_board.h"

// LAN_ResetNetConfig restores exactly these values: the broadcast address and the search and query
// port pairs.
LANNETCONFIG g_com_stLanNet = {"255.255.255.255", 11823, 10823, 11822, 10822};
// Written only by LAN_SearchModules under g_moduleLock, and read under the same lock by
// LAN_CopyModuleTable and LAN_FindModule.
LANPARAM g_com_astLanModule[LAN_MODULE_MAX] = {};
int g_com_nLanModuleNum = 0;

// Broadcast once per search by LAN_SearchSEM40Module.
const unsigned char LAN_SEARCH_REQUEST[4] = {0xFF, 0x04, 0x02, 0x05};

namespace {

constexpr int kWriteLimitMs = 100;
constexpr int kSettleMs = 100;
constexpr int kListenMs = 300;
constexpr int kPortReplyRead = 255;
constexpr int kPortReplyMin = 128; // the port is at bytes 126..127
constexpr int kHandshakeMs = 3000;
// The socket's own read time-out; the handshake also allows at most kHandshakeMs / kReadLimitMs =
// 30 empty reads.
constexpr int kReadLimitMs = 100;
constexpr int kScanConnectMs = 1000;
constexpr int kReaderConnectMs = 3000;
constexpr int kPenUpMs = 80;
constexpr int kSilenceMs = 8000;
constexpr int kEndPauseMs = 250;

// Sent back to the module whenever EMCOM_PressXYPos returns 10.
const unsigned char kHeartbeatAnswer[6] = {0x7E, 0x04, 0x00, 0x7A, 0x52, 0xCE};

std::mutex g_moduleLock;

// Adapts EMLAN_ThreadFn to the reader-thread registry's signature.
unsigned EMLANThread(void *arg)
{
    return static_cast<unsigned>(EMLAN_ThreadFn(static_cast<CONNECTINFO *>(arg)));
}
const HIDREADERTHREAD kEMLANReader = {"EMLAN_ThreadFn", &EMLANThread};

const char *MacText(const unsigned char *mac)
{
    // One buffer per thread, overwritten by the next call on the same thread, so each log line
    // uses the text of one MAC only.
    static thread_local char text[18];
    // Twelve hex digits without separators, plus the terminator, in 18 bytes.
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

// Waits in one blocking receive for the next datagram of the listening window
// that began at `start` on the program's clock. False when the window is over,
// when a whole wait passed without a datagram (the window is then over in real
// time as well) or when nothing can arrive (the socket is not bound).
bool NextDatagramInWindow(QUdpBroadcast *udp, int64_t start)
{
    // For example, 120 ms into the 300 ms window the wait lasts at most 180 ms; once 300 ms have
    // passed no wait is made.
    const int left = kListenMs - GetElapsedMs(start);
    return left > 0 && udp->WaitForData(left);
}

// A copy of g_stLanParam's IP text, always terminated.
void CopyIp(char *out, size_t size, const char *ip)
{
    // The precision stops reading at the size of the IP field, so a field without a terminator is
    // not read past; the output size truncates further.
    std::snprintf(out, size, "%.*s", static_cast<int>(sizeof g_stLanParam.IP), ip);
}

int PoolSlot(int comNo)
{
    const int seq = g_cPool.GetSeq(comNo);
    // -1 when comNo has no slot or its seq is out of the pool's range.
    return seq >= 0 && seq < POOL_SLOT_NUM ? seq : -1;
}

} // namespace

void LAN_ResetNetConfig()
{
    g_com_stLanNet = LANNETCONFIG{"255.255.255.255", 11823, 10823, 11822, 10822};
}

unsigned char LAN_Checksum(const unsigned char *bytes, int count)
{
    // The low byte of the plain sum: for example, bytes 0xF0 and 0x20 give 0x10.
    unsigned sum = 0;
    for (int i = 0; i < count; ++i)
        sum += bytes[i];
    return static_cast<unsigned char>(sum);
}

void LAN_BuildPortQuery(const unsigned char mac[6], unsigned char out[9])
{
    // Nine bytes: 0x51, 0x09, the six MAC bytes, then the checksum of the first eight.
    out[0] = 0x51;
    out[1] = 0x09;
    std::memcpy(out + 2, mac, 6);
    out[8] = LAN_Checksum(out, 8);
}

int LAN_CopyModuleTable(LANPARAM out[LAN_MODULE_MAX])
{
    std::lock_guard<std::mutex> g(g_moduleLock);
    // A snapshot taken under the lock; the returned count goes with this copy.
    std::memcpy(out, g_com_astLanModule, sizeof g_com_astLanModule);
    return g_com_nLanModuleNum;
}

// Binds, broadcasts the request, pauses kSettleMs, then listens for one 300 ms window and fills
// table[0..count) with the MAC and IP of each accepted reply; entries past count are left as they
// were. Any setup failure returns 0.
int LAN_SearchSEM40Module(QUdpBroadcast *udp, LANPARAM *table)
{
    static const char *const fn = "LAN_SearchSEM40Module";
    if (!udp || !table)
        return 0;
    int count = 0;
    udp->SetBroadcastAddress(QHostAddress(QString::fromLatin1(g_com_stLanNet.broadcastAddress)));
    if (!udp->BindPort(g_com_stLanNet.searchPort, g_com_stLanNet.searchLocalPort)) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "bind port(%d) failed", g_com_stLanNet.searchLocalPort);
        return 0;
    }
    // A request that could not be sent (the socket logs that once while it
    // keeps failing) has no replies to listen for.
    if (udp->SendBroadcast(LAN_SEARCH_REQUEST, sizeof LAN_SEARCH_REQUEST, kWriteLimitMs) <= 0) {
        udp->StopBroardcast();
        return 0;
    }
    // The listening window starts only after this pause, so one search takes about 400 ms.
    SleepMs(kSettleMs);

    const int64_t start = GetTickMs();
    unsigned char reply[LAN_SEARCH_REPLY_LEN];
    while (NextDatagramInWindow(udp, start)) {
        // Cleared for each datagram, so a short reply carries no bytes of the one before.
        std::memset(reply, 0, sizeof reply);
        QHostAddress sender;
        const int n = udp->ReadData(reply, sizeof reply, kReadLimitMs, &sender);
        // A failed read does not end the loop; the window bound does.
        if (n <= 0)
            continue;
        // Too short, wrongly headed or wrongly summed: not a module's reply.
        if (n != LAN_SEARCH_REPLY_LEN || reply[0] != 0xFE || reply[1] != 0x5E)
            continue;
        if (LAN_Checksum(reply, LAN_SEARCH_REPLY_LEN - 1) != reply[LAN_SEARCH_REPLY_LEN - 1]) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_INFO, "check sum failed, skipped");
            continue;
        }
        char ip[sizeof table[0].IP];
        std::snprintf(ip, sizeof ip, "%d.%d.%d.%d", reply[5], reply[6], reply[7], reply[8]);
        // A reply counts only from the host it announces: anyone else on the
        // network could otherwise send the driver to an address of its choice.
        bool ok = false;
        const quint32 senderV4 = sender.toIPv4Address(&ok);
        const quint32 announced =
            (quint32(reply[5]) << 24) | (quint32(reply[6]) << 16) | (quint32(reply[7]) << 8) | quint32(reply[8]);
        if (!ok || senderV4 != announced) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "reply for ip[%s] from %s refused", ip,
                          sender.toString().toLatin1().constData());
            continue;
        }
        // The check comes after validation, so only a valid reply beyond the table's size stops
        // the listening.
        if (count >= LAN_MODULE_MAX) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "too much lan dev, count[%d]", count);
            break;
        }
        LANPARAM &m = table[count];
        std::memset(&m, 0, sizeof m);
        // The MAC is taken from bytes 83..88; port stays 0 here until the port query or the
        // previous table supplies one.
        std::memcpy(m.mac, reply + 83, sizeof m.mac);
        std::memcpy(m.IP, ip, sizeof m.IP);
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "index[%d], ip[%s]", count, m.IP);
        ++count;
    }
    udp->StopBroardcast();
    return count;
}

// For each module, sends a port query and listens for one window for a reply whose header and MAC
// match and that comes from the module's own IP; the port is taken from bytes 126..127. A module
// without an accepted reply keeps whatever port its entry already holds.
void LAN_QueryModulePorts(QUdpBroadcast *udp, LANPARAM *table, int count)
{
    static const char *const fn = "LAN_QueryModulePorts";
    if (!udp || !table || count <= 0)
        return;
    udp->SetBroadcastAddress(QHostAddress(QString::fromLatin1(g_com_stLanNet.broadcastAddress)));
    if (!udp->BindPort(g_com_stLanNet.queryPort, g_com_stLanNet.queryLocalPort)) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "bind port(%d) failed", g_com_stLanNet.queryLocalPort);
        return;
    }
    for (int i = 0; i < count && i < LAN_MODULE_MAX; ++i) {
        LANPARAM &m = table[i];
        unsigned char query[9];
        LAN_BuildPortQuery(m.mac, query);
        if (udp->SendBroadcast(query, sizeof query, kWriteLimitMs) <= 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "send port query of [%s] failed", MacText(m.mac));
            continue;
        }
        SleepMs(kSettleMs);
        const int64_t start = GetTickMs();
        while (NextDatagramInWindow(udp, start)) {
            // Cleared for each read, like the search reply.
            unsigned char reply[kPortReplyRead] = {};
            QHostAddress sender;
            const int n = udp->ReadData(reply, sizeof reply, kReadLimitMs, &sender);
            if (n <= 0)
                continue;
            if (n < kPortReplyMin || reply[0] != 0x61 || reply[1] != 0xFF ||
                std::memcmp(reply + 2, m.mac, sizeof m.mac) != 0)
                continue;
            // The port counts only from the host the module announced itself at.
            if (sender != QHostAddress(QString::fromLatin1(m.IP))) {
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "port reply of [%s] from %s refused", MacText(m.mac),
                              sender.toString().toLatin1().constData());
                continue;
            }
            // Little-endian: bytes 0x20, 0x4E give 0x4E20 = 20000.
            m.port = reply[126] | (reply[127] << 8);
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "index[%d], ip[%s], port[%d]", i, m.IP, m.port);
            // The first accepted reply ends this module's window.
            break;
        }
    }
    udp->StopBroardcast();
}

void LAN_SearchModules()
{
    // The new table is built locally and published under the lock only at the end, so readers
    // never see a half-filled table; modules not found by this search are dropped.
    LANPARAM table[LAN_MODULE_MAX] = {};
    int count;
    {
        // One socket serves both the search and the port query, each binding its own ports.
        QUdpBroadcast udp;
        count = LAN_SearchSEM40Module(&udp, table);
        // A module that does not answer the port query keeps the port it
        // gave before, when the previous search found it too.
        LANPARAM previous[LAN_MODULE_MAX];
        const int before = LAN_CopyModuleTable(previous);
        for (int i = 0; i < count; ++i)
            for (int k = 0; k < before; ++k)
                if (std::memcmp(previous[k].mac, table[i].mac, sizeof table[i].mac) == 0) {
                    table[i].port = previous[k].port;
                    break;
                }
        // The query runs after the carried-over ports, so a fresh reply overrides them.
        LAN_QueryModulePorts(&udp, table, count);
    }
    std::lock_guard<std::mutex> g(g_moduleLock);
    std::memcpy(g_com_astLanModule, table, sizeof table);
    g_com_nLanModuleNum = count;
}

// enableLan 1 finds the module by IP and fills in port and MAC; 2 finds it by MAC and fills in
// port and IP. The first match wins. -1 for a null record or enableLan 0; 1 when nothing matches,
// which includes any other enableLan value.
int LAN_FindModule(LANPARAM *record)
{
    if (!record || record->enableLan == 0)
        return -1;
    std::lock_guard<std::mutex> g(g_moduleLock);
    for (int i = 0; i < g_com_nLanModuleNum && i < LAN_MODULE_MAX; ++i) {
        const LANPARAM &m = g_com_astLanModule[i];
        if (record->enableLan == 1 && std::strncmp(m.IP, record->IP, sizeof m.IP) == 0) {
            record->port = m.port;
            std::memcpy(record->mac, m.mac, sizeof record->mac);
            return 0;
        }
        if (record->enableLan == 2 && std::memcmp(m.mac, record->mac, sizeof m.mac) == 0) {
            record->port = m.port;
            std::memcpy(record->IP, m.IP, sizeof record->IP);
            return 0;
        }
    }
    return 1;
}

// Sends a 12-byte command carrying a random key byte and five letters XORed with it, then reads
// frames until one has length byte 11 or the wait ends. The last frame read is checked for frame,
// length and sum, and its bytes 5..10 are unXORed with the key. -1 for null arguments, 1 on any
// failure, 0 with boardType and firmwareType[1] filled.
int LAN_HandShake(QTcpClientSocket *socket, CONNECTINFO *out)
{
    static const char *const fn = "LAN_HandShake";
    if (!socket || !out)
        return -1;
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "Begin");
    const unsigned char key = static_cast<unsigned char>(GetRandomNumber());
    unsigned char cmd[12] = {0x7E, 0x0A, 0x00, 0x7A, 0x10, key};
    for (int i = 0; i < 5; ++i)
        cmd[6 + i] = static_cast<unsigned char>(EM_NEW_HANDSHAKE_LETTERS[i] ^ key);
    cmd[11] = 0xCE;
    const int sent = socket->SendData(cmd, sizeof cmd);
    if (sent <= 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "send data(%s) failed", HexDump(cmd, sizeof cmd));
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "send [%d]data(%s) OK", sent, HexDump(cmd, sizeof cmd));

    // The reply: 7E, L, ..., R[L] the sum of R5..R10, R[L + 1] CE.
    unsigned char r[32] = {};
    int n = 0;
    int emptyReads = 0;
    const int64_t start = GetTickMs();
    // Counted on the program's clock, and by empty reads of the socket's own
    // time-out, so a silent module ends the wait on any clock.
    while (GetElapsedMs(start) < kHandshakeMs && emptyReads < kHandshakeMs / kReadLimitMs) {
        unsigned char frame[32] = {};
        const int got = socket->ReadData(frame, sizeof frame, kReadLimitMs);
        if (got <= 0) {
            ++emptyReads;
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "read data failed");
            continue;
        }
        // Each frame replaces the one before, so only the last frame read is checked below.
        std::memcpy(r, frame, sizeof r);
        n = got;
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "get data(%s)", HexDump(r, n));
        if (r[1] == 11)
            break;
    }
    const int len = r[1];
    // For example, len 11 needs n = 13, the checksum at r[11] and 0xCE at r[12]; len at most 29
    // keeps r[len + 1] inside the 32 bytes.
    if (n <= 0 || r[0] != 0x7E || len < 11 || len > 29 || n != len + 2 || r[len + 1] != 0xCE) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "invalid reply data");
        return 1;
    }
    if (LAN_Checksum(r + 5, 6) != r[len]) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "check data sum failed");
        return 1;
    }
    unsigned char a[11] = {};
    for (int i = 5; i <= 10; ++i) {
        a[i] = static_cast<unsigned char>(r[i] ^ key);
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%02x]", a[i]);
    }
    // Of the decoded bytes only a[5] and a[6] are used.
    out->boardType = a[5];
    out->firmwareType[1] = a[6];
    out->subType = 0;
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "LANCOM_HandShake OK!!(firmver:%d, boardType:%d, subType:%d)",
                  out->firmwareType[1], out->boardType, out->subType);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "OK");
    return 0;
}

// Returns 1 when LAN is disabled or any step fails, and 0 when the board is already pooled or the
// reader has been started. Steps run in order: module search, module choice, TCP connect and
// handshake, then the pool entry and the reader thread.
int LANDEV_Scan()
{
    static const char *const fn = "LANDEV_Scan";
    LANPARAM param = g_stLanParam;
    if (param.enableLan == 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "no need to scan lan board");
        return 1;
    }
    // The board already read: a second link to its module would disturb it.
    if (PoolSlot(LAN_COM_NO) >= 0)
        return 0;
    LAN_SearchModules();
    if (LAN_FindModule(&param) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "failed to get port");
        return 1;
    }
    // Only the port is written back to g_stLanParam; the IP or MAC that was found stays in the
    // local copy.
    g_stLanParam.port = param.port;
    char ip[20];
    CopyIp(ip, sizeof ip, param.IP);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "get ip[%s], mac[%s], port[%d]", ip, MacText(param.mac), param.port);

    CONNECTINFO conn{};
    {
        QTcpClientSocket socket;
        if (socket.ConnectToServer(ip, param.port, kScanConnectMs) != 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "connect to IP(%s), Port(%d) failed", ip, param.port);
            return 1;
        }
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "connect to IP(%s), Port(%d) OK", ip, param.port);
        if (LAN_HandShake(&socket, &conn) != 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "lan handshake failed");
            return 1;
        }
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "lan handshake OK");
        socket.DisconnectedByServer(); // the reader opens its own link
    }

    conn.comNo = LAN_COM_NO;
    conn.connectType = CONNECT_TYPE_LAN;
    conn.subType = 0;
    conn.calibrateFlag = 1;
    conn.nFamilyParam = 1024;
    conn.CalibratePoints = 50;
    conn.CalibrateOffset = 50;
    conn.CalibrateJump = 500;
    conn.nStopFlag = STOP_FLAG_IDLE;
    FREQINFO freq{};
    HOTKEYINFO hotkey{};
    EM_SetDefaultRecords(&conn, &freq, &hotkey);
    if (Pub_BoardConnected(conn, hotkey, freq) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "put to connect pool failed.");
        return 1;
    }
    // Checked after pooling, and a missing slot undoes the pool entry.
    const int seq = PoolSlot(LAN_COM_NO);
    if (seq < 0) {
        Pub_BoardDisconnected(LAN_COM_NO);
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "getseq from pool is [%d]", g_cPool.GetSeq(LAN_COM_NO));
        return 1;
    }
    int slotComNo, slotType;
    {
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        slotComNo = g_cPool.ConInfo[seq].comNo;
        slotType = g_cPool.ConInfo[seq].connectType;
        // The slot's hDevice is cleared; the reader talks through its own socket.
        g_cPool.ConInfo[seq].hDevice = 0;
    }
    // A slot whose comNo is not positive or whose type is not LAN returns 0 and starts no reader.
    if (slotComNo <= 0 || slotType != CONNECT_TYPE_LAN)
        return 0;
    if (HID_StartReaderThread(seq, kEMLANReader) != 0) {
        Pub_BoardDisconnected(LAN_COM_NO);
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "thread create failed.");
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "thread create success.");
    return 0;
}

// Copies the slot's windows and board type under the pool lock, connects with a 3000 ms limit,
// then reads 64-byte packets until a stop, or 8000 ms pass without valid data. Valid packets go to
// EMCOM_PressXYPos; heartbeats are answered. Returns 1 without a slot (the board stays pooled) or
// when the connect fails (the board is disconnected); 0 after a run.
int EMLAN_ThreadFn(CONNECTINFO *conn)
{
    static const char *const fn = "EMLAN_ThreadFn";
    if (!conn)
        return 1;
    int comNo, boardType;
    FREQINFO windows;
    {
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        comNo = conn->comNo;
        const int seq = PoolSlot(comNo);
        if (seq < 0)
            return 1;
        // A private copy, so parsing does not hold the pool lock.
        windows = g_cPool.FreqInfo[seq];
        boardType = conn->boardType;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "Begin");
    const LANPARAM param = g_stLanParam;
    char ip[20];
    CopyIp(ip, sizeof ip, param.IP);

    QTcpClientSocket socket;
    bool linked = false;
    if (param.enableLan == 0)
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "no need to scan lan board");
    else if (socket.ConnectToServer(ip, param.port, kReaderConnectMs) != 0)
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "connect to IP(%s), Port(%d) failed", ip, param.port);
    else
        linked = true;
    if (!linked) {
        ConnFlagStore(conn->nStopFlag, STOP_FLAG_IDLE);
        Pub_BoardDisconnected(comNo);
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "connect to IP(%s), Port(%d) OK", ip, param.port);
    {
        // A stop asked for while the thread started is kept.
        int idle = STOP_FLAG_IDLE;
        // The exchange moves only IDLE to RUNNING; any other value is left, and the loop condition
        // decides from it.
        __atomic_compare_exchange_n(&conn->nStopFlag, &idle, STOP_FLAG_RUNNING, false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE);
    }
    int64_t lastData = GetTickMs();
    bool penDown = false;
    unsigned char packet[64];
    while (ConnFlagLoad(conn->nStopFlag) >= STOP_FLAG_RUNNING) {
        const int n = socket.ReadData(packet, sizeof packet, kReadLimitMs);
        if (n > 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d] Get data(%d):%02X %02X", comNo, n, n > 3 ? packet[3] : 0,
                          n > 4 ? packet[4] : 0);
            // Packets of the wrong type do not refresh lastData, so they count as silence.
            if (n < 5 || packet[3] != 0xFA) {
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "[%d]Data type error(%02X:%02X)", comNo,
                              n > 3 ? packet[3] : 0, n > 4 ? packet[4] : 0);
            } else {
                lastData = GetTickMs();
                const int result = EMCOM_PressXYPos(comNo, packet, n, &windows, boardType);
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]EMCOM_PressXYPos return(%d)", comNo, result);
                if (result == 10) {
                    socket.SendData(kHeartbeatAnswer, sizeof kHeartbeatAnswer);
                    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "send reply heart beat");
                } else {
                    // Any result but 10 marks the pen as down, including a parse failure.
                    penDown = true;
                }
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]end one data process circle.", comNo);
            }
        } else {
            // For example, with valid data last at 1000 ms, an empty read at 1085 ms lifts the
            // pen.
            if (penDown && GetElapsedMs(lastData) >= kPenUpMs) {
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "Pub_PenLeftBoard, preTime:%d",
                              static_cast<int>(lastData));
                Pub_PenLeftBoard(comNo, 0, 0, 0);
                penDown = false;
            }
            if (GetElapsedMs(lastData) >= kSilenceMs) {
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "[%d] End(%04x), long time no receive!!", comNo,
                              conn->subType);
                break;
            }
            // ReadData has already waited up to 100 ms; this short pause follows each empty read.
            SleepMs(1);
        }
        // The stop flag is checked again after every read, so a stop ends the loop without another
        // read.
        if (ConnFlagLoad(conn->nStopFlag) < STOP_FLAG_RUNNING) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "[%d] Status changed, thread exit( %04x )", comNo,
                          conn->subType);
            break;
        }
    }
    // The pause comes before the socket closes, and the flag returns to idle before the board
    // leaves the pool.
    SleepMs(kEndPauseMs);
    socket.DisconnectedByServer();
    ConnFlagStore(conn->nStopFlag, STOP_FLAG_IDLE);
    Pub_BoardDisconnected(comNo);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "[%d]End(%04x)", comNo, conn->subType);
    return 0;
}

// A connect test only, using the record's IP and port: -1 for bad arguments, 1 when the connect
// fails, 0 once connected and closed again.
int LAN_DeviceDetect(LANPARAM *record, int timeoutMs)
{
    static const char *const fn = "LAN_DeviceDetect";
    if (!record || timeoutMs < 1) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "input invalid parameter");
        return -1;
    }
    char ip[20];
    CopyIp(ip, sizeof ip, record->IP);
    QTcpClientSocket socket;
    if (socket.ConnectToServer(ip, record->port, timeoutMs) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "connect to IP(%s), Port(%d) failed", ip, record->port);
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "connect to IP(%s), Port(%d) OK", ip, record->port);
    socket.DisconnectedByServer();
    return 0;
}

// length is only checked to be at least 1, and the caller's record is not changed; only
// g_stLanParam.port is updated. Returns 0 once the module is found, whatever the connect test
// gives.
int LanDeviceDetect_Start(LANPARAM *record, int length)
{
    static const char *const fn = "LanDeviceDetect_Start";
    if (!record || length < 1 || record->enableLan == 0)
        return -1;
    LANPARAM param = *record;
    LAN_SearchModules();
    if (LAN_FindModule(&param) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "failed to get specified port");
        return 1;
    }
    g_stLanParam.port = param.port;
    char ip[20];
    CopyIp(ip, sizeof ip, param.IP);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "get ip[%s], mac[%s], port[%d]", ip, MacText(param.mac), param.port);
    LAN_DeviceDetect(&param, kScanConnectMs);
    return 0;
}
