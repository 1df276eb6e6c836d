/*
 * Talks to a wireless dongle on a serial port at 115200 baud, in frames that start with 0x7E, hold
 * their length less two in byte 1 and a code in byte 3, and end with 0xCE. CheckIfSupportRF probes
 * a port with a newer then an older request, records the dongle's address, protocol and port,
 * reads its bound nodes and closes the port. StartSet closes every board and holds the port open
 * for pairing (RefreshAllNodes, BindNode, UnbindNode) until QuitSet. Exchanges share one send
 * buffer and one receive buffer under the recursive m_exchangeLock; m_stateLock guards the node
 * tables and the found-dongle state.
 */
#include "boardcomm/wireless_dongle.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "boardcomm/comm_helpers.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"
#include "foundation/vos_thread.h"
#include "platform/serial_port.h"
#include "touch/connect_pool.h"
#include "touch/pub_board.h"
#include "touch/pub_com_class.h"

// The signal thread writes g_acDongleSignalValue and ends when g_com_nDongleSignalStop is 1.
PZNWireless g_cWireless;
std::atomic<unsigned char> g_acDongleSignalValue[DONGLE_SIGNAL_VALUE_LEN] = {};
std::atomic<int> g_com_nDongleSignalStop{0};

namespace {

// Byte 1 plus 2 is a frame's full length, so a frame with L = 30 is 32 bytes on the line.
constexpr unsigned char kHead = 0x7E;
constexpr unsigned char kEnd = 0xCE;

// Replies the cleaning keeps whole: the new module's frames are at most 35
// bytes; the old module's node and probe frames are 44.
constexpr int kMaxNewFrame = 35;
constexpr int kOldFrame = 44;

// A new module's node frame is therefore 32 bytes and an old module's 44, the one length above 35
// that the cleaning keeps.
constexpr int kNewFrameLen = 30; // L of a new module's node frame
constexpr int kOldFrameLen = 42; // L of an old module's node frame

// Reply windows for each probe, a full node list, a bound-only list (also used for every
// old-module list), a bind or unbind, one listening pass of the signal thread, and the
// acknowledgement of a signal stop.
constexpr int kProbeMs = 1000;
constexpr int kNodeListAllMs = 8000;
constexpr int kNodeListBoundMs = 3000;
constexpr int kBindMs = 3000;
constexpr int kSignalMs = 1000;
constexpr int kStopAckMs = 100;
// A node list is read until both tables' worth of frames came (or the
// time-out): a list cut at a fixed 300 bytes would lose nodes once more than
// six (old module) or nine (new module) are in range.
constexpr int kNodeListReplyNew = (DONGLE_ACT_NODE_NUM + DONGLE_UNACT_NODE_NUM) * (kNewFrameLen + 2);
constexpr int kNodeListReplyOld = (DONGLE_ACT_NODE_NUM + DONGLE_UNACT_NODE_NUM) * (kOldFrameLen + 2);
// A wait for the first bytes of a reply; a read returns as soon as bytes come.
constexpr int kReadStepMs = 50;
// The pool empties as the readers see their stop flags; a reader that never
// does must not hold the pairing dialog for ever.
constexpr int kPoolEmptyLimitMs = 10000;
// The pauses the dongle is given: after each request byte, before a full node
// list, after a confirmed bind or unbind and after an unacknowledged stop of
// the signal measurement.
constexpr int kByteGapMs = 1;
constexpr int kNodeListSettleMs = 1000;
constexpr int kBindPauseMs = 200;
constexpr int kUnbindPauseMs = 500;
constexpr int kStopFailPauseMs = 50;
// Pairing mode: the scan's pass gets its time to end before the boards are
// closed, and the pool is looked at in steps until they have gone.
constexpr int kScanStopMs = 1000;
constexpr int kPoolPollMs = 10;

// Fixed requests. The new-module probe is answered by a 13-byte frame with code 0x02, the
// old-module probe by a 44-byte node frame.
const unsigned char kProbeNew[] = {0x7E, 0x03, 0x00, 0x01, 0xCE};
const unsigned char kProbeOld[] = {0x7E, 0x04, 0x00, 0x00, 0x00, 0xCE};
const unsigned char kNodeListOld[] = {0x7E, 0x04, 0x00, 0x00, 0x01, 0xCE};
const unsigned char kSignalStart[] = {0x7E, 0x03, 0x00, 0x23, 0xCE};
const unsigned char kSignalStop[] = {0x7E, 0x03, 0x00, 0x24, 0xCE};

// One pass of the head cleaning; false when it stops.
bool CleanHead(unsigned char *buf, int *held)
{
    // Called only while at least 6 bytes are held, so bytes 0 to 5 can be read. Each true return
    // drops bytes from the front and the caller runs another pass; false keeps the buffer as it
    // is, except in the partial 21-byte case below.
    const int n = *held;
    // Moves the tail to the front; count of the n bytes held at entry are dropped.
    auto drop = [&](int count) {
        std::memmove(buf, buf + count, static_cast<size_t>(n - count));
        *held = n - count;
    };
    // Bytes that are not a frame start are dropped one at a time until a start byte leads.
    if (buf[0] != kHead) {
        drop(1);
        return true;
    }
    // A length over 35 other than 44 cannot be a reply the cleaning keeps, and once more bytes
    // than the frame's length are held, its last byte must be the end byte. Either failure drops
    // only the start byte, so a frame starting later is still found.
    const int total = buf[1] + 2;
    const bool tooLong = total > kMaxNewFrame && total != kOldFrame;
    if (tooLong || (n > total && buf[total - 1] != kEnd)) {
        drop(1);
        return true;
    }
    // Six-byte frames matched here, and by the 0x00 test below, are removed whole from the front.
    if (buf[4] == 0x52 && buf[5] == kEnd) {
        drop(6);
        return true;
    }
    // A 21-byte frame with FB FF in bytes 3 and 4 is dropped once all of it has arrived; while
    // only part of it is held, the whole buffer is emptied and the pass ends.
    if (buf[1] == 0x13 && buf[3] == 0xFB && buf[4] == 0xFF) {
        if (n < 21) {
            *held = 0;
            return false;
        }
        if (buf[20] == kEnd) {
            drop(21);
            return true;
        }
    }
    if (buf[3] == 0x00 && buf[5] == kEnd) {
        drop(6);
        return true;
    }
    // Anything else at the front, including a frame still arriving, is kept for the caller.
    return false;
}

// The hex text of some bytes; empty for none.
const char *Dump(const unsigned char *bytes, int count)
{
    // A null result becomes an empty text for the log.
    const char *text = HexDump(bytes, count);
    return text ? text : "";
}

bool IsReply(const unsigned char *r, int len, int want, unsigned char code)
{
    // A reply of exactly want bytes, with the start byte first, the code at byte 3 and the end
    // byte last; a longer or shorter receive fails.
    return len == want && r[0] == kHead && r[3] == code && r[want - 1] == kEnd;
}

void CopyName(char *dst, const unsigned char *src)
{
    // Copies exactly DONGLE_NAME_LEN bytes, turning each 0xFF into a terminator, and ends dst at
    // index DONGLE_NAME_LEN, so dst needs DONGLE_NAME_LEN + 1 bytes.
    for (int i = 0; i < DONGLE_NAME_LEN; ++i)
        dst[i] = src[i] == 0xFF ? '\0' : static_cast<char>(src[i]);
    dst[DONGLE_NAME_LEN] = '\0';
}

} // namespace

PZNWireless::PZNWireless() = default;

PZNWireless::~PZNWireless()
{
    // The signal thread uses this object: it ends before the port goes.
    g_com_nDongleSignalStop.store(1);
    // Up to 300 waits of 10 ms, 3 s in all, while m_nSignalThreadId is nonzero.
    for (int i = 0; i < 300 && m_nSignalThreadId.load() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    m_hCom.reset();
}

int PZNWireless::OpenCom(int comNo)
{
    // Held across the close and the reopen, so no exchange runs on a half-opened port; any port
    // already open is released first, and a failed open leaves none.
    std::lock_guard<std::recursive_mutex> g(m_exchangeLock);
    CloseCom();
    char path[COM_PATH_LEN] = {};
    if (MakeComPath(comNo, path) != 0 || path[0] == '\0') {
        WriteDebugLog(LOG_PUB, "PZNWireless::OpenCom", LOG_LEVEL_NOTICE, "    OpenCom(COM%d) failed!!!", comNo);
        return 1;
    }
    int error = 0;
    auto port = tavimo::platform::serialPorts().open(path, &error);
    tavimo::platform::SerialLineSettings s;
    s.baudRate = 115200;
    s.dataBits = 8;
    s.stopBits = '1';
    s.parity = 'N';
    // 115200 baud, 8 data bits, 1 stop bit, no parity; a port that will not take these settings is
    // dropped and counts as a failed open.
    if (port && !port->configure(s))
        port.reset();
    if (!port) {
        WriteDebugLog(LOG_PUB, "PZNWireless::OpenCom", LOG_LEVEL_NOTICE, "    OpenCom(%s) failed!!!", path);
        return 1;
    }
    port->setModemLines(false, true);
    // Bytes pending from before the open are discarded, so the first reply read comes after this
    // point.
    port->purge();
    m_hCom = std::move(port);
    return 0;
}

void PZNWireless::CloseCom()
{
    std::lock_guard<std::recursive_mutex> g(m_exchangeLock);
    m_hCom.reset();
}

void PZNWireless::ForgetLocked()
{
    // Forgets the found dongle and empties both node counts; the caller holds m_stateLock.
    m_nIsRFSupported.store(0);
    m_nComNo.store(0);
    m_nTotalActNodes.store(0);
    m_nTotalUnactNodes.store(0);
}

void PZNWireless::SendAndRecv(int timeoutMs)
{
    static const char *const fn = "PZNWireless::SendAndRecv";
    std::lock_guard<std::recursive_mutex> g(m_exchangeLock);
    // With no port open, the dongle is forgotten and the receive length is set to 0, so every
    // reply check that follows fails.
    if (!m_hCom) {
        std::lock_guard<std::mutex> s(m_stateLock);
        ForgetLocked();
        m_nRecvLen = 0;
        return;
    }
    // A send length outside the buffer is taken as 0, and the wanted reply length is capped at the
    // receive buffer.
    if (m_nSendLen < 0 || m_nSendLen > DONGLE_SEND_BUF_LEN)
        m_nSendLen = 0;
    int expect = m_nRecvLen;
    if (expect > DONGLE_RECV_BUF_LEN)
        expect = DONGLE_RECV_BUF_LEN;
    WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "   Send(%d)(%s), Need recv(%d)", m_nSendLen,
                  Dump(m_aucSendBuf, m_nSendLen), expect);
    // Bytes go out one at a time with a 1 ms gap; a failed byte ends the exchange with no reply.
    for (int i = 0; i < m_nSendLen; ++i) {
        if (m_hCom->write(m_aucSendBuf + i, 1) != 1) {
            WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_NOTICE, "   Send error!!!!");
            m_nRecvLen = 0;
            return;
        }
        SleepMs(kByteGapMs);
    }
    // When no reply is wanted or no time is given, the exchange only sends, and m_nRecvLen keeps
    // the value the caller set.
    if (expect <= 0 || timeoutMs <= 0)
        return;
    int held = 0;
    const int64_t start = GetTickMs();
    do {
        const int waiting = m_hCom->bytesWaiting();
        if (waiting < 0) {
            WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_NOTICE, "   ClearCommError error!");
            m_nRecvLen = 0;
            return;
        }
        int got = 0;
        if (waiting > 0) {
            // Takes what is waiting, never more than the room left before expect.
            const int want = waiting < expect - held ? waiting : expect - held;
            got = m_hCom->read(m_aucRecvBuf + held, want, 0);
        } else {
            // Nothing yet: wait a step for the first bytes on the line. A
            // read that gives up early (a hung-up line) still takes its step,
            // so a dead line is not polled in a busy loop.
            const int left = timeoutMs - GetElapsedMs(start);
            // The step is the time left, at least 1 ms and at most kReadStepMs: with 1000 ms
            // allowed and 980 gone, the read waits 20 ms; with no time left it waits 1 ms.
            const int step = left < kReadStepMs ? (left > 1 ? left : 1) : kReadStepMs;
            const int64_t before = GetTickMs();
            got = m_hCom->read(m_aucRecvBuf + held, expect - held, step);
            const int64_t seen = GetTickMs() - before;
            if (got == 0 && seen < step)
                SleepMs(step - seen);
        }
        if (got < 0) {
            WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_NOTICE, "   ClearCommError error!");
            m_nRecvLen = 0;
            return;
        }
        if (got > 0) {
            WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "   Read (%d) bytes", got);
            held += got;
            // The front is cleaned after each read, which can shrink held again, so the loop keeps
            // reading until expect bytes of kept data are held or the time is up.
            while (held >= 6 && CleanHead(m_aucRecvBuf, &held)) {
            }
        }
    } while (held < expect && GetElapsedMs(start) < timeoutMs);
    // m_nRecvLen ends as the number of bytes actually held, which the reply checks compare with
    // their exact length.
    m_nRecvLen = held;
    WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "   Recv(%d)(%s)", held, Dump(m_aucRecvBuf, held));
}

void PZNWireless::Exchange(const unsigned char *request, int length, int expect, int timeoutMs)
{
    std::lock_guard<std::recursive_mutex> g(m_exchangeLock);
    // Fills the shared send buffer and sets the wanted reply length; the reply is left in
    // m_aucRecvBuf and m_nRecvLen, and each caller here holds the lock itself so the reply stays
    // until it is read.
    std::memcpy(m_aucSendBuf, request, static_cast<size_t>(length));
    m_nSendLen = length;
    m_nRecvLen = expect;
    SendAndRecv(timeoutMs);
}

void PZNWireless::AddActNode(const NODEINFO &node)
{
    // A node whose 8-byte IEEE address is already listed is not added again, and once the table
    // holds DONGLE_ACT_NODE_NUM nodes, further nodes are dropped. The count is stored only after
    // the copy.
    const int n = m_nTotalActNodes.load();
    for (int i = 0; i < n; ++i) {
        if (std::memcmp(m_astActNode[i].aucIEEE, node.aucIEEE, 8) == 0) {
            WriteDebugLog(LOG_PUB, "PZNWireless::AddActNode", LOG_LEVEL_DETAIL, "  AddActNode, Dup IEEE(%d)", i);
            return;
        }
    }
    if (n >= DONGLE_ACT_NODE_NUM)
        return;
    m_astActNode[n] = node;
    m_nTotalActNodes.store(n + 1);
}

void PZNWireless::AddUnactNode(const NODEINFO &node)
{
    const int n = m_nTotalUnactNodes.load();
    for (int i = 0; i < n; ++i) {
        if (std::memcmp(m_astUnactNode[i].aucIEEE, node.aucIEEE, 8) == 0) {
            WriteDebugLog(LOG_PUB, "PZNWireless::AddUnactNode", LOG_LEVEL_DETAIL, "  AddUnactNode, Dup IEEE(%d)", i);
            return;
        }
    }
    if (n >= DONGLE_UNACT_NODE_NUM)
        return;
    m_astUnactNode[n] = node;
    // Unbound nodes are kept with node id 0, whatever id the frame carried.
    m_astUnactNode[n].nNodeId = 0;
    m_nTotalUnactNodes.store(n + 1);
}

void PZNWireless::ProcessRetMsg()
{
    static const char *const fn = "PZNWireless::ProcessRetMsg";
    const unsigned char *b = m_aucRecvBuf;
    // A caller-set length above the buffer is cut to the buffer's size. Frames are looked for only
    // while at least 20 bytes remain, so a shorter tail is ignored.
    const int len = m_nRecvLen < DONGLE_RECV_BUF_LEN ? m_nRecvLen : DONGLE_RECV_BUF_LEN;
    std::lock_guard<std::mutex> s(m_stateLock);
    int pos = 0;
    while (len - pos >= 20) {
        const unsigned char *f = b + pos;
        // A bad start byte, or a frame whose end byte is wrong or lies beyond the data, moves on
        // by one byte to resync.
        if (f[0] != kHead) {
            WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "  Invalid Header(%d)(%02X)", pos, f[0]);
            ++pos;
            continue;
        }
        const int total = f[1] + 2;
        if (pos + total > len || f[total - 1] != kEnd) {
            WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "  Invalid Ender(%d)(%02X)", pos,
                          pos + total > len ? 0 : f[total - 1]);
            ++pos;
            continue;
        }
        // New-module node frame, 32 bytes: IEEE address at 5..12, node id at 13, name from 14,
        // type at 30; a nonzero id lists it as bound.
        if (f[3] == 0x06 && f[1] == kNewFrameLen) {
            NODEINFO node{};
            std::memcpy(node.aucIEEE, f + 5, 8);
            node.nNodeId = f[13];
            CopyName(node.szNodeName, f + 14);
            node.ucNodeType = f[30];
            if (node.nNodeId != 0)
                AddActNode(node);
            else
                AddUnactNode(node);
        } else if (f[3] == 0x06 && f[1] == kOldFrameLen) {
            // Old-module node frame, 44 bytes: id at 2, IEEE address at 4..11, type at 20, name
            // from 24. It counts as bound only when bytes 12..19 equal this dongle's address and
            // byte 21 is 1.
            NODEINFO node{};
            node.nNodeId = f[2];
            std::memcpy(node.aucIEEE, f + 4, 8);
            node.ucNodeType = f[20];
            CopyName(node.szNodeName, f + 24);
            if (std::memcmp(f + 12, m_aucDongleIEEE, 8) == 0 && f[21] == 1)
                AddActNode(node);
            else
                AddUnactNode(node);
        }
        // Any other whole frame is stepped over by its length.
        pos += total;
    }
}

int PZNWireless::RefreshAllNodes(int type)
{
    static const char *const fn = "PZNWireless::RefreshAllNodes";
    std::lock_guard<std::recursive_mutex> g(m_exchangeLock);
    WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "Beging RefreshAllNodes(%d), m_nProtocol=%d", type,
                  m_nProtocol.load());
    int timeoutMs;
    {
        std::lock_guard<std::mutex> s(m_stateLock);
        // Type 0 empties both tables and allows 8 s; type 1 empties only the bound table and
        // allows 3 s; type 2 empties only the unbound table and allows 8 s; any other type returns
        // 0 with no request. A table not emptied keeps its nodes, and new ones are merged in
        // without duplicates.
        if (type == 0) {
            m_nTotalActNodes.store(0);
            m_nTotalUnactNodes.store(0);
            timeoutMs = kNodeListAllMs;
        } else if (type == 1) {
            m_nTotalActNodes.store(0);
            timeoutMs = kNodeListBoundMs;
        } else if (type == 2) {
            m_nTotalUnactNodes.store(0);
            timeoutMs = kNodeListAllMs;
        } else {
            return 0;
        }
    }
    // Only a full list waits 1 s first.
    if (type == 0)
        SleepMs(kNodeListSettleMs);
    // The new protocol carries the type in byte 4; the old one sends the same request for every
    // type and always waits 3 s.
    if (m_nProtocol.load() == 1) {
        const unsigned char req[] = {0x7E, 0x04, 0x00, 0x03, static_cast<unsigned char>(type), 0xCE};
        Exchange(req, sizeof req, kNodeListReplyNew, timeoutMs);
    } else {
        Exchange(kNodeListOld, sizeof kNodeListOld, kNodeListReplyOld, kNodeListBoundMs);
    }
    // Parses whatever arrived, even a short or timed-out receive; the result is always 0.
    ProcessRetMsg();
    WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "  m_nTotalActNodes=%d, m_nTotalUnactNodes=%d",
                  m_nTotalActNodes.load(), m_nTotalUnactNodes.load());
    return 0;
}

int PZNWireless::GetActNode(int index, NODEINFO *out)
{
    std::lock_guard<std::mutex> s(m_stateLock);
    // Copies the node out under m_stateLock; 0 for a null out or an index outside the current
    // count.
    if (!out || index < 0 || index >= m_nTotalActNodes.load())
        return 0;
    *out = m_astActNode[index];
    return 1;
}

int PZNWireless::GetUnactNode(int index, NODEINFO *out)
{
    std::lock_guard<std::mutex> s(m_stateLock);
    if (!out || index < 0 || index >= m_nTotalUnactNodes.load())
        return 0;
    *out = m_astUnactNode[index];
    return 1;
}

int PZNWireless::CheckIfSupportRF(int comNo)
{
    static const char *const fn = "PZNWireless::CheckIfSupportRF";
    WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "Beging CheckIfSupportRF(%d)", comNo);
    // Port number 0 is never probed.
    if (comNo == 0)
        return 0;
    std::unique_lock<std::recursive_mutex> g(m_exchangeLock);
    const int known = m_nComNo.load();
    // With a dongle already known on another port, this port is refused while that port's board is
    // in the pool or a fresh probe still finds the dongle there; the recursive lock lets that
    // probe run inside this one.
    if (m_nIsRFSupported.load() == 1 && known != comNo) {
        // A COM port n is connection n + 1.
        if (g_cPool.GetSeq(known + 1) >= 0 || CheckIfSupportRF(known) == 1)
            return 0;
    }
    // During pairing the open port is not probed again; the known answer is returned.
    if (m_bPairing && m_hCom && known == comNo) {
        // The pairing dialog holds the port and talks to the dongle.
        return m_nIsRFSupported.load();
    }
    const bool wasKnown = known == comNo;
    // Cleared before probing, so a failed probe leaves the dongle forgotten. The exchange lock is
    // released before the menu refresh, which a failed open triggers only for a dongle last known
    // on this port.
    m_nIsRFSupported.store(0);
    if (OpenCom(comNo) != 0) {
        g.unlock();
        if (wasKnown)
            g_cPubComClass.EmitRefreshMenu();
        return 0;
    }
    // The new module is tried first: a 13-byte reply with code 0x02 and L = 11, whose bytes 4..11
    // become the dongle's address.
    Exchange(kProbeNew, sizeof kProbeNew, 13, kProbeMs);
    const unsigned char *r = m_aucRecvBuf;
    bool found = false;
    if (IsReply(r, m_nRecvLen, 13, 0x02) && r[1] == 0x0B) {
        WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "  Found New RF-Module!!");
        std::lock_guard<std::mutex> s(m_stateLock);
        std::memcpy(m_aucDongleIEEE, r + 4, 8);
        m_nProtocol.store(1);
        found = true;
    } else {
        // Then the old module, whose probe is answered by a 44-byte node frame; r still points at
        // the receive buffer this exchange refills.
        Exchange(kProbeOld, sizeof kProbeOld, kOldFrame, kProbeMs);
        if (IsReply(r, m_nRecvLen, kOldFrame, 0x06) && r[1] == kOldFrameLen) {
            WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "  Found Old RF-Module!!");
            std::lock_guard<std::mutex> s(m_stateLock);
            std::memcpy(m_aucDongleIEEE, r + 4, 8);
            m_nProtocol.store(0);
            found = true;
        }
    }
    if (found) {
        {
            std::lock_guard<std::mutex> s(m_stateLock);
            m_nComNo.store(comNo);
            m_nIsRFSupported.store(1);
        }
        // A found dongle's bound nodes are read while the port is still open.
        RefreshAllNodes(1);
    }
    // The port is closed after every probe, found or not.
    CloseCom();
    g.unlock();
    if (found || wasKnown)
        g_cPubComClass.EmitRefreshMenu();
    return found ? 1 : 0;
}

int PZNWireless::IfDongleExist(int *comNo, int *nodeId)
{
    std::lock_guard<std::mutex> s(m_stateLock);
    const bool known = m_nIsRFSupported.load() == 1;
    if (comNo)
        *comNo = known ? m_nComNo.load() : 0;
    if (nodeId)
        *nodeId = known && m_nTotalActNodes.load() > 0 ? m_astActNode[0].nNodeId : -1;
    return known ? 1 : 0;
}

void PZNWireless::ClearDongle()
{
    {
        std::lock_guard<std::mutex> s(m_stateLock);
        // Nothing is emitted when no dongle is known; the menu refresh runs outside the lock.
        if (m_nIsRFSupported.load() != 1)
            return;
        ForgetLocked();
    }
    WriteDebugLog(LOG_PUB, "PZNWireless::ClearDongle", LOG_LEVEL_DETAIL, "dongle cleared");
    g_cPubComClass.EmitRefreshMenu();
}

int PZNWireless::StartSet()
{
    static const char *const fn = "PZNWireless::StartSet";
    WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "Beging StartSet, m_nIsRFSupported=%d, COM%d", m_nIsRFSupported.load(),
                  m_nComNo.load());
    if (m_nIsRFSupported.load() != 1)
        return 0;
    // The board count is saved only on the first StartSet since the last QuitSet, so a second
    // StartSet does not save the 0 set below.
    if (!m_bSavedConnectNum) {
        m_nSavedConnectNum = g_nTotalConnectNum;
        m_bSavedConnectNum = true;
    }
    // A count of 0 lets the scan keep no board, and the 1 s pause lets a running pass end first.
    g_nTotalConnectNum = 0;
    SleepMs(kScanStopMs);
    WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "In StartSet, Scan stop!");
    // Readers ending here may re-check the dongle: the exchange lock is not
    // held while they do.
    g_cPool.CloseAllConnect();
    const int64_t start = GetTickMs();
    for (;;) {
        int total;
        {
            std::lock_guard<PoolMutex> p(g_cPool.Lock());
            total = g_cPool.m_nTotalNum;
        }
        if (total == 0)
            break;
        // The pool is polled every 10 ms; after 10 s the wait gives up with boards still
        // connected, and pairing goes on anyway.
        if (GetElapsedMs(start) >= kPoolEmptyLimitMs) {
            WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_NOTICE, "In StartSet, %d board(s) still connected!", total);
            break;
        }
        SleepMs(kPoolPollMs);
    }
    WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "In StartSet, disconnected all!");
    // Taken only now, after the readers are gone.
    std::lock_guard<std::recursive_mutex> g(m_exchangeLock);
    const int comNo = m_nComNo.load();
    if (OpenCom(comNo) != 0)
        return 1;
    // Pairing mode is set only once the port is open; a failed open returns 1 and leaves the
    // scan's count at 0 until QuitSet.
    m_bPairing = true;
    WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "In StartSet, COM%d Opened OK!", comNo);
    return RefreshAllNodes(0);
}

void PZNWireless::QuitSet()
{
    {
        std::lock_guard<std::recursive_mutex> g(m_exchangeLock);
        CloseCom();
        // Closing the port and clearing pairing under one lock keeps CheckIfSupportRF from seeing
        // pairing without a port.
        m_bPairing = false;
    }
    PubInit();
    // Only a count that StartSet saved goes back: a quit without a start
    // must not leave the scan allowed no board at all.
    if (m_bSavedConnectNum) {
        g_nTotalConnectNum = m_nSavedConnectNum;
        m_bSavedConnectNum = false;
    }
    WriteDebugLog(LOG_PUB, "PZNWireless::QuitSet", LOG_LEVEL_DETAIL, "QuitSet!!!!!!");
}

int PZNWireless::BindNode(int table, int index, const char *name)
{
    static const char *const fn = "PZNWireless::BindNode";
    WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "Bind(%d, %d, %s).....", table, index, name ? name : "");
    NODEINFO node{};
    // Table 0 is the bound list and table 1 the unbound one. The node is copied out, so the tables
    // may change while the bind runs.
    if (table == 0) {
        if (GetActNode(index, &node) != 1)
            return 0;
    } else if (table == 1) {
        if (GetUnactNode(index, &node) != 1)
            return 0;
    } else {
        return 0;
    }
    // 30-byte request: L = 0x1C (28, so 30 bytes with start and end), code 0x05 in byte 3, the
    // IEEE address at 4..11, the new name from byte 12 (up to DONGLE_NAME_LEN characters, zeros
    // after), and the node type at 28.
    unsigned char req[30] = {0x7E, 0x1C, 0x00, 0x05};
    std::memcpy(req + 4, node.aucIEEE, 8);
    if (name) {
        for (int i = 0; i < DONGLE_NAME_LEN && name[i] != '\0'; ++i)
            req[12 + i] = static_cast<unsigned char>(name[i]);
    }
    req[28] = node.ucNodeType;
    req[29] = kEnd;
    std::lock_guard<std::recursive_mutex> g(m_exchangeLock);
    Exchange(req, sizeof req, 14, kBindMs);
    // Success needs a 14-byte reply with code 0x08 and a nonzero byte 12; only then come the 200
    // ms pause and the 1.
    if (!IsReply(m_aucRecvBuf, m_nRecvLen, 14, 0x08) || m_aucRecvBuf[12] == 0)
        return 0;
    SleepMs(kBindPauseMs);
    return 1;
}

int PZNWireless::UnbindNode(int index)
{
    static const char *const fn = "PZNWireless::UnbindNode";
    WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "UnbindNode(%d).....", index);
    NODEINFO node{};
    if (GetActNode(index, &node) != 1)
        return 0;
    // 14-byte request with code 0x07: the IEEE address at 4..11 and the low byte of the node id at
    // 12.
    unsigned char req[14] = {0x7E, 0x0C, 0x00, 0x07};
    std::memcpy(req + 4, node.aucIEEE, 8);
    req[12] = static_cast<unsigned char>(node.nNodeId & 0xFF);
    req[13] = kEnd;
    std::lock_guard<std::recursive_mutex> g(m_exchangeLock);
    Exchange(req, sizeof req, 14, kBindMs);
    // Success is a 14-byte reply with code 0x0A and a nonzero byte 12, followed by a 500 ms pause.
    if (!IsReply(m_aucRecvBuf, m_nRecvLen, 14, 0x0A) || m_aucRecvBuf[12] == 0)
        return 0;
    SleepMs(kUnbindPauseMs);
    return 1;
}

unsigned DongleSignalDetech_ThreadFn(void *arg)
{
    // Thread entry; the argument is the PZNWireless that started the thread.
    return static_cast<PZNWireless *>(arg)->SignalThread();
}

unsigned PZNWireless::SignalThread()
{
    static const char *const fn = "DongleSignalDetech_ThreadFn";
    while (g_com_nDongleSignalStop.load() != 1) {
        // The lock is taken for each pass and released between passes, so DongleSignalDetech_Stop
        // and other exchanges can get in.
        std::lock_guard<std::recursive_mutex> g(m_exchangeLock);
        // Nothing is sent, so each pass only listens, for up to 1 s, for a 22-byte frame.
        m_nSendLen = 0; // listen only
        m_nRecvLen = 22;
        SendAndRecv(kSignalMs);
        const unsigned char *r = m_aucRecvBuf;
        // A 22-byte value frame has code 0xFC and L = 0x14; all values are cleared first, then
        // filled only when byte 4 is above 10.
        if (IsReply(r, m_nRecvLen, 22, 0xFC) && r[1] == 0x14) {
            WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_TRACE, "get dongle signal detech value");
            for (auto &v : g_acDongleSignalValue)
                v.store(0, std::memory_order_relaxed);
            if (r[4] > 10) {
                // Slot 0 is byte 4 less 10, and slots 1..16 are 255 minus bytes 5..20: byte 4 = 40
                // gives 30, and byte 5 = 200 gives 55.
                g_acDongleSignalValue[0].store(static_cast<unsigned char>(r[4] - 10), std::memory_order_relaxed);
                for (int i = 0; i < 16; ++i)
                    g_acDongleSignalValue[1 + i].store(static_cast<unsigned char>(255 - r[5 + i]),
                                                       std::memory_order_relaxed);
                WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_TRACE, "get dongle signal value");
            } else {
                WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "drop invalid data");
            }
        } else if (IsReply(r, m_nRecvLen, 5, 0xF4) && r[1] == 0x03) {
            // The stop acknowledgement, a 5-byte frame with code 0xF4, ends the thread even when
            // the stop flag is not set.
            WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "received stop data");
            break;
        }
    }
    if (g_com_nDongleSignalStop.load() == 1)
        WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "get stopped status");
    WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "thread end");
    return 0;
}

int PZNWireless::DongleSignalDetech_Start()
{
    static const char *const fn = "PZNWireless::DongleSignalDetech_Start";
    if (m_nIsRFSupported.load() != 1) {
        WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_NOTICE, "Dongle not exist, return [%d]", 1);
        return 1;
    }
    // Cleared before the start request, so a thread still running keeps listening.
    g_com_nDongleSignalStop.store(0);
    {
        std::lock_guard<std::recursive_mutex> g(m_exchangeLock);
        // Sent with no reply awaited; the signal thread reads the value frames. No request is left
        // in the send buffer.
        Exchange(kSignalStart, sizeof kSignalStart, 0, 0);
        m_nSendLen = 0;
    }
    if (m_nSignalThreadId.load() != 0) {
        // The thread of the last start still listens; it goes on.
        WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "start success");
        return 0;
    }
    // A failure returns 1 with the start request already sent.
    if (VOS_CreateThread(&m_nSignalThreadId, DongleSignalDetech_ThreadFn, this) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "dongle signal detech thread create failed.");
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "dongle signal detech thread create OK.");
    WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "start success");
    return 0;
}

int PZNWireless::DongleSignalDetech_Stop()
{
    static const char *const fn = "PZNWireless::DongleSignalDetech_Stop";
    if (m_nIsRFSupported.load() != 1) {
        WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_NOTICE, "Dongle not exist, return [%d]", 1);
        return 1;
    }
    // Set before the stop request, so the signal thread stops after its current pass even when no
    // acknowledgement comes here.
    g_com_nDongleSignalStop.store(1);
    bool ok;
    {
        // Waits for the signal thread to leave its exchange.
        std::lock_guard<std::recursive_mutex> g(m_exchangeLock);
        Exchange(kSignalStop, sizeof kSignalStop, 5, kStopAckMs);
        // Success needs the 5-byte acknowledgement, code 0xF4, within 100 ms; otherwise 1 is
        // returned after a 50 ms pause, with the stop flag left set.
        ok = IsReply(m_aucRecvBuf, m_nRecvLen, 5, 0xF4) && m_aucRecvBuf[1] == 0x03;
    }
    if (ok) {
        WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "stop dongle signal detech success");
        return 0;
    }
    WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_NOTICE, "stop dongle signal detech failed");
    SleepMs(kStopFailPauseMs);
    return 1;
}
