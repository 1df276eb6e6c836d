// One serial port as the board protocols use it: open with speed and
// framing, byte-by-byte writes, and a 3000-byte receive buffer from which a
// caller takes a fixed number of bytes or one framed packet. Plain mode: the
// owner's thread pulls bytes from the port when it asks for data. QX mode: a
// read thread of the object drains the port into the buffer, used as a ring,
// and ReadQXCom cuts packets out of it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace tavimo::platform {
class SerialPort;
}

constexpr int COM_BUF_LEN = 3000;
// Plain mode moves the untaken bytes to the front once this many are taken.
constexpr int COM_COMPACT_POS = 800;
// The QX boards' 5-byte heartbeat; its first byte starts a heartbeat packet.
constexpr unsigned char QX_HEARTBEAT[5] = {0x57, 0x61, 0x26, 0x6C, 0x24};
// Plain-mode reads wait at most this long between two bytes, and a reply
// asked for right after a write waits this long for its bytes.
constexpr int COM_READ_INTERVAL_MS = 50;

class COMDevice {
public:
    COMDevice();
    ~COMDevice();
    COMDevice(const COMDevice &) = delete;
    COMDevice &operator=(const COMDevice &) = delete;

    // 1 opened, -1 failed. Parity checking stays off.
    int OpenCom(const char *path, int baudRate, int dataBits, char stopBits, char parity);
    // 1 opened with the read thread running, -1 failed. Parity checking is on
    // when parity is not 'N'.
    int OpenQXCom(const char *path, int baudRate, int dataBits, char stopBits, char parity);
    // Stops and joins the read thread, closes the port, restores 57600 8N1. 1.
    int CloseCom();
    bool IsOpen() const { return m_port != nullptr; }
    // errno of the last failed open (0 after a good one).
    int LastOpenError() const { return m_nOpenError; }

    // 1 all written, 0 otherwise. WriteCom pauses 1 ms after each byte.
    int WriteCom(const unsigned char *bytes, int count);
    int WriteQXCom(const unsigned char *bytes, int count);

    // length bytes or -1: what the port holds now, waiting at most
    // COM_READ_INTERVAL_MS for the rest.
    int ReadCom(unsigned char *buffer, int length);
    // length bytes or -1 after timeoutMs.
    int GetIRData(unsigned char *buffer, int length, int timeoutMs);
    // length bytes starting at startByte (0x7E) or -1 after timeoutSeconds.
    int GetData(unsigned char *buffer, int length, unsigned char startByte, int timeoutSeconds);
    // One 7E L ... CE frame (at most 19 bytes): its length or -1; *remaining
    // the bytes still buffered.
    int GetOnePack1(unsigned char *buffer, int *remaining);
    // One frame; when more than 50 bytes wait behind it, two more (speed flag
    // 3) so the caller catches up with the newest. The last frame's length or -1.
    int GetOnePack(unsigned char *buffer, int *speedFlag);
    // One QX packet (5 or 6 bytes) within 20 ms, or -1.
    int ReadQXCom(unsigned char *buffer, int length);

    int BaudRate() const { return m_nBaudRate; }
    int DataBits() const { return m_nDataBits; }
    char StopBits() const { return m_cStopBits; }
    char Parity() const { return m_cParity; }
    // Whether the open port checks parity.
    bool ParityCheck() const;
    int StartPos() const { return m_nStartPos; }
    int EndPos() const { return m_nEndPos.load(); }
    int Pending() const { return m_nPending.load(); }

private:
    int Open(const char *fn, bool qx, const char *path, int baudRate, char parity, bool parityCheck);
    int Write(const unsigned char *bytes, int count, bool pause);
    int Buffered() const { return m_nEndPos.load() - m_nStartPos; }
    // Reads into the buffer at m_nEndPos, never over unread bytes: the count.
    // A wait the program's clock did not see (a test clock) is slept there.
    int Append(int want, int waitMs);
    void Take(unsigned char *out, int count);
    void Compact();
    void DropFront(int count);
    void Resync();
    void ReadQXThread();
    unsigned char RingAt(int offset) const { return m_acBuf[(m_nStartPos + offset) % COM_BUF_LEN]; }
    void RingDrop(int count);

    std::unique_ptr<tavimo::platform::SerialPort> m_port;
    std::thread m_thread;
    std::atomic<int> m_nPending{0};
    std::atomic<int> m_nQXReadFlag{0};
    int m_nOpenError = 0;
    int m_nBaudRate = 57600;
    int m_nDataBits = 8;
    char m_cStopBits = '1';
    char m_cParity = 'N';
    unsigned char m_acBuf[COM_BUF_LEN] = {};
    int m_nStartPos = 0;
    std::atomic<int> m_nEndPos{0};
};
