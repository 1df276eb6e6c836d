/*
 * Shared helpers for the board links: a timing measure and hex dump for logging, and serial path
 * lookup from COM numbers and the WB port table. It also scales integers, maps points through
 * calibration coefficients and runs the HID WB handshake. COM_WB_HandShake writes its request and
 * then hands the polling to COM_ReadHandShakeAnswer, which takes the answer test as a parameter.
 */
#include "boardcomm/comm_helpers.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "boardcomm/hid_transport.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"
#include "platform/serial_port.h"
#include "touch/connect_pool.h"

// Eight COM numbers; a value below 1 means no port at that index.
int g_com_anValidWBCom[VALID_WB_COM_NUM] = {-1, -1, -1, -1, -1, -1, -1, -1};

// Returns the absolute distance from stamp, so a clock that moves back still gives a positive
// count. A negative stamp gives 0, and large gaps saturate at INT_MAX.
int GetElapsedMs(int64_t stamp)
{
    if (stamp < 0)
        return 0;
    int64_t d = GetTickMs() - stamp;
    if (d < 0)
        d = -d;
    return d > INT_MAX ? INT_MAX : static_cast<int>(d);
}

// Writes into a per-thread buffer, so each thread's result lasts until its next call. At most 65
// bytes are shown, each as two digits and a space: 7E 04 gives "7E 04 ". Null input or no bytes
// gives nullptr.
const char *HexDump(const unsigned char *bytes, int count)
{
    thread_local char text[65 * 3 + 1];
    if (!bytes || count <= 0)
        return nullptr;
    if (count > 65)
        count = 65;
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < count; ++i) {
        text[i * 3] = digits[bytes[i] >> 4];
        text[i * 3 + 1] = digits[bytes[i] & 0xF];
        text[i * 3 + 2] = ' ';
    }
    text[count * 3] = '\0';
    return text;
}

// Port 0 means no port: the path is emptied and 0 is returned. An unknown COM number also empties
// the path but returns -1. path must hold COM_PATH_LEN bytes, and longer device paths are cut.
int MakeComPath(int port, char *path)
{
    if (port < 0 || !path)
        return -1;
    if (port == 0) {
        path[0] = '\0';
        return 0;
    }
    const std::string name = tavimo::platform::DeviceNameOfComNumber(port);
    if (name.empty()) {
        path[0] = '\0';
        return -1;
    }
    std::snprintf(path, COM_PATH_LEN, "%s", tavimo::platform::serialPorts().devicePath(name).c_str());
    return 0;
}

// Returns the stored port number, not a status. The path is empty when that number is below 1 or
// has no device name.
int MakeComPathByIndex(int index, char *path)
{
    if (index < 0 || index >= VALID_WB_COM_NUM || !path)
        return -1;
    const int port = g_com_anValidWBCom[index];
    if (port < 1)
        path[0] = '\0';
    else
        MakeComPath(port, path);
    return port;
}

int COM_IRGetRealScreenXY(int comNo, int *x, int *y)
{
    static const char *const fn = "COM_IRGetRealScreenXY";
    if (!x || !y) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get invalid input parameter.");
        return -1;
    }
    // The calibration is copied under the pool lock so that the arithmetic below runs without
    // holding it.
    CALIBRATEINFO cal;
    int seq;
    {
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        seq = g_cPool.GetSeq(comNo);
        if (IsValidSeq(seq))
            cal = g_cPool.CalInfo[seq];
    }
    if (!IsValidSeq(seq)) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "GetSeq return (%d).", seq);
        return -1;
    }
    *x = std::abs(cal.StandardPoints[0].x - cal.StandardPoints[2].x);
    *y = std::abs(cal.StandardPoints[0].y - cal.StandardPoints[6].y);
    return 0;
}

float GetFloatValue(const float *value)
{
    return value ? *value : 0.0f;
}

// Computes c * a / b in float and truncates toward zero: a 1920, b 4096, c 2048 gives 960. A zero
// b, or a result that is not finite or is outside int range, gives 0.
int ScaleByRatio(float a, float b, int c)
{
    if (b == 0.0f)
        return 0;
    const float r = static_cast<float>(c) * a / b;
    if (!std::isfinite(r) || r >= 2147483648.0f || r < -2147483648.0f)
        return 0; // no integer to give; the conversion would be undefined
    return static_cast<int>(r);
}

// Maps a point with the eight global coefficients: x' = r0 x + r1 y + r2 xy + r3, and y' the same
// way from r4..r7. Each result is truncated, and becomes 0 when it cannot be represented as an
// int.
void PosRateTransform(int x, int y, CALPOINT *out)
{
    if (!out)
        return;
    const float *r = g_afEM2IRPosRate;
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    const float ox = r[0] * fx + r[1] * fy + r[2] * fx * fy + r[3];
    const float oy = r[4] * fx + r[5] * fy + r[6] * fx * fy + r[7];
    auto toInt = [](float v) {
        if (!std::isfinite(v) || v >= 2147483648.0f || v < -2147483648.0f)
            return 0;
        return static_cast<int>(v);
    };
    out->x = toInt(ox);
    out->y = toInt(oy);
}

// Sends 02 01 followed by zeros in a report of reportLen bytes. On success, reply receives the
// full HID_MAX_REPORT_LEN bytes, so it must be that large; on failure it is left untouched.
// Returns 0 if answered and 1 otherwise.
int COM_WB_HandShake(HIDDevice *device, int reportLen, unsigned char *reply)
{
    static const char *const fn = "COM_WB_HandShake";
    if (!device || !reply || reportLen <= 0 || reportLen > HID_MAX_REPORT_LEN)
        return 1;
    unsigned char buf[HID_MAX_REPORT_LEN] = {0x02, 0x01, 0x00};
    if (device->WriteHID(buf, reportLen) <= 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "write failed.");
        return 1;
    }
    unsigned char in[HID_MAX_REPORT_LEN] = {};
    // Byte 12 is tested in a buffer that is zeroed before each read.
    const auto isAnswer = [](const unsigned char *r) { return r[0] == 0x02 && r[1] == 0x01 && r[12] == 0x00; };
    if (COM_ReadHandShakeAnswer(device, reportLen, fn, "[HID_WB_HandShake]read failed.", "get data wrong.", isAnswer,
                                in) != 0)
        return 1;
    std::memcpy(reply, in, HID_MAX_REPORT_LEN);
    return 0;
}

// Each try sleeps 60 ms before reading. A read failure ends the wait at once. A report that fails
// isAnswer is retried until HANDSHAKE_LIMIT_MS have passed since the first try, so at least one
// read is always made.
int COM_ReadHandShakeAnswer(HIDDevice *device, int reportLen, const char *fn, const char *readFailText,
                            const char *wrongText, bool (*isAnswer)(const unsigned char *in), unsigned char *in)
{
    const int64_t start = GetTickMs();
    for (;;) {
        SleepMs(60);
        std::memset(in, 0, HID_MAX_REPORT_LEN);
        const int n = device->ReadHID(in, reportLen);
        if (n <= 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "%s", readFailText);
            return 1;
        }
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "return (%d)-(%s).", n, HexDump(in, n));
        if (isAnswer(in))
            return 0;
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "%s", wrongText);
        if (GetElapsedMs(start) >= HANDSHAKE_LIMIT_MS) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "no answer within %d ms.", HANDSHAKE_LIMIT_MS);
            return 1;
        }
    }
}
