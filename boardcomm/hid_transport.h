// Report I/O with one HID board: a read thread fills a ring of input reports,
// the owner reads them in order with a bounded wait and writes output reports.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/hid.h"

constexpr int HID_MAX_REPORT_LEN = 64;
constexpr int HID_RING_SLOTS = 800;
// Slots of the ring only reports that must not be lost may take: when the
// reader falls behind, ordinary reports are dropped first, so a pen lift still
// finds room (a lost lift leaves a button pressed). A quarter of the ring
// rides out a reader stalled for a few hundred milliseconds.
constexpr int HID_RING_KEEP_SLOTS = 200;
constexpr int HID_DEV_LIST_NUM = 8;
constexpr int HID_DEV_NAME_LEN = 256;

// One slot of the device list: -1 empty, -2 found and waiting, 1 open, 0 closed.
struct HIDDEVLIST {
    std::atomic<int> nFlag{-1};
    char szDevName[HID_DEV_NAME_LEN] = {};
};

// The process-wide HID device list; the slot index is the board's HID index.
extern HIDDEVLIST g_com_astHidDevList[HID_DEV_LIST_NUM];

// Non-zero while the board-information burn dialog is open: reads then wait
// 2000 ms instead of 50 ms.
extern std::atomic<int> g_nWriteFlashMode;

// 64 for the device paths of the boards with 64-byte reports, else 32.
int HID_ReportLenOfPath(const char *path);

// True for a report that must survive a full ring. The report format is the
// reader's business, so the reader supplies it; len is what the board sent.
using HidMustKeepFn = bool (*)(const unsigned char *report, int len);

class PZNHid {
public:
    PZNHid();
    // Closes the device when still open: the read thread never outlives the object.
    virtual ~PZNHid();
    PZNHid(const PZNHid &) = delete;
    PZNHid &operator=(const PZNHid &) = delete;

    // The report length (32 or 64); -1 for a null path or no read handle,
    // 0 when the write handle cannot be opened.
    int Open(const char *path);
    // Copies the next report's first length bytes; length, or -1.
    int Read(unsigned char *buffer, int length);
    // When Read last handed a report out (the reading thread's own record).
    int64_t LastReportMs() const { return m_nLastReportMs; }
    int Write(const unsigned char *buffer, int length);
    int Close();
    int IsOpen() const;

    int DevIndex() const { return m_nDevIndex; }
    int ReportLen() const { return m_nReportLen; }
    const char *DevName() const { return m_szDevName; }
    // Reports received and not yet handed out.
    int Pending() const;
    // Waits up to ms on the program's clock, returning as soon as a report
    // arrives: true then, false when the time ran out. For a reader's poll
    // between reads; a report already waiting may or may not end it at once.
    bool WaitForReport(int ms);
    // Reports dropped because the ring was full (of both kinds).
    uint64_t DroppedReports() const { return m_nDropped.load(std::memory_order_relaxed); }
    // Reports the must-keep test named that were dropped all the same (every
    // slot, the kept ones included, was full).
    uint64_t DroppedKeptReports() const { return m_nDroppedKept.load(std::memory_order_relaxed); }
    // With a test set, ordinary reports leave the last HID_RING_KEEP_SLOTS
    // slots free for the reports it names; without one (null), every report
    // may take every slot. Takes effect at once, also while open.
    void SetMustKeep(HidMustKeepFn fn) { m_mustKeep.store(fn, std::memory_order_release); }

private:
    void ReadThread();
    bool KeepReading() const;

    std::unique_ptr<tavimo::platform::HidConnection> m_hRead;
    std::unique_ptr<tavimo::platform::HidConnection> m_hWrite;
    int m_nDevIndex = -1;
    char m_szDevName[HID_DEV_NAME_LEN] = {};
    std::atomic<int> m_bOpen{0};
    unsigned char m_astReport[HID_RING_SLOTS][HID_MAX_REPORT_LEN];
    // Reports handed out and reports published, counted from the open; the
    // slot of count n is n % HID_RING_SLOTS. The thread fills a slot first and
    // then publishes the count (release); the reader takes it (acquire).
    std::atomic<uint64_t> m_nReadIndex{0};
    int64_t m_nLastReportMs = 0;
    std::atomic<uint64_t> m_nWriteIndex{0};
    std::atomic<uint64_t> m_nDropped{0};
    std::atomic<uint64_t> m_nDroppedKept{0};
    std::atomic<HidMustKeepFn> m_mustKeep{nullptr};
    int m_nReportLen = 32;
    std::thread m_hThread;
    std::atomic<bool> m_bStop{false};
    // Raised by the thread for each report it publishes.
    tavimo::platform::WakeEvent m_arrived;
};

// The face the protocol code uses.
class HIDDevice : public PZNHid {
public:
    int OpenHID(const char *path);
    int ReadHID(unsigned char *buffer, int length);
    int WriteHID(const unsigned char *buffer, int length);
    int CloseHID();
    int IsOpenHID() const;
};

// Shared by the bootloader burn functions.
extern HIDDevice g_hidBurnDev;
