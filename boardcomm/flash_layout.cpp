/*
 * Converts board settings to and from FLASH_DATA_LEN blocks, each laid out at fixed byte offsets.
 * Most 16-bit fields are little-endian through FlashPut16 and FlashGet16, calibration points are
 * big-endian, and floats are stored as their IEEE bits, low byte first. Each pack function except
 * FlashPackSn zeroes the block before writing, so unused bytes read back as 0; FlashPackSn copies
 * raw record bytes instead. CalcAutoCalibrateParams derives the scale and offset pairs that
 * FlashPackAutoCali stores.
 */
#include "boardcomm/flash_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/config_globals.h"
#include "foundation/debug_log.h"

// Writes the low 16 bits, low byte first, so 0x1234 becomes 34 12; higher bits are dropped.
void FlashPut16(uint8_t *d, int offset, int value)
{
    d[offset] = static_cast<uint8_t>(value & 0xFF);
    d[offset + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// Returns 0 to 65535, so a field written from a negative value reads back positive.
int FlashGet16(const uint8_t *d, int offset)
{
    return d[offset] | d[offset + 1] << 8;
}

namespace {

void PutBE16(uint8_t *d, int offset, int value)
{
    d[offset] = static_cast<uint8_t>((value >> 8) & 0xFF);
    d[offset + 1] = static_cast<uint8_t>(value & 0xFF);
}

int GetBE16(const uint8_t *d, int offset)
{
    return d[offset] << 8 | d[offset + 1];
}

// The byte order comes from the shifts rather than from the host, so the block layout is the same
// on every host.
void PutFloat(uint8_t *d, int offset, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    for (int i = 0; i < 4; ++i)
        d[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
}

float GetFloat(const uint8_t *d, int offset)
{
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<uint32_t>(d[offset + i]) << (8 * i);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// First point and number of points of each calibration group, and where the
// points start in the block.
struct CalGroup {
    int first;
    int count;
    int offset;
};
// Seventeen points in three blocks. Group 0 holds points 0-4 from byte 1, after the write count in
// byte 0; groups 1 and 2 hold six points each from byte 0, four bytes per point.
constexpr CalGroup kCalGroups[3] = {{0, 5, 1}, {5, 6, 0}, {11, 6, 0}};

} // namespace

void FlashPackSubtype(const BOARDINFO &info, uint8_t *d)
{
    std::memset(d, 0, FLASH_DATA_LEN);
    // The subtype goes in bytes 0-11 and the BOM number in bytes 12-26.
    std::memcpy(d, info.acSubType, 12);
    std::memcpy(d + 12, info.acBomNo, 15);
}

void FlashUnpackSubtype(const uint8_t *d, BOARDINFO *info)
{
    std::memcpy(info->acSubType, d, 12);
    // Terminated here whatever the block holds.
    info->acSubType[BOARDINFO_SUBTYPE_LEN - 1] = 0;
    std::memcpy(info->acBomNo, d + 12, 15);
    info->acBomNo[15] = 0;
}

void FlashPackSn(const BOARDINFO &info, uint8_t *d)
{
    // The block carries the serial-number field and the fields after it, as
    // boards burned so far hold it.
    static_assert(offsetof(BOARDINFO, acSerialNum) + FLASH_DATA_LEN <= sizeof(BOARDINFO), "SN block inside record");
    std::memcpy(d, reinterpret_cast<const uint8_t *>(&info) + offsetof(BOARDINFO, acSerialNum), FLASH_DATA_LEN);
}

void FlashUnpackSn(const uint8_t *d, BOARDINFO *info)
{
    int n = 0;
    // The serial number ends at the first 0xFF byte or after BOARDINFO_SN_LEN bytes. For example,
    // two bytes followed by FF give n = 2.
    while (n < BOARDINFO_SN_LEN && d[n] != 0xFF)
        ++n;
    std::memcpy(info->acSerialNum, d, static_cast<size_t>(n));
    // Terminate after the copied bytes; a full field loses its last byte to
    // the terminator. (Zeroing the last copied byte would cut one character
    // off every serial number that ends at an FF.)
    if (n < BOARDINFO_SN_LEN)
        info->acSerialNum[n] = 0;
    else
        info->acSerialNum[BOARDINFO_SN_LEN - 1] = 0;
}

// One byte per field, so values above 255 keep only their low byte.
void FlashPackDefaults(const BOARDINFO &info, uint8_t *d)
{
    std::memset(d, 0, FLASH_DATA_LEN);
    d[0] = static_cast<uint8_t>(info.nExpressKey);
    d[1] = static_cast<uint8_t>(info.nLeftHotkeyNum);
    d[2] = static_cast<uint8_t>(info.nRightHotkeyNum);
    d[3] = static_cast<uint8_t>(info.nBottomHotkeyNum);
    d[4] = static_cast<uint8_t>(info.nHardkeyNum);
    d[5] = static_cast<uint8_t>(info.nHotkeyWidth);
    d[6] = static_cast<uint8_t>(info.nHotkeyHeight);
    d[7] = static_cast<uint8_t>(info.nHotkeyInterval);
}

void FlashUnpackDefaults(const uint8_t *d, BOARDINFO *info)
{
    info->nExpressKey = d[0];
    info->nLeftHotkeyNum = d[1];
    info->nRightHotkeyNum = d[2];
    info->nBottomHotkeyNum = d[3];
    info->nHardkeyNum = d[4];
    info->nHotkeyWidth = d[5];
    info->nHotkeyHeight = d[6];
    info->nHotkeyInterval = d[7];
    info->nKeyType = d[8];
}

void FlashPackPrivate(const uint8_t *parm, int count, const BOARDINFO &info, uint8_t *d)
{
    std::memset(d, 0, FLASH_DATA_LEN);
    // Copies up to FLASH_PRIVATE_MAX bytes of parm, none for a negative count. The clamped count
    // goes in byte 26, the gesture flag in byte 31 and the gesture Y range in bytes 32-35.
    const int n = std::clamp(count, 0, FLASH_PRIVATE_MAX);
    std::memcpy(d, parm, static_cast<size_t>(n));
    d[26] = static_cast<uint8_t>(n);
    d[31] = static_cast<uint8_t>(info.nSupportGes);
    FlashPut16(d, 32, info.nGesStartY);
    FlashPut16(d, 34, info.nGesEndY);
}

void FlashPackPrivate2(const uint8_t *parm, int count, uint8_t *d)
{
    std::memset(d, 0, FLASH_DATA_LEN);
    std::memcpy(d, parm, static_cast<size_t>(std::clamp(count, 0, FLASH_PRIVATE_MAX)));
}

// Three 16-bit intervals at bytes 0, 2 and 4.
void FlashPackSleep(const SLEEPINTERVAL &sleep, uint8_t *d)
{
    std::memset(d, 0, FLASH_DATA_LEN);
    for (int i = 0; i < 3; ++i)
        FlashPut16(d, 2 * i, sleep.nInterval[i]);
}

void FlashUnpackSleep(const uint8_t *d, SLEEPINTERVAL *sleep)
{
    for (int i = 0; i < 3; ++i)
        sleep->nInterval[i] = FlashGet16(d, 2 * i);
}

// kx, xoffset, ky and yoffset in that order, two bytes each.
void FlashPackAutoCali(const AUTOCALIPARAM &param, uint8_t *d)
{
    std::memset(d, 0, FLASH_DATA_LEN);
    FlashPut16(d, 0, param.kx);
    FlashPut16(d, 2, param.xoffset);
    FlashPut16(d, 4, param.ky);
    FlashPut16(d, 6, param.yoffset);
}

// Corners are stored smallest first: x0 500 with x1 100 puts 100 at byte 1 and 500 at byte 5. The
// key codes go to bytes 9-11 and the low byte of keyCount to byte 12.
void FlashPackKey(int index, int x0, int y0, int x1, int y1, uint8_t k0, uint8_t k1, uint8_t k3, int keyCount,
                  uint8_t *d)
{
    std::memset(d, 0, FLASH_DATA_LEN);
    d[0] = static_cast<uint8_t>(index);
    FlashPut16(d, 1, std::min(x0, x1));
    FlashPut16(d, 3, std::min(y0, y1));
    FlashPut16(d, 5, std::max(x0, x1));
    FlashPut16(d, 7, std::max(y0, y1));
    d[9] = k0;
    d[10] = k1;
    d[11] = k3;
    d[12] = static_cast<uint8_t>(keyCount & 0xFF);
}

void FlashPackDisplay(const BOARDINFO &info, uint8_t *d)
{
    std::memset(d, 0, FLASH_DATA_LEN);
    FlashPut16(d, 0, info.nScrX0);
    FlashPut16(d, 2, info.nScrY0);
    FlashPut16(d, 4, info.nScrX1);
    FlashPut16(d, 6, info.nScrY1);
}

void FlashUnpackDisplay(const uint8_t *d, BOARDINFO *info)
{
    info->nScrX0 = FlashGet16(d, 0);
    info->nScrY0 = FlashGet16(d, 2);
    info->nScrX1 = FlashGet16(d, 4);
    info->nScrY1 = FlashGet16(d, 6);
}

void FlashPackPosRate(int group, const float *rates, int count, uint8_t *d)
{
    std::memset(d, 0, FLASH_DATA_LEN);
    d[0] = static_cast<uint8_t>(group);
    // At most eight rates, each four bytes, after the group byte, filling bytes 1-32.
    const int n = std::clamp(count, 0, 8);
    for (int i = 0; i < n; ++i)
        PutFloat(d, 1 + 4 * i, rates[i]);
}

void FlashUnpackPosRate(const uint8_t *d, float *rates)
{
    for (int i = 0; i < 8; ++i)
        rates[i] = GetFloat(d, 4 * i);
}

void FlashPackCalGroup(int group, int writeCount, const CALPOINT *points, uint8_t *d)
{
    std::memset(d, 0, FLASH_DATA_LEN);
    // An unknown group leaves an all-zero block.
    if (group < 0 || group > 2)
        return;
    const CalGroup &g = kCalGroups[group];
    if (group == 0)
        d[0] = static_cast<uint8_t>(writeCount);
    for (int i = 0; i < g.count; ++i) {
        PutBE16(d, g.offset + 4 * i, points[g.first + i].x);
        PutBE16(d, g.offset + 4 * i + 2, points[g.first + i].y);
    }
}

void FlashUnpackCalGroup(int group, const uint8_t *d, CALPOINT *points)
{
    if (group < 0 || group > 2)
        return;
    const CalGroup &g = kCalGroups[group];
    for (int i = 0; i < g.count; ++i) {
        points[g.first + i].x = GetBE16(d, g.offset + 4 * i);
        points[g.first + i].y = GetBE16(d, g.offset + 4 * i + 2);
    }
}

// All four gains are checked before anything is written, so a rejected set leaves d untouched.
// Gains are stored inverted: 0 is written as 7 and 7 as 0.
bool FlashPackIncr(const int *gains, uint8_t *d)
{
    for (int i = 0; i < 4; ++i) {
        if (gains[i] < 0 || gains[i] > 7)
            return false;
    }
    std::memset(d, 0, FLASH_DATA_LEN);
    for (int i = 0; i < 4; ++i)
        d[i] = static_cast<uint8_t>(7 - gains[i]);
    return true;
}

void FlashUnpackIncr(const uint8_t *d, int *gains)
{
    for (int i = 0; i < 4; ++i)
        gains[i] = 7 - d[i];
}

void FlashUnpackTubeGain(const uint8_t *d, float *gains)
{
    // Four 0xFF bytes at the start mean no gains were stored, and every gain then defaults to 1.0.
    if (d[0] == 0xFF && d[1] == 0xFF && d[2] == 0xFF && d[3] == 0xFF) {
        for (int i = 0; i < 4; ++i)
            gains[i] = 1.0f;
        return;
    }
    for (int i = 0; i < 4; ++i)
        gains[i] = GetFloat(d, 4 * i);
}

// The command goes in byte 0 and the value's low byte in byte 1.
void FlashPackCapLMD(int command, int value, uint8_t *d)
{
    std::memset(d, 0, FLASH_DATA_LEN);
    d[0] = static_cast<uint8_t>(command);
    d[1] = static_cast<uint8_t>(value);
}

// Uses only points 1, 3, 5 and 7. The x spans come from the means of points 1 and 7 and of points
// 3 and 5, and the y spans from points 1 and 3 and from points 5 and 7. The scale maps the span
// onto 30719, and an empty span gives scale 0.
void CalcAutoCalibrateParams(const CALPOINT *points, AUTOCALIPARAM *out)
{
    if (!points || !out)
        return;
    const double xs1 = (points[7].x + points[1].x) / 2;
    const double xs2 = (points[5].x + points[3].x) / 2;
    const double ys1 = (points[3].y + points[1].y) / 2;
    const double ys2 = (points[7].y + points[5].y) / 2;
    const double kx = xs2 == xs1 ? 0.0 : 30719.0 / (xs2 - xs1);
    const double ky = ys2 == ys1 ? 0.0 : 30719.0 / (ys2 - ys1);
    const double m = g_nNoDriverMultipleValue;
    // Truncates toward zero and stores the magnitude, so offsets and scales lose their sign; NaN
    // also gives 0.
    auto absTrunc = [](double v) {
        const double t = std::trunc(v);
        // Beyond int the board could not use the value anyway; keep it defined.
        if (!(std::fabs(t) < 2147483647.0))
            return 0;
        return std::abs(static_cast<int>(t));
    };
    // Example: xs1 1000 and xs2 31719 give kx 1.0, and xoffset is 1023 - 1000 + 0.5 truncated to
    // 23. With g_nNoDriverMultipleValue 100, the stored kx is 100.
    out->xoffset = absTrunc(1023.0 - xs1 * kx + 0.5);
    out->yoffset = absTrunc(1023.0 - ys1 * ky + 0.5);
    out->kx = absTrunc(kx * m + 0.5);
    out->ky = absTrunc(ky * m + 0.5);
    WriteDebugLog(LOG_COM, "CalcAutoCalibrateParams", LOG_LEVEL_DETAIL,
                  "xs1[%f],xs2[%f],ys1[%f],ys2[%f], kx=%f,ky=%f,xoffset=%d,yoffset=%d,nkx=%d,nky=%d", xs1, xs2, ys1,
                  ys2, kx, ky, out->xoffset, out->yoffset, out->kx, out->ky);
}
