/*
 * Drives the light-tube fixture over HID. Each command opens the fixture by its kept path,
 * searching for it when none is kept, then sends a report, checks the echo and closes the fixture
 * again. Motor reset and measurement then start a worker thread that reopens the fixture and
 * follows its reports until the stop flag is set, an end condition is met or 500 ms pass with no
 * report. g_threadLock and g_threadRunning track the one worker, StopRunningThread waits for it
 * before a new command, and every worker exit calls MarkThreadEnded. The measurement worker fills
 * the rotate-index map under g_mutexIrTubeValues, scaled by the gains that IRTubeDevTest_Start
 * read from flash.
 */
#include "boardcomm/ir_tube_test.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "boardcomm/comm_helpers.h"
#include "boardcomm/hid_enum.h"
#include "boardcomm/hid_flash_info.h"
#include "boardcomm/hid_transport.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"
#include "foundation/vos_thread.h"

// HaveFixturePath takes more than 3 characters as a kept path. IRTubeSearchDev fills or empties
// it, and IRTubeDevTest_Stop empties it so that the next command searches again.
char g_com_szIRTubeDevName[256] = {};
std::atomic<int> g_com_nIRTubeStop{0};
std::atomic<int> g_com_nIRTubeTestMode{0};
float g_com_fIRTubeSndGain = 1.0f;
float g_com_fIRTubeRcvGain = 1.0f;
float g_com_fIRTubeStdSndGain = 1.0f;
float g_com_fIRTubeStdRcvGain = 1.0f;
std::atomic<int> g_ulIrTubeResetCurRotateNum{0};
std::map<int, int> g_mapIrTubeRotateNumAndValue;
std::mutex g_mutexIrTubeValues;
std::atomic<int> g_com_nTubeTestSnd{0};
std::atomic<int> g_com_nTubeStdSnd{0};
std::atomic<int> g_com_nTubeCenterStep{0};
std::atomic<int> g_com_nIRTubeRunEnded{0};

namespace {

// The first enumerated HID path must contain this substring to be taken as the fixture.
constexpr const char *kFixturePath = "#vid_4623&pid_011a&mi_01";
// The report id of outgoing commands, and the first byte every echo and data report must carry.
constexpr int kReportId = 6;
// The work mode the handshake must report before a measurement command is sent.
constexpr int kHandshakeMode = 90;
// Both workers end when no report has arrived for longer than this.
constexpr int kSilenceMs = 500;
// How long a new command waits for the previous fixture thread to notice
// its stop flag: every pass of a thread takes at most one 50 ms read.
constexpr auto kThreadEndWait = std::chrono::seconds(10);

// Filled by VOS_CreateThread for whichever worker is started; nothing in this file reads it back.
std::atomic<unsigned> g_irTubeThreadId{0};
std::mutex g_threadLock;
std::condition_variable g_threadEnded;
// Set by StartThread and cleared by MarkThreadEnded, always under g_threadLock, so the condition
// variable's predicate sees a consistent value.
bool g_threadRunning = false;

// The flag is cleared under the lock, and the waiters are notified after the lock is released, so
// a woken StopRunningThread can take the lock at once.
void MarkThreadEnded()
{
    {
        std::lock_guard<std::mutex> g(g_threadLock);
        g_threadRunning = false;
    }
    g_threadEnded.notify_all();
}

// At most one fixture thread runs: the previous one is asked to stop and
// waited for, so two never read the fixture's reports at once.
void StopRunningThread(const char *fn)
{
    std::unique_lock<std::mutex> g(g_threadLock);
    if (!g_threadRunning)
        return;
    // The flag is left at 1 here. Each start command stores 0 only after this wait returns, just
    // before it starts its own worker.
    g_com_nIRTubeStop.store(1);
    // On the 10 s timeout, wait_for returns false. The command only logs this and goes on to open
    // the fixture.
    if (!g_threadEnded.wait_for(g, kThreadEndWait, [] { return !g_threadRunning; }))
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "previous irtube thread did not end");
}

// The flag is set before the thread exists, so a worker that ends at once cannot have its
// MarkThreadEnded overwritten by a later true. A failed creation clears it again.
bool StartThread(VOS_THREAD_FN fn, void *arg)
{
    {
        std::lock_guard<std::mutex> g(g_threadLock);
        g_threadRunning = true;
    }
    if (VOS_CreateThread(&g_irTubeThreadId, fn, arg) != 0) {
        MarkThreadEnded();
        return false;
    }
    return true;
}

// The fixture's path: the one kept, else a search.
bool HaveFixturePath()
{
    if (std::strlen(g_com_szIRTubeDevName) > 3)
        return true;
    return IRTubeSearchDev() == 0;
}

// A result of 0 or less from OpenHID counts as failure, and the device is closed on that path too.
bool OpenFixture(HIDDevice &dev, const char *fn)
{
    if (!HaveFixturePath() || dev.OpenHID(g_com_szIRTubeDevName) <= 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "open (%s) failed", g_com_szIRTubeDevName);
        dev.CloseHID();
        return false;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "open (%s) OK", g_com_szIRTubeDevName);
    return true;
}

// Reads a little-endian 16-bit value, e.g. bytes 0x34 0x12 give 0x1234 = 4660.
int Le16(const unsigned char *p)
{
    return p[0] | (p[1] << 8);
}

} // namespace

bool IRTube_GainUsable(float gain)
{
    // NaN and the infinities fail isfinite; the bounds are inclusive, so -1000 and 1000 pass while
    // 1000.5 fails.
    return std::isfinite(gain) && std::fabs(gain) <= IRTUBE_MAX_GAIN;
}

// Mode 1 scales by the sender gain and mode 0 by the receiver gain. The product is truncated
// toward zero: raw 300 with gain 1.5 gives 450, and raw 3 with gain -0.5 gives -1.
int IRTube_ScaleValue(int raw, int mode, float sndGain, float rcvGain)
{
    double v = raw;
    if (mode == 1)
        v *= static_cast<double>(sndGain);
    else if (mode == 0)
        v *= static_cast<double>(rcvGain);
    return static_cast<int>(std::trunc(v));
}

// Returns a copy taken under the lock, so callers read it without holding the mutex while the
// worker writes.
std::map<int, int> IRTube_Values()
{
    std::lock_guard<std::mutex> g(g_mutexIrTubeValues);
    return g_mapIrTubeRotateNumAndValue;
}

bool IRTube_ThreadRunning()
{
    std::lock_guard<std::mutex> g(g_threadLock);
    return g_threadRunning;
}

// Overwrites the shared list g_com_strlistHidDevName. Only its first entry is checked; more than
// one device is merely logged.
int IRTubeSearchDev()
{
    static const char *const fn = "IRTubeSearchDev";
    g_com_strlistHidDevName = HID_FindAllDevice();
    if (g_com_strlistHidDevName.isEmpty()) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "find no hid dev");
        return 1;
    }
    if (g_com_strlistHidDevName.size() > 1)
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "too much(%d) hid device", g_com_strlistHidDevName.size());
    const QByteArray first = g_com_strlistHidDevName.first().toLocal8Bit();
    if (!first.contains(kFixturePath)) {
        // A touch frame is no fixture: keeping its path would send the
        // fixture's commands to it.
        g_com_szIRTubeDevName[0] = 0;
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "no ir-mult device found");
        return 1;
    }
    // Copies at most 255 characters and then terminates explicitly, so an over-long path is cut
    // rather than left unterminated.
    std::strncpy(g_com_szIRTubeDevName, first.constData(), sizeof g_com_szIRTubeDevName - 1);
    g_com_szIRTubeDevName[sizeof g_com_szIRTubeDevName - 1] = 0;
    return 0;
}

// Builds a full-length report: byte 0 is reportId, the command follows from byte 1 and the rest is
// zero. ReportLen() is used when positive, else HID_MAX_REPORT_LEN. The echo must begin with
// kReportId whatever reportId was passed, and repeat cmd[0]; e.g. switching to mode 3 sends 06 06
// 03 and expects 06 06. The 10-byte limit keeps the copy inside buf.
int IRTubeDevSndCmd(HIDDevice *device, int reportId, const unsigned char *cmd, int cmdLen)
{
    static const char *const fn = "IRTubeDevSndCmd";
    if (!device || !cmd || cmdLen < 1 || cmdLen > 10)
        return 1;
    const int len = device->ReportLen() > 0 ? device->ReportLen() : HID_MAX_REPORT_LEN;
    unsigned char buf[HID_MAX_REPORT_LEN] = {};
    buf[0] = static_cast<unsigned char>(reportId);
    std::memcpy(buf + 1, cmd, static_cast<size_t>(cmdLen));
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "  SndBuf:%s", HexDump(buf, cmdLen + 1));
    if (device->WriteHID(buf, len) <= 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "write failed.");
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "write (%s)", HexDump(buf, cmdLen + 1));
    SleepMs(1);
    unsigned char reply[HID_MAX_REPORT_LEN] = {};
    if (device->ReadHID(reply, len) <= 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read failed.");
        return 1;
    }
    if (reply[0] != kReportId || reply[1] != cmd[0]) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "wrong data");
        return 1;
    }
    return 0;
}

// Writes 02 01 00 padded with zeros. The reply must begin 02 01 with byte 12 zero, and byte 2 must
// equal expect.
int IRTubeDevHandshake(HIDDevice *device, int expect)
{
    static const char *const fn = "IRTubeDevHandshake";
    if (!device)
        return 1;
    const int len = device->ReportLen() > 0 ? device->ReportLen() : HID_MAX_REPORT_LEN;
    unsigned char buf[HID_MAX_REPORT_LEN] = {0x02, 0x01, 0x00};
    if (device->WriteHID(buf, len) <= 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "write failed.");
        return 1;
    }
    SleepMs(1);
    unsigned char reply[HID_MAX_REPORT_LEN] = {};
    if (device->ReadHID(reply, len) <= 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read failed.");
        return 1;
    }
    if (reply[0] != 0x02 || reply[1] != 0x01 || reply[12] != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get data wrong.");
        return 1;
    }
    if (reply[2] != expect) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "TO:%d, not expect device(%d)", expect, reply[2]);
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "get expect device OK, TO:%d", expect);
    return 0;
}

// The mode goes out as one byte, hence the 0..255 range.
int IRTubeDevTestSwitchMode_Start(int mode)
{
    static const char *const fn = "IRTubeDevTestSwitchMode_Start";
    if (mode < 0 || mode > 0xFF)
        return 1;
    HIDDevice dev;
    if (!OpenFixture(dev, fn))
        return 1;
    // Stored before the send, so it keeps the new mode even when the send fails. The measurement
    // worker reads it once to choose its scaling.
    g_com_nIRTubeTestMode.store(mode);
    const unsigned char cmd[2] = {0x06, static_cast<unsigned char>(mode)};
    if (IRTubeDevSndCmd(&dev, kReportId, cmd, sizeof cmd) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "send irtube test command failed");
        dev.CloseHID();
        return 1;
    }
    dev.CloseHID();
    SleepMs(250);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "irtube test switch mode[%d] OK", mode);
    return 0;
}

int IRTubeTestMotor_Reset(int steps)
{
    static const char *const fn = "IRTubeTestMotor_Reset";
    // The command carries the count in 16 bits.
    if (steps < -0xFFFF || steps > 0xFFFF) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "motor reset steps[%d] out of range", steps);
        return 1;
    }
    // The count goes out as a magnitude and the direction as a separate byte: -300 gives count 300
    // = 0x012C and the command 03 2C 01 00. Zero steps give a target of 0, so the worker ends on
    // its first pass.
    const int count = std::abs(steps);
    SleepMs(250);
    // The old worker must let go of the fixture before this command opens it.
    StopRunningThread(fn);
    HIDDevice dev;
    if (!OpenFixture(dev, fn))
        return 1;
    // Zeroed before the command goes out, so readers never see the previous reset's progress as
    // this one's.
    g_ulIrTubeResetCurRotateNum.store(0);
    const unsigned char cmd[4] = {0x03, static_cast<unsigned char>(count & 0xFF),
                                  static_cast<unsigned char>((count >> 8) & 0xFF),
                                  static_cast<unsigned char>(steps > 0 ? 1 : 0)};
    if (IRTubeDevSndCmd(&dev, kReportId, cmd, sizeof cmd) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "send irtube motor reset command failed");
        dev.CloseHID();
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "send irtube motor reset[%d] command OK", steps);
    dev.CloseHID();
    SleepMs(200);
    // Cleared only after the old worker has ended; a 1 left here would end the new worker on its
    // first pass.
    g_com_nIRTubeStop.store(0);
    // The target count travels in the void* argument by way of intptr_t, so no memory is allocated
    // for it.
    if (!StartThread(IRTubeDevRst_ThreadFn, reinterpret_cast<void *>(static_cast<intptr_t>(count)))) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "irtube device reset thread create failed.");
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "irtube device reset thread create OK.");
    return 0;
}

// Each 06 05 report updates the rotate count from its bytes 2..3. The loop ends on the stop flag,
// on reaching the target, or on silence.
unsigned IRTubeDevRst_ThreadFn(void *arg)
{
    static const char *const fn = "IRTubeDevRst_ThreadFn";
    const int target = static_cast<int>(reinterpret_cast<intptr_t>(arg));
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "thread begin");
    HIDDevice dev;
    if (!OpenFixture(dev, fn)) {
        MarkThreadEnded();
        return 1;
    }
    const int len = dev.ReportLen();
    int64_t last = GetTickMs();
    int rotate = 0;
    const char *reason = nullptr;
    for (;;) {
        if (g_com_nIRTubeStop.load() == 1) {
            reason = "called to stopped";
            break;
        }
        if (rotate >= target) {
            reason = "reset data end";
            break;
        }
        // Silence is counted from the open as well, so a fixture that never reports ends the
        // worker after about 500 ms.
        if (GetElapsedMs(last) > kSilenceMs) {
            reason = "long time no data";
            break;
        }
        unsigned char r[HID_MAX_REPORT_LEN] = {};
        if (dev.ReadHID(r, len) > 0) {
            last = GetTickMs();
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "get (%s)", HexDump(r, 8));
            if (r[0] == kReportId && r[1] == 0x05) {
                rotate = Le16(r + 2);
                g_ulIrTubeResetCurRotateNum.store(rotate);
            }
        }
        SleepMs(1);
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "%s", reason);
    SleepMs(125);
    dev.CloseHID();
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "thread end");
    MarkThreadEnded();
    return 0;
}

// Validates the arguments, handshakes, reads the gains, sends the measurement command and starts
// the measurement worker. lightType is only range-checked.
int IRTubeDevTest_Start(int scanCircle, int stepNum, int sampleCircle, int lightType, float *sndGain, float *rcvGain,
                        float *stdSndGain, float *stdRcvGain)
{
    static const char *const fn = "IRTubeDevTest_Start";
    if (scanCircle <= 0 || sampleCircle <= 0 || lightType < 0 || scanCircle > 0xFFFF || sampleCircle > 0xFFFF)
        return 1;
    // The evaluation needs one sample per step, at least 30 of them, and
    // knows the angle error of the half circle only.
    const long long magnitude = std::llabs(static_cast<long long>(stepNum));
    if (magnitude < IRTUBE_MIN_STEPS || magnitude > IRTUBE_MAX_STEPS) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "step num[%d] outside %d..%d", stepNum, IRTUBE_MIN_STEPS,
                      IRTUBE_MAX_STEPS);
        return 1;
    }
    const int steps = static_cast<int>(magnitude);
    SleepMs(250);
    StopRunningThread(fn);
    HIDDevice dev;
    if (!OpenFixture(dev, fn))
        return 1;
    if (IRTubeDevHandshake(&dev, kHandshakeMode) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "irtube handshake failed");
        dev.CloseHID();
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "irtube handshake OK");

    // The order is sender, receiver, reference sender, reference receiver, matching the globals
    // and the out arguments below.
    float g[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (HID_GetFlashTubDevGainInfo(&dev, g) != 0) {
        for (float &x : g)
            x = 1.0f;
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get tube gain info failed");
    } else if (!IRTube_GainUsable(g[0]) || !IRTube_GainUsable(g[1]) || !IRTube_GainUsable(g[2]) ||
               !IRTube_GainUsable(g[3])) {
        // A gain that is no number, or so large that a sample times it is
        // no integer, would give values that mean nothing.
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "tube gain info refused: [%f], [%f], [%f], [%f]", g[0], g[1], g[2],
                      g[3]);
        for (float &x : g)
            x = 1.0f;
    }
    // Written before the worker starts; the worker copies the sender and receiver gains once, at
    // its beginning.
    g_com_fIRTubeSndGain = g[0];
    g_com_fIRTubeRcvGain = g[1];
    g_com_fIRTubeStdSndGain = g[2];
    g_com_fIRTubeStdRcvGain = g[3];
    if (sndGain)
        *sndGain = g[0];
    if (rcvGain)
        *rcvGain = g[1];
    if (stdSndGain)
        *stdSndGain = g[2];
    if (stdRcvGain)
        *stdRcvGain = g[3];
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL,
                  "get snder gain[%f], rcver gain[%f], stdSnder gain[%f], stdRcver gain[%f]", g[0], g[1], g[2], g[3]);

    // Byte layout: 01, steps (LE16), scanCircle (LE16), direction, sampleCircle (LE16). For
    // example, stepNum 600, scanCircle 2 and sampleCircle 5 give 01 58 02 02 00 01 05 00.
    const unsigned char cmd[8] = {0x01,
                                  static_cast<unsigned char>(steps & 0xFF),
                                  static_cast<unsigned char>((steps >> 8) & 0xFF),
                                  static_cast<unsigned char>(scanCircle & 0xFF),
                                  static_cast<unsigned char>((scanCircle >> 8) & 0xFF),
                                  static_cast<unsigned char>(stepNum > 0 ? 1 : 0),
                                  static_cast<unsigned char>(sampleCircle & 0xFF),
                                  static_cast<unsigned char>((sampleCircle >> 8) & 0xFF)};
    if (IRTubeDevSndCmd(&dev, kReportId, cmd, sizeof cmd) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "send irtube test command failed");
        dev.CloseHID();
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "send irtube test command OK");
    dev.CloseHID();
    // The map and the end flag are reset together under the value lock, after the command and
    // before the worker starts, so readers never mix the previous run's samples with this run's.
    g_com_nIRTubeStop.store(0);
    {
        std::lock_guard<std::mutex> lock(g_mutexIrTubeValues);
        g_mapIrTubeRotateNumAndValue.clear();
        g_com_nIRTubeRunEnded.store(0);
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "irtube test begin to start");
    if (!StartThread(IRTubeDevTst_ThreadFn, nullptr)) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "irtube device test thread create failed.");
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "irtube device test thread create OK.");
    SleepMs(250);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "start success");
    return 0;
}

// Reads 06 04 value packs, 06 07 current reports and the 06 02 end report. The end report stores
// the centre step, sets the end flag and returns at once. Reports with another first byte or
// another type are logged and skipped.
unsigned IRTubeDevTst_ThreadFn(void *)
{
    static const char *const fn = "IRTubeDevTst_ThreadFn";
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "thread begin");
    HIDDevice dev;
    if (!OpenFixture(dev, fn)) {
        MarkThreadEnded();
        return 1;
    }
    const int len = dev.ReportLen();
    // Values a report of this length can hold after its 5 header bytes.
    const int fits = std::min(IRTUBE_MAX_PACKET_VALUES, (len - 5) / 2);
    // The mode and gains are read once here, so a mode switch during the run does not change this
    // run's scaling.
    const int mode = g_com_nIRTubeTestMode.load();
    const float snd = g_com_fIRTubeSndGain;
    const float rcv = g_com_fIRTubeRcvGain;
    int next = 0;
    int64_t last = GetTickMs();
    const char *reason = nullptr;
    for (;;) {
        if (g_com_nIRTubeStop.load() == 1) {
            reason = "called stopped";
            break;
        }
        if (GetElapsedMs(last) > kSilenceMs) {
            reason = "long time no data";
            break;
        }
        unsigned char r[HID_MAX_REPORT_LEN] = {};
        if (dev.ReadHID(r, len) <= 0) {
            SleepMs(1);
            continue;
        }
        last = GetTickMs();
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "get (%s)", HexDump(r, len));
        if (r[0] != kReportId) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "invalid data");
            SleepMs(1);
            continue;
        }
        if (r[1] == 0x04) {
            if (r[3] >= r[2])
                continue;
            // Byte 4 gives the number of values in the pack, capped by fits; e.g. 40 in a 64-byte
            // report becomes 29.
            const int n = std::min<int>(r[4], fits);
            {
                std::lock_guard<std::mutex> lock(g_mutexIrTubeValues);
                for (int i = 0; i < n; ++i) {
                    // Past a half circle no run has a step: a fixture that
                    // keeps sending cannot grow the map without bound.
                    if (next + i >= IRTUBE_MAX_STEPS)
                        break;
                    // Values start at byte 5, two bytes each, and go to consecutive indices from
                    // next.
                    const int value = IRTube_ScaleValue(Le16(r + 5 + 2 * i), mode, snd, rcv);
                    g_mapIrTubeRotateNumAndValue[next + i] = value;
                    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "rotate index[%d], value[%d]", next + i, value);
                }
            }
            // Capped so that later packs write nothing: with next at 1300 and n at 29, indices
            // 1300..1319 are stored and next becomes 1320.
            next = std::min(next + n, IRTUBE_MAX_STEPS);
        } else if (r[1] == 0x07) {
            g_com_nTubeTestSnd.store(Le16(r + 4));
            g_com_nTubeStdSnd.store(Le16(r + 6));
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "  Snd electricity : TestSnd:%d, StdSnd:%d",
                          g_com_nTubeTestSnd.load(), g_com_nTubeStdSnd.load());
        } else if (r[1] == 0x02) {
            g_com_nTubeCenterStep.store(Le16(r + 4));
            // Stored after the centre step, so a reader that sees 1 also sees this run's centre
            // step.
            g_com_nIRTubeRunEnded.store(1);
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "stopped, centerStep:%d", g_com_nTubeCenterStep.load());
            SleepMs(125);
            dev.CloseHID();
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "thread end");
            MarkThreadEnded();
            return 0;
        } else {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "invalid data");
            SleepMs(1);
        }
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "%s", reason);
    SleepMs(125);
    dev.CloseHID();
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "thread end");
    MarkThreadEnded();
    return 0;
}

// Clears the samples, stops and waits for any worker, sends the 06 02 command, and empties the
// kept path so the next command searches again. The results of the write and the read are not
// checked, so 0 is returned once the open succeeds.
int IRTubeDevTest_Stop()
{
    static const char *const fn = "IRTubeDevTest_Stop";
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "device name[%s]", g_com_szIRTubeDevName);
    // With no path and no fixture found, the command returns 1 without touching the map or the
    // worker.
    if (!HaveFixturePath())
        return 1;
    {
        std::lock_guard<std::mutex> lock(g_mutexIrTubeValues);
        g_mapIrTubeRotateNumAndValue.clear();
        g_com_nIRTubeRunEnded.store(0);
    }
    // Set directly because StopRunningThread raises the flag only while a worker is marked
    // running; the 200 ms pause gives the worker time to notice it.
    g_com_nIRTubeStop.store(1);
    SleepMs(200);
    StopRunningThread(fn);
    HIDDevice dev;
    if (!OpenFixture(dev, fn))
        return 1;
    const int len = dev.ReportLen();
    unsigned char buf[HID_MAX_REPORT_LEN] = {kReportId, 0x02};
    dev.WriteHID(buf, len);
    SleepMs(1);
    unsigned char reply[HID_MAX_REPORT_LEN];
    dev.ReadHID(reply, 32);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "send irtube stop command OK");
    dev.CloseHID();
    g_com_szIRTubeDevName[0] = 0;
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "called to stop irtube test");
    return 0;
}
