#include "boardcomm/hid_reader_skeleton.h"

#include <algorithm>
#include <cstring>

#include "boardcomm/comm_helpers.h"
#include "boardcomm/hid_commands.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"
#include "touch/connect_pool.h"
#include "touch/pen_emulation.h"
#include "touch/pub_board.h"

namespace {

// The longest pause of a reader whose board is silent with the pen up.
constexpr int64_t kIdlePauseMs = 800;

} // namespace

HidReaderSkeleton::HidReaderSkeleton(const char *fn, CONNECTINFO *conn, int penUpMs, int silenceMs)
    : m_fn(fn), m_conn(conn), m_penUpMs(penUpMs), m_silenceMs(silenceMs)
{
}

HidReaderSkeleton::HidReaderSkeleton(const char *fn, CONNECTINFO *conn, int penUpMs, int silenceMs,
                                     const HidReaderOptions &options)
    : m_fn(fn), m_conn(conn), m_penUpMs(penUpMs), m_silenceMs(silenceMs), m_options(options)
{
}

int HidReaderSkeleton::Start()
{
    if (!m_conn) {
        WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_ERROR, "invalid input parameter.");
        return 1;
    }
    {
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        m_comNo = m_conn->comNo;
        m_subType = m_conn->subType;
        std::memcpy(m_path, m_conn->sDeviceName, sizeof m_path);
        m_path[sizeof m_path - 1] = '\0';
    }
    m_seq = g_cPool.GetSeq(m_comNo);
    if (!IsValidSeq(m_seq)) {
        WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_ERROR, "GetSeq return [%d] error.", m_seq);
        return 1;
    }
    WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_DETAIL, "Begin");
    SleepMs(m_options.beginSleepMs);
    if (m_device.OpenHID(m_path) <= 0) {
        WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_NOTICE, "[%d]Open hid(%s) failed.", m_comNo, m_path);
        m_device.CloseHID();
        ConnFlagStore(m_conn->nStopFlag, STOP_FLAG_IDLE);
        Pub_BoardDisconnected(m_comNo);
        return 1;
    }
    WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_DETAIL, "[%d]Open hid (type:%04x)OK.", m_comNo, m_subType);
    for (const int mode : m_options.startModes) {
        if (mode < 0 || HID_WB_SetWorkMode(&m_device, m_path, mode) == 0 || !m_options.checkStartModes)
            continue;
        m_device.CloseHID();
        ConnFlagStore(m_conn->nStopFlag, STOP_FLAG_IDLE);
        Pub_BoardDisconnected(m_comNo);
        WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_NOTICE, "[%d]HID_SetWorkMode T0=%d failed.", m_comNo, mode);
        return -1;
    }
    // A stop asked for while the thread was starting (all threads stopped
    // right after a scan pass) is kept: the first loop test then ends it.
    int idle = STOP_FLAG_IDLE;
    __atomic_compare_exchange_n(&m_conn->nStopFlag, &idle, STOP_FLAG_RUNNING, false, __ATOMIC_ACQ_REL,
                                __ATOMIC_ACQUIRE);
    m_preTime = m_lastPenDownTime = GetTickMs();
    m_penUp = true;
    return 0;
}

bool HidReaderSkeleton::Running() const
{
    return ConnFlagLoad(m_conn->nStopFlag) >= STOP_FLAG_RUNNING;
}

void HidReaderSkeleton::WroteToBoard()
{
    m_preTime = m_lastPenDownTime = GetTickMs();
}

void HidReaderSkeleton::PenUpAfterLastContact()
{
    if (!m_penUp && GetElapsedMs(m_lastPenDownTime) >= m_penUpMs) {
        WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_DETAIL, "Pub_PenLeftBoard, lastpendownTime:%d",
                      static_cast<int>(m_lastPenDownTime));
        Pub_PenLeftBoard(m_comNo, 0, 0, 0);
        m_lastPenDownTime = GetTickMs();
        m_penUp = true;
    }
}

void HidReaderSkeleton::PenUpAfterLastReport()
{
    if (!m_penUp && GetElapsedMs(m_preTime) >= m_penUpMs) {
        WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_DETAIL, "Pub_PenLeftBoard, activetime[%d], lastpenTime:%d", m_penUpMs,
                      static_cast<int>(m_preTime));
        Pub_PenLeftBoard(m_comNo, 0, 0, 0);
        m_preTime = GetTickMs();
        m_penUp = true;
    }
}

void HidReaderSkeleton::OnReport(bool heartbeat, bool contact)
{
    // The report's own time, taken when it was read, before the pipeline
    // (and whatever it wakes) saw it: the pen-up is timed from it.
    m_preTime = m_device.LastReportMs();
    if (heartbeat)
        return;
    m_penUp = false;
    if (contact)
        m_lastPenDownTime = m_preTime;
}

bool HidReaderSkeleton::OnSilence(bool keepAlive, int64_t dueInMs)
{
    if (!m_penUp && GetElapsedMs(m_preTime) >= m_penUpMs) {
        WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_DETAIL, "Pub_PenLeftBoard, preTime:%d", static_cast<int>(m_preTime));
        Pub_PenLeftBoard(m_comNo, 0, 0, 0);
        m_penUp = true;
    }
    const int64_t quiet = GetElapsedMs(m_preTime);
    if (quiet < m_silenceMs) {
        // A report arriving ends the pause at once. With the pen up nothing
        // is due before the silence time, so the pause is long enough that a
        // connected board saying nothing costs a few wake-ups a second;
        // requests and a stop are still seen well within what their askers
        // allow.
        const int64_t pause =
            m_penUp ? std::max<int64_t>(1, std::min({kIdlePauseMs, m_silenceMs - quiet, dueInMs})) : 1;
        m_device.WaitForReport(static_cast<int>(pause));
        return true;
    }
    if (keepAlive) {
        m_preTime = GetTickMs();
        return true;
    }
    WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_NOTICE, "[%d] End(%04x), long time no data!!", m_comNo, m_subType);
    return false;
}

void HidReaderSkeleton::End()
{
    SleepMs(m_options.endSleepMs);
    if (m_options.endNoDriver && HID_WB_SetWorkMode(&m_device, m_path, HID_WORKMODE_NO_DRIVER) != 0)
        WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_NOTICE, "[%d]HID_SetWorkMode T0=%d failed.", m_comNo,
                      HID_WORKMODE_NO_DRIVER);
    m_device.CloseHID();
    ConnFlagStore(m_conn->nStopFlag, STOP_FLAG_IDLE);
    Pub_BoardDisconnected(m_comNo);
    WriteDebugLog(LOG_COM, m_fn, LOG_LEVEL_DETAIL, "[%d] End(%04x)", m_comNo, m_subType);
}
