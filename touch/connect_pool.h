// The boards connected right now: up to eight slots, each with the board's
// connection record, hotkey strips, pen frequencies and calibration state.
#pragma once

#include <atomic>
#include <mutex>

#include "foundation/board_records.h"
#include "foundation/config_globals.h"
#include "foundation/connect_info.h"

constexpr int POOL_SLOT_NUM = 8;

// True for a usable slot index (0..7).
inline bool IsValidSeq(int seq)
{
    return seq >= 0 && seq < POOL_SLOT_NUM;
}

// The pool's lock: a recursive mutex that also counts how often it was
// taken, odd while held and even while free. A reader that finds the count
// even, copies what it needs and finds the same count afterwards read what
// no holder changed, without taking the lock (and without the two locked
// instructions a mutex costs on every report).
// ThreadSanitizer cannot tell such a copy from a race: the reads meet the
// holder's writes by design and the copy is thrown away when the count moved.
// Under it, consistent reads always take the lock (TAVIMO_TSAN_BUILD).
#if defined(__SANITIZE_THREAD__)
#define TAVIMO_TSAN_BUILD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TAVIMO_TSAN_BUILD 1
#endif
#endif
class PoolMutex {
public:
    void lock()
    {
        m_mutex.lock();
        if (m_depth++ == 0)
            begin();
    }
    bool try_lock()
    {
        if (!m_mutex.try_lock())
            return false;
        if (m_depth++ == 0)
            begin();
        return true;
    }
    void unlock()
    {
        if (--m_depth == 0)
            m_taken.store(m_taken.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        m_mutex.unlock();
    }
    unsigned taken() const { return m_taken.load(std::memory_order_acquire); }
    // After reading without the lock: the reads are done before the count is
    // looked at again.
    unsigned takenAfterReads() const
    {
        std::atomic_thread_fence(std::memory_order_acquire);
        return m_taken.load(std::memory_order_relaxed);
    }

private:
    // The holder's writes may be seen only after the odd count is.
    void begin()
    {
        m_taken.store(m_taken.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
    }
    std::recursive_mutex m_mutex;
    int m_depth = 0; // changed only by the holder
    std::atomic<unsigned> m_taken{0};
};

class CConnectPool {
public:
    CConnectPool();

    int AddToPool(CONNECTINFO ci, HOTKEYINFO hk, FREQINFO fr);
    int GetFirstSeq();
    void CloseAllConnect();
    int GetValidSeq(int n);
    int GetSeq(int comNo);
    int SetCalInfo(int seq, int pointNum, const CALPOINT *points);
    int GetBoardDesc(int seq, char *driverVer, char *fwVersion, char *boardCode, char *serial);
    int RemoveFromPool(int comNo);

    // The slot is in use (seq checked).
    bool IsUsed(int seq);

    // What the stages of one report read of its board's slot, copied under
    // the lock when the report is admitted.
    // The part of a calibration the mapping reads (field names as in
    // CALIBRATEINFO).
    struct MapCalibration {
        int IsCalibrateOK;
        int nRLFlag, nUDFlag;
        CALPOINT StandardPoints[13];
        double R1, R2, R3, R4, R5, R6;
    };
    struct ReportBoard {
        MapCalibration cal;
        int boardType;
        int mapType;
        bool hotkeysMayHit; // HotkeysMayHit of the slot's records
        int actScreenX, actScreenY, actScreenStartX, actScreenStartY;
    };
    // Fills the copy from a used slot; call under the lock.
    void ReadReportBoard(int seq, ReportBoard *out);
    // GetSeq for a caller that holds the lock (it is not taken again).
    int FindSeqLocked(int comNo) const;

    // While one report of a board goes through the pipeline on this thread,
    // GetSeq answers for that board from the slot found when the report was
    // admitted, without taking the lock again (the stages ask a dozen times
    // per report), and the mapping and the pixel conversion read the copy
    // taken then (CurrentBoard). A board's slot changes only when its reader
    // connects or ends, never inside one of its reports; a calibration or
    // screen area changed meanwhile applies from the next report. Scopes
    // nest.
    class ReportSlot {
    public:
        // Inline: the pipeline sets one up on every report.
        ReportSlot(int comNo, int seq, const ReportBoard *board = nullptr)
            : m_comNo(comNo), m_seq(seq), m_board(board), m_outer(t_innermost)
        {
            t_innermost = this;
        }
        ~ReportSlot() { t_innermost = m_outer; }
        ReportSlot(const ReportSlot &) = delete;
        ReportSlot &operator=(const ReportSlot &) = delete;

    private:
        friend class CConnectPool;
        int m_comNo;
        int m_seq;
        const ReportBoard *m_board;
        const ReportSlot *m_outer; // the scope this one nests in, restored at its end
        // The innermost scope of this thread; only it answers.
        static inline thread_local const ReportSlot *t_innermost = nullptr;
    };
    // The copy of the board's slot for the report in progress on this
    // thread; null when no report of that board is.
    static const ReportBoard *CurrentBoard(int comNo);
    // A slot's screen area. The screen settings rewrite it under the lock
    // while readers run: this is the report's copy on a thread inside one of
    // the board's reports, else it is read under the lock.
    struct ScreenArea {
        int width, height, startX, startY;
    };
    ScreenArea AreaOf(int seq);

    // Slots change only under this lock, so the count always equals the
    // number of used slots, whichever threads add and remove boards.
    PoolMutex &Lock() { return m_lock; }
    // read() (which only reads the pool into its own outputs) run without
    // the lock while nobody holds it, and again under the lock when a holder
    // came in between; its result.
    template <class Read>
    auto ReadConsistent(Read &&read)
    {
#ifndef TAVIMO_TSAN_BUILD
        const unsigned before = m_lock.taken();
        if ((before & 1u) == 0) {
            const auto result = read();
            if (m_lock.takenAfterReads() == before)
                return result;
        }
#endif
        const std::lock_guard<PoolMutex> guard(m_lock);
        return read();
    }

    int m_nTotalNum;
    CONNECTINFO ConInfo[POOL_SLOT_NUM];
    HOTKEYINFO HotInfo[POOL_SLOT_NUM];
    FREQINFO FreqInfo[POOL_SLOT_NUM];
    CALIBRATEINFO CalInfo[POOL_SLOT_NUM];
    int Slot[POOL_SLOT_NUM];

private:
    void LogSlots(const char *func, const char *what, int seq, int comNo);
    PoolMutex m_lock;
};

extern CConnectPool g_cPool;

// Buffer sizes of GetBoardDesc's texts.
constexpr int BOARD_DESC_VER_LEN = 16;
constexpr int BOARD_DESC_FW_LEN = 32;
constexpr int BOARD_DESC_CODE_LEN = 64;
constexpr int BOARD_DESC_SERIAL_LEN = 64;

// A layout forced by HOTKEYSET (hotkeyflag 3) replaces the board's own key
// counts and measures.
void ApplyForcedHotkeyLayout(HOTKEYINFO &hk, const FORCEKEYINFO &fk);
