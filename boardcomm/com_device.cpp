/*
 * Implements one serial port in two modes that share a single 3000-byte buffer. In plain mode the
 * buffer is linear: the bytes from m_nStartPos to m_nEndPos are unread. On the caller's thread,
 * Append adds port bytes at the end, Take and DropFront consume from the front, and Compact slides
 * what is left back to offset 0. In QX mode the same array is a ring: the read thread writes
 * m_nEndPos and adds to m_nPending, and ReadQXCom moves m_nStartPos and subtracts through
 * RingDrop. Open and CloseCom reset both sets of positions, and CloseCom joins the thread before
 * it releases the port.
 */
#include "boardcomm/com_device.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "boardcomm/comm_helpers.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"
#include "platform/serial_port.h"

namespace {

constexpr unsigned char kFrameStart = 0x7E;
constexpr unsigned char kFrameEnd = 0xCE;
// GetOnePack1's frames are at most 19 bytes (7E, length, payload, CE).
constexpr int kMaxFrame = 20;
// GetOnePack1 pulls at most this many waiting bytes in one call.
constexpr int kPackReadMax = 1500;
// If more unread bytes than this remain behind a frame, GetOnePack skips ahead.
constexpr int kCatchUpBacklog = 50;
// The read thread's chunk size: each port read asks for at most this many bytes, and fewer when
// the ring has less room.
constexpr int kQXReadMax = 120;
// ReadQXCom's total wait for a complete packet, counted from the start of the call.
constexpr int kQXWaitMs = 20;
// The QX read thread's wait for bytes: short enough that a close is prompt.
constexpr int kQXPollMs = 20;

// Caps how many bytes one log line dumps.
int LogLen(int n)
{
    return n > 30 ? 30 : n;
}

} // namespace

COMDevice::COMDevice() = default;

COMDevice::~COMDevice()
{
    CloseCom();
}

bool COMDevice::ParityCheck() const
{
    return m_port && m_port->settings().parityCheck;
}

// Both open calls use this. Any open port and its read thread are closed first, so reopening is
// allowed. A parity other than 'E' or 'O' becomes 'N'. A port that opens but refuses the settings
// is dropped, with EINVAL as the open error. On success the buffer and all positions are zeroed,
// so no bytes from an earlier port survive.
int COMDevice::Open(const char *fn, bool qx, const char *path, int baudRate, char parity, bool parityCheck)
{
    if (!path)
        return -1;
    CloseCom();
    int error = 0;
    m_nOpenError = 0;
    auto port = tavimo::platform::serialPorts().open(path, &error);
    tavimo::platform::SerialLineSettings s;
    s.baudRate = baudRate;
    s.dataBits = 8;
    s.stopBits = '1';
    s.parity = parity == 'E' || parity == 'O' ? parity : 'N';
    s.parityCheck = parityCheck;
    if (port && !port->configure(s)) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "port (%s) refused %d baud.", path, baudRate);
        error = EINVAL;
        port.reset();
    }
    if (!port) {
        m_nOpenError = error;
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, qx ? "create read file (%s) failed." : "open (%s) failed.", path);
        return -1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, qx ? "create read file (%s) OK." : "open (%s) OK.", path);
    m_port = std::move(port);
    m_nBaudRate = baudRate;
    m_nDataBits = 8;
    m_cStopBits = '1';
    m_cParity = s.parity;
    std::memset(m_acBuf, 0, sizeof m_acBuf);
    m_nStartPos = 0;
    m_nEndPos.store(0);
    m_nPending.store(0);
    return 1;
}

// The dataBits and stopBits arguments are ignored, because Open always sets 8 and '1'.
int COMDevice::OpenCom(const char *path, int baudRate, int, char, char parity)
{
    return Open("COMDevice::OpenCom", false, path, baudRate, parity, false);
}

int COMDevice::OpenQXCom(const char *path, int baudRate, int, char, char parity)
{
    // Open resets the positions before the flag is set and the thread starts, so the thread begins
    // on an empty ring.
    if (Open("COMDevice::OpenQXCom", true, path, baudRate, parity, parity != 'N') != 1)
        return -1;
    m_nQXReadFlag.store(1);
    m_thread = std::thread(&COMDevice::ReadQXThread, this);
    WriteDebugLog(LOG_COM, "COMDevice::OpenQXCom", LOG_LEVEL_DETAIL, "create readthread success.");
    return 1;
}

int COMDevice::CloseCom()
{
    // The read thread writes into this object: it has returned before the
    // port goes and before the object can.
    m_nQXReadFlag.store(0);
    if (m_thread.joinable())
        m_thread.join();
    m_port.reset();
    // While no port is open, the settings getters report these defaults.
    m_nBaudRate = 57600;
    m_nDataBits = 8;
    m_cStopBits = '1';
    m_cParity = 'N';
    m_nStartPos = 0;
    m_nEndPos.store(0);
    m_nPending.store(0);
    return 1;
}

// Sends one byte per port write. On the first failed write it returns 0, and the earlier bytes
// have already gone out. With pause, sending n bytes takes at least n ms.
int COMDevice::Write(const unsigned char *bytes, int count, bool pause)
{
    if (!bytes || count <= 0 || !m_port)
        return 0;
    for (int i = 0; i < count; ++i) {
        if (m_port->write(bytes + i, 1) != 1)
            return 0;
        if (pause)
            SleepMs(1);
    }
    return 1;
}

int COMDevice::WriteCom(const unsigned char *bytes, int count)
{
    return Write(bytes, count, true);
}

int COMDevice::WriteQXCom(const unsigned char *bytes, int count)
{
    return Write(bytes, count, false);
}

void COMDevice::Compact()
{
    // Used in linear mode. Moves the unread bytes to offset 0 so that Append has the whole tail.
    // Example: start 900, end 1000 becomes start 0, end 100.
    const int n = Buffered();
    if (m_nStartPos > 0 && n > 0)
        std::memmove(m_acBuf, m_acBuf + m_nStartPos, static_cast<size_t>(n));
    m_nStartPos = 0;
    m_nEndPos.store(n > 0 ? n : 0);
}

int COMDevice::Append(int want, int waitMs)
{
    if (!m_port || want <= 0)
        return 0;
    // Compacts only when the tail is too short for the request and there are already-taken bytes
    // to reclaim.
    if (COM_BUF_LEN - m_nEndPos.load() < want && m_nStartPos > 0)
        Compact();
    const int room = COM_BUF_LEN - m_nEndPos.load();
    const int n = want < room ? want : room;
    if (n <= 0)
        return 0; // full of unread bytes: the port keeps the rest
    const int64_t before = GetTickMs();
    // The wait here is the port's own read timeout.
    const int got = m_port->read(m_acBuf + m_nEndPos.load(), n, waitMs);
    if (got > 0) {
        m_nEndPos.store(m_nEndPos.load() + got);
        return got;
    }
    const int64_t seen = GetTickMs() - before;
    if (waitMs > 0 && seen < waitMs)
        SleepMs(waitMs - seen);
    // A negative read result is reported as 0, the same as an empty read.
    return 0;
}

void COMDevice::DropFront(int count)
{
    // Clamped so the front never passes the end. An emptied buffer restarts at offset 0, which
    // avoids the need to compact.
    m_nStartPos += std::min(count, Buffered());
    if (m_nStartPos == m_nEndPos.load()) {
        m_nStartPos = 0;
        m_nEndPos.store(0);
    }
}

void COMDevice::Take(unsigned char *out, int count)
{
    // No bounds check here: every caller has already seen Buffered() >= count.
    std::memcpy(out, m_acBuf + m_nStartPos, static_cast<size_t>(count));
    m_nStartPos += count;
}

// The 50 ms budget is counted from the call, not per byte. Each pass asks Append for the bytes
// still missing, using whatever budget is left. Once the budget is spent, a pass that gets nothing
// ends the loop. On -1 the bytes already read stay buffered, so a later call can complete them.
int COMDevice::ReadCom(unsigned char *buffer, int length)
{
    static const char *const fn = "COMDevice::ReadCom";
    if (!buffer || length <= 0 || !m_port)
        return -1;
    const int64_t start = GetTickMs();
    while (Buffered() < length) {
        const int before = m_nEndPos.load();
        const int waitMs = COM_READ_INTERVAL_MS - GetElapsedMs(start);
        const int got = Append(length - Buffered(), waitMs > 0 ? waitMs : 0);
        if (got > 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "In ReadCom, bytes from COM(%d)(%s)", got,
                          HexDump(m_acBuf + before, LogLen(got)));
            // A stray acknowledgement ahead of a 15-byte reply is not part of it.
            const unsigned char *b = m_acBuf + m_nStartPos;
            // Example: a buffer holding 7E 04 xx xx 52 CE followed by 15 reply bytes leaves
            // exactly those 15 for Take. The test looks only at the front, and only after a read
            // that brought bytes.
            if (length == 15 && Buffered() >= 6 && b[0] == 0x7E && b[1] == 0x04 && b[4] == 0x52 && b[5] == 0xCE)
                DropFront(6);
        } else if (waitMs <= 0) {
            break;
        }
    }
    if (Buffered() < length)
        return -1;
    Take(buffer, length);
    // Compacts once more than 800 bytes have been taken, which keeps the tail free without a move
    // on every read.
    if (m_nStartPos > COM_COMPACT_POS)
        Compact();
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "In ReadCom, return bytes=%d(%02X), m_nStartPos = %d, m_nEndPos = %d",
                  length, buffer[0], m_nStartPos, m_nEndPos.load());
    return length;
}

// Works like ReadCom, but with the caller's timeout, split into waits of at most 50 ms. The
// do-while makes one attempt even when timeoutMs is zero or negative. A length above the buffer
// size is refused because it could never be met.
int COMDevice::GetIRData(unsigned char *buffer, int length, int timeoutMs)
{
    static const char *const fn = "COMDevice::GetIRData";
    if (!buffer || length <= 0 || length > COM_BUF_LEN || !m_port)
        return -1;
    const int64_t start = GetTickMs();
    do {
        if (Buffered() < length) {
            const int before = m_nEndPos.load();
            int waitMs = timeoutMs - GetElapsedMs(start);
            waitMs = waitMs < COM_READ_INTERVAL_MS ? waitMs : COM_READ_INTERVAL_MS;
            const int got = Append(length - Buffered(), waitMs > 0 ? waitMs : 0);
            if (got > 0) {
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "In GetIRData, (%d)bytes from IRCOM is (%s)", got,
                              HexDump(m_acBuf + before, LogLen(got)));
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "  m_nEndPos=%d, m_nStartPos=%d, need:%d", m_nEndPos.load(),
                              m_nStartPos, length);
            }
        }
        if (Buffered() >= length) {
            Take(buffer, length);
            if (m_nStartPos > COM_COMPACT_POS)
                Compact();
            return length;
        }
    } while (GetElapsedMs(start) < timeoutMs);
    return -1;
}

// Drops any noise before the next 0x7E, then drops any acknowledgement at the front. It repeats
// until the front is a frame start that is not an acknowledgement, or too few bytes remain. A
// front with fewer than six bytes is left alone until a later read brings the rest.
void COMDevice::Resync()
{
    for (;;) {
        while (Buffered() > 0 && m_acBuf[m_nStartPos] != kFrameStart)
            DropFront(1);
        // An acknowledgement is six bytes: all six must be here to be seen.
        const unsigned char *b = m_acBuf + m_nStartPos;
        // Example: 7E 04 01 00 52 CE matches on byte 4. A frame with byte 3 equal to zero and CE
        // at byte 5 is dropped the same way.
        if (Buffered() >= 6 && b[5] == kFrameEnd && (b[4] == 0x52 || b[3] == 0x00))
            DropFront(6);
        else
            return;
    }
}

// Each pass waits up to 10 ms for the missing bytes and resynchronises after any read that brought
// some. The timeout is widened to 64 bits before the multiply, so a large count of seconds does
// not overflow an int.
int COMDevice::GetData(unsigned char *buffer, int length, unsigned char startByte, int timeoutSeconds)
{
    static const char *const fn = "COMDevice::GetData";
    if (!buffer || length <= 0 || length > COM_BUF_LEN || !m_port)
        return -1;
    (void)startByte; // the resynchronisation knows its frames start with 0x7E
    const int64_t start = GetTickMs();
    const int64_t timeoutMs = static_cast<int64_t>(timeoutSeconds) * 1000;
    do {
        if (Buffered() < length) {
            const int before = m_nEndPos.load();
            const int got = Append(length - Buffered(), 10);
            if (got > 0) {
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "In GetData, bytes from COM(Len:%d)(%s)", got,
                              HexDump(m_acBuf + before, LogLen(got)));
                Resync();
            }
        }
        if (Buffered() >= length) {
            Take(buffer, length);
            if (m_nStartPos > COM_COMPACT_POS)
                Compact();
            return length;
        }
    } while (GetElapsedMs(start) < timeoutMs);
    return -1;
}

// Never waits: when fewer than 20 bytes are buffered it takes only what the port already holds.
// Each 0x7E is treated as a possible start, with total = length byte + 2, so 7E 05 a b c d CE is 7
// bytes with CE last. If the length gives 20 or more, or the last byte is wrong, only that 0x7E is
// discarded and the scan goes on. A real frame inside the rejected bytes is therefore still found.
int COMDevice::GetOnePack1(unsigned char *buffer, int *remaining)
{
    static const char *const fn = "COMDevice::GetOnePack1";
    if (!buffer || !m_port)
        return -1;
    if (Buffered() < kMaxFrame) {
        const int waiting = m_port->bytesWaiting();
        const int before = m_nEndPos.load();
        const int got = waiting > 0 ? Append(std::min(waiting, kPackReadMax), 0) : 0;
        if (got > 0)
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "In GetOnePack1, bytes from COM(%d)(%s)", got,
                          HexDump(m_acBuf + before, LogLen(got)));
    }
    for (;;) {
        while (Buffered() > 0 && m_acBuf[m_nStartPos] != kFrameStart)
            DropFront(1);
        if (Buffered() < 2)
            return -1; // nothing, or a frame start whose length has not come yet
        const int total = m_acBuf[m_nStartPos + 1] + 2;
        if (total >= kMaxFrame) {
            DropFront(1);
            continue;
        }
        if (Buffered() < total)
            return -1; // the frame stays for the next call
        if (m_acBuf[m_nStartPos + total - 1] != kFrameEnd) {
            DropFront(1);
            continue;
        }
        Take(buffer, total);
        if (remaining)
            *remaining = Buffered();
        return total;
    }
}

// If more than 50 bytes are still buffered after the first frame, that frame and the next are
// discarded and the third is returned with flag 3. The backlog is not checked again between those
// reads. If either extra read finds no complete frame, -1 is returned, the frames already taken
// are lost, and *speedFlag is left unchanged.
int COMDevice::GetOnePack(unsigned char *buffer, int *speedFlag)
{
    static const char *const fn = "COMDevice::GetOnePack";
    int remaining = 0;
    int len = GetOnePack1(buffer, &remaining);
    if (len < 0)
        return -1;
    int flag = 0;
    if (remaining > kCatchUpBacklog) {
        flag = 3;
        for (int i = 0; i < 2; ++i) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "In GetOnePack, lost one, m_nStartPos = %d, m_nEndPos = %d",
                          m_nStartPos, m_nEndPos.load());
            len = GetOnePack1(buffer, &remaining);
            if (len < 0)
                return -1;
        }
    }
    if (speedFlag)
        *speedFlag = flag;
    if (m_nStartPos > COM_COMPACT_POS)
        Compact();
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE,
                  "In GetOnePack, return bytes=%d, m_nStartPos = %d, m_nEndPos = %d, speedFlag=%d", len, m_nStartPos,
                  m_nEndPos.load(), flag);
    return len;
}

// Runs until CloseCom clears the flag, and each read waits at most 20 ms. Room is the ring size
// minus m_nPending, so unread bytes are never overwritten. A chunk that runs past the end of the
// array wraps to offset 0. Example: with end 2990 and 25 bytes, 10 bytes go to 2990..2999, 15 go
// to 0..14, and end becomes 15.
void COMDevice::ReadQXThread()
{
    static const char *const fn = "COMDevice::ReadQXThread";
    unsigned char chunk[kQXReadMax];
    while (m_nQXReadFlag.load()) {
        if (!m_port) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read handle is null, so quit");
            return;
        }
        // Never over bytes the owner has not taken: a full ring waits.
        const int room = COM_BUF_LEN - m_nPending.load();
        if (room <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        const int got = m_port->read(chunk, room < kQXReadMax ? room : kQXReadMax, kQXPollMs);
        if (got <= 0) {
            // After a read error it sleeps a full poll so it does not spin on a failing port; an
            // empty read has already waited.
            if (got < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(kQXPollMs));
            continue;
        }
        // Taking the indices modulo got keeps the log within the bytes just read.
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "get[%d], (%02x %02x %02x %02x %02x %02x)", got, chunk[0],
                      chunk[1 % got], chunk[2 % got], chunk[3 % got], chunk[4 % got], chunk[5 % got]);
        const int end = m_nEndPos.load(std::memory_order_relaxed);
        const int first = std::min(got, COM_BUF_LEN - end);
        std::memcpy(m_acBuf + end, chunk, static_cast<size_t>(first));
        if (got > first)
            std::memcpy(m_acBuf, chunk + first, static_cast<size_t>(got - first));
        // The bytes are copied before m_nEndPos and m_nPending are published. A reader that sees
        // the new count with acquire therefore also sees the bytes.
        m_nEndPos.store((end + got) % COM_BUF_LEN, std::memory_order_release);
        m_nPending.fetch_add(got, std::memory_order_acq_rel);
    }
}

// The consumer side of the ring. Advances the start with wrap and lowers m_nPending. Any amount
// taken below zero is put back, so the count does not stay negative.
void COMDevice::RingDrop(int count)
{
    m_nStartPos = (m_nStartPos + count) % COM_BUF_LEN;
    const int left = m_nPending.fetch_sub(count, std::memory_order_acq_rel) - count;
    if (left < 0)
        m_nPending.fetch_add(-left, std::memory_order_acq_rel);
}

// Scans only while at least five bytes are pending. A front byte that is neither the heartbeat's
// first byte nor 0xF1/0xF2 is dropped. A 5-byte heartbeat is taken on its first byte alone, and a
// 6-byte packet waits for its sixth byte. Polls every 1 ms until 20 ms after the call. If the
// caller's buffer is too small, returns -1 and leaves the packet in the ring.
int COMDevice::ReadQXCom(unsigned char *buffer, int length)
{
    static const char *const fn = "COMDevice::ReadQXCom";
    if (!buffer || length <= 0)
        return -1;
    if (!m_port) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read handle[%d] is invalid", 0);
        return -1;
    }
    // Only bytes already handed over may be looked at: the read thread is
    // writing the ones after them.
    const int seen = m_nPending.load(std::memory_order_acquire);
    unsigned char head[6] = {};
    for (int i = 0; i < 6 && i < seen; ++i)
        head[i] = RingAt(i);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "startpos [%d], endpost[%d], num[%d](%02x %02x %02x %02x %02x %02x)",
                  m_nStartPos, m_nEndPos.load(), seen, head[0], head[1], head[2], head[3], head[4], head[5]);
    const int64_t start = GetTickMs();
    for (;;) {
        while (m_nPending.load(std::memory_order_acquire) >= 5) {
            const unsigned char b = RingAt(0);
            int need;
            if (b == QX_HEARTBEAT[0]) {
                need = 5;
            } else if (b == 0xF1 || b == 0xF2) {
                need = 6;
            } else {
                RingDrop(1);
                continue;
            }
            const int pending = m_nPending.load(std::memory_order_acquire);
            if (need > pending) {
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "nReadLen[%d],reallen[%d]", need, pending);
                break;
            }
            // Only packets whose second byte is 0x81, 0x83 or 0x85 get this check. At each offset
            // from 2 to 5, the packet's tail is compared with the start of the heartbeat of the
            // same length. At offset 4, bytes 4 and 5 are compared with 57 61; at offset 5, byte 5
            // is compared with 57. A last byte of 0xF1 or 0xF2 also counts as a new start.
            if (need == 6 && (RingAt(1) == 0x81 || RingAt(1) == 0x83 || RingAt(1) == 0x85)) {
                // A heartbeat that starts inside the packet: the packet start was noise.
                bool falseStart = false;
                for (int at = 2; at <= 5 && !falseStart; ++at) {
                    bool match = true;
                    for (int i = 0; at + i <= 5; ++i)
                        match = match && RingAt(at + i) == QX_HEARTBEAT[i];
                    falseStart = match;
                }
                const unsigned char last = RingAt(5);
                falseStart = falseStart || last == 0xF1 || last == 0xF2;
                if (falseStart) {
                    RingDrop(1);
                    continue;
                }
            }
            if (length < need) {
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "buffer of %d bytes too short for a packet of %d", length,
                              need);
                return -1;
            }
            for (int i = 0; i < need; ++i)
                buffer[i] = RingAt(i);
            RingDrop(need);
            return need;
        }
        if (GetElapsedMs(start) >= kQXWaitMs)
            return -1;
        SleepMs(1);
    }
}
