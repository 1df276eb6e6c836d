// The OEM board's commands and flash blocks.
#include <algorithm>
#include <cstring>

#include "boardcomm/comm_helpers.h"
#include "boardcomm/hid_enum.h"
#include "boardcomm/oem_board.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"

namespace {

// Delay before each read in the polling loops below, so a board gets 60 ms to answer before every
// read attempt.
constexpr int kPollMs = 60;
// Time limit for a block-write acknowledgement; if reads return at once, that is at most about
// 10000 / 60 ≈ 166 polls.
constexpr int kFlashWriteLimitMs = 10000;
// Time limit for the work-mode echo; the loop uses <=, so it may still poll at the 9999 ms mark.
constexpr int kWorkModeLimitMs = 9999;
// A board that keeps streaming other reports must not hold the handshake
// for ever.
constexpr int kHandshakeReads = 50;
// Limit used by OEM_SetHotkeyInfo: it succeeds only when fewer than 30 key blocks were written.
constexpr int kMaxKeyBlocks = 30;

// Sends one 64-byte report and maps WriteHID's byte count to 0 (more than zero bytes written) or
// 1. The report must point to at least OEM_REPORT_LEN bytes, since all 64 are copied into the
// local buffer that is handed to WriteHID.
int Write(HIDDevice *device, const unsigned char *report, const char *fn)
{
    unsigned char buf[OEM_REPORT_LEN] = {};
    std::memcpy(buf, report, OEM_REPORT_LEN);
    if (DebugLogWanted(LOG_COM, LOG_LEVEL_TRACE))
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "write (%s)", HexDump(buf, OEM_REPORT_LEN));
    return device->WriteHID(buf, OEM_REPORT_LEN) > 0 ? 0 : 1;
}

// Builds the short command FE b1 b2 and zero-pads it to 64 bytes. With withB2 false, byte 2 stays
// zero whatever b2 is, so FE A0 and FE A4 go out as FE xx 00 followed by zeros.
int Command(HIDDevice *device, unsigned char b1, unsigned char b2, const char *fn, bool withB2 = true)
{
    unsigned char r[OEM_REPORT_LEN] = {0xFE, b1};
    if (withB2)
        r[2] = b2;
    return Write(device, r, fn);
}

// Clears the 64-byte buffer first, so a short or failed read leaves zeros rather than stale bytes
// behind the reply checks. The result is ReadHID's count, and callers treat any value of zero or
// less as failure.
int Read(HIDDevice *device, unsigned char *out, const char *fn)
{
    std::memset(out, 0, OEM_REPORT_LEN);
    const int n = device->ReadHID(out, OEM_REPORT_LEN);
    if (n > 0 && DebugLogWanted(LOG_COM, LOG_LEVEL_TRACE))
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "read (%s)", HexDump(out, OEM_REPORT_LEN));
    return n;
}

// Writes the value as two bytes, low byte first; for example, 300 becomes 0x2C 0x01. Bits above 16
// are dropped.
void Put16(unsigned char *d, int value)
{
    d[0] = static_cast<unsigned char>(value);
    d[1] = static_cast<unsigned char>(value >> 8);
}

// Reverses Put16: 0x2C 0x01 gives 300. The result is always 0..65535.
int Get16(const unsigned char *d)
{
    return d[0] | d[1] << 8;
}

// Bounded copy of a flash text into a fixed field, always terminated there.
void TextFromFlash(char *dst, int cap, const unsigned char *src, int n)
{
    std::memset(dst, 0, static_cast<size_t>(cap));
    // At most cap - 1 bytes are copied, so the memset leaves a terminator; for example, n = 15
    // with cap = 10 copies 9 bytes. The text still ends early at any zero byte inside the source.
    std::memcpy(dst, src, static_cast<size_t>(std::min(n, cap - 1)));
}

} // namespace

// Sends FE B0 block followed by the 61 data bytes (3 + 61 = 64). It then polls until the board
// answers FE B1 block 00 or 10 s pass. Reports that do not match, such as touch frames, are
// dropped, and the loop keeps reading. The data buffer must hold at least 61 bytes.
int OEM_Write(const unsigned char *data, HIDDevice *device, int block)
{
    static const char *const fn = "OEM_Write";
    if (!data || !device)
        return 1;
    unsigned char r[OEM_REPORT_LEN] = {0xFE, 0xB0, static_cast<unsigned char>(block)};
    std::memcpy(r + 3, data, OEM_BLOCK_LEN);
    if (Write(device, r, fn) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "write failed.");
        return 1;
    }
    const int64_t start = GetTickMs();
    while (GetElapsedMs(start) < kFlashWriteLimitMs) {
        SleepMs(kPollMs);
        unsigned char in[OEM_REPORT_LEN];
        // A reply with the right header but a nonzero status byte is not accepted, so a board that
        // keeps rejecting the block runs into the time limit and the call returns 1.
        if (Read(device, in, fn) > 0 && in[0] == 0xFE && in[1] == 0xB1 && in[2] == block && in[3] == 0)
            return 0;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "block[%02x] not acknowledged.", block);
    return 1;
}

// Requests a block with FE B2 block and checks only the single report read 60 ms later. Any other
// report arriving first, a touch frame for example, makes the call fail. data must hold 61 bytes.
int OEM_Read(unsigned char *data, HIDDevice *device, int block)
{
    static const char *const fn = "OEM_Read";
    if (!data || !device)
        return 1;
    if (Command(device, 0xB2, static_cast<unsigned char>(block), fn) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "write failed.");
        return 1;
    }
    SleepMs(kPollMs);
    unsigned char in[OEM_REPORT_LEN];
    if (Read(device, in, fn) <= 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read failed.");
        return 1;
    }
    if (in[0] != 0xFE || in[1] != 0xB3 || in[2] != block) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get data error");
        return 1;
    }
    // Bytes 3..63 of the reply are exactly the 61-byte block.
    std::memcpy(data, in + 3, OEM_BLOCK_LEN);
    return 0;
}

// Sends FE A0 and reads up to 50 reports, looking for FE A1. A failed read aborts at once. A
// report that does not match is logged and the next one is read, so a board that keeps streaming
// frames gives up after 50 polls (at least 3 s of sleeps).
int OEM_HandShake(HIDDevice *device, unsigned char *out, int length)
{
    static const char *const fn = "OEM_HandShake";
    if (!device || !out || length < 8)
        return 1;
    if (Command(device, 0xA0, 0, fn, false) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "write failed.");
        return 1;
    }
    for (int i = 0; i < kHandshakeReads; ++i) {
        SleepMs(kPollMs);
        unsigned char in[OEM_REPORT_LEN];
        if (Read(device, in, fn) <= 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read failed.");
            return 1;
        }
        if (in[0] == 0xFE && in[1] == 0xA1) {
            // Copies min(length, 62) bytes starting at reply byte 2; with length 8 exactly 8 bytes
            // are copied. out must be that large.
            std::memcpy(out, in + 2, static_cast<size_t>(std::min(length, OEM_REPORT_LEN - 2)));
            return 0;
        }
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get data wrong.");
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "no handshake reply.");
    return 1;
}

// Sends FE A2 mode and waits up to about 10 s for the echo FE A3 mode. The echo byte is compared
// with the int mode, so only modes 0..255 can ever be matched.
int OEM_SetWorkMode(HIDDevice *device, int mode)
{
    static const char *const fn = "OEM_SetWorkMode";
    if (!device)
        return 1;
    if (Command(device, 0xA2, static_cast<unsigned char>(mode), fn) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "write failed.");
        return 1;
    }
    const int64_t start = GetTickMs();
    while (GetElapsedMs(start) <= kWorkModeLimitMs) {
        SleepMs(kPollMs);
        unsigned char in[OEM_REPORT_LEN];
        if (Read(device, in, fn) > 0 && in[0] == 0xFE && in[1] == 0xA3 && in[2] == mode) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "end OK");
            return 0;
        }
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set work mode (%d) failed.", mode);
    return 1;
}

int OEM_ChangeToDriverModeAfterSavingCaliInfo(HIDDevice *device)
{
    static const char *const fn = "OEM_ChangeToDriverModeAfterSavingCaliInfo";
    // Mode 1 is the one this function's log lines call driver mode. The return value is
    // OEM_SetWorkMode's 0 or 1, unchanged.
    const int r = OEM_SetWorkMode(device, 1);
    if (r == 0)
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "set work mode to driver (%d) OK.", 1);
    else
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set work mode to driver (%d) failed.", 1);
    return r;
}

int OEM_ReplyHeartbeat(HIDDevice *device)
{
    // Sends the bare FE A4 report and does not wait for any reply. Returns 1 only for a null
    // device; otherwise it returns Write's result.
    return device ? Command(device, 0xA4, 0, "OEM_ReplyHeartbeat", false) : 1;
}

int OEM_GetFlashState(HIDDevice *device)
{
    static const char *const fn = "OEM_GetFlashState";
    unsigned char d[OEM_BLOCK_LEN];
    // A failed tag-block read is reported as OEM_FLASH_READ_FAILED (1), not as an uninitialised
    // flash.
    if (OEM_Read(d, device, OEM_BLOCK_TAG) != 0)
        return OEM_FLASH_READ_FAILED;
    // Only the first six bytes are compared with the marker that OEM_SetInitInfo writes. Any other
    // content, an erased block included, counts as uninitialised.
    if (std::memcmp(d, "PZNHID", 6) == 0)
        return OEM_FLASH_INIT;
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "can't find (PZNHID) flag.");
    return OEM_FLASH_UNINIT;
}

// Requests the hotkey block itself, without OEM_Read, and reads one reply with the same header
// checks. Only slot 0 of each array is filled. Byte 0 of the block is skipped. Byte 1 goes to
// anPresent[0], bytes 2..9 to the four 16-bit corners (low byte first), bytes 10..12 to the three
// key codes and byte 13 to nKeyNum.
int OEM_GetHotkeyInfo(HIDDevice *device, HOTKEYPOSINFO *keys)
{
    static const char *const fn = "OEM_GetHotkeyInfo";
    if (!device || !keys)
        return 1;
    if (Command(device, 0xB2, OEM_BLOCK_HOTKEY, fn) != 0)
        return 1;
    SleepMs(kPollMs);
    unsigned char in[OEM_REPORT_LEN];
    if (Read(device, in, fn) <= 0 || in[0] != 0xFE || in[1] != 0xB3 || in[2] != OEM_BLOCK_HOTKEY) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read failed.");
        return 1;
    }
    const unsigned char *d = in + 3;
    keys->anPresent[0] = d[1];
    keys->anX0[0] = Get16(d + 2);
    keys->anY0[0] = Get16(d + 4);
    keys->anX1[0] = Get16(d + 6);
    keys->anY1[0] = Get16(d + 8);
    keys->aucK0[0] = d[10];
    keys->aucK1[0] = d[11];
    keys->aucK3[0] = d[12];
    keys->nKeyNum = d[13];
    return 0;
}

// Reads the subtype, serial, default, private and hotkey blocks in that order and stops at the
// first failure. Fields already filled by that point stay in info, so on a return of 1 the record
// is partly updated.
int OEM_GetFlashInfo(HIDDevice *device, BOARDINFO *info, HOTKEYPOSINFO *keys)
{
    static const char *const fn = "OEM_GetFlashInfo";
    if (!device || !info || !keys)
        return 1;
    unsigned char d[OEM_BLOCK_LEN];
    if (OEM_Read(d, device, OEM_BLOCK_SUBTYPE) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read subtype failed.");
        return 1;
    }
    // Subtype takes block bytes 0..11 and the BOM takes bytes 12..26, the same fixed widths
    // OEM_SetSubtypeInfo writes.
    TextFromFlash(info->acSubType, BOARDINFO_SUBTYPE_LEN, d, 12);
    TextFromFlash(info->acBomNo, BOARDINFO_BOM_LEN, d + 12, 15);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "read subtype(%s), bom(%s) OK.", info->acSubType, info->acBomNo);

    if (OEM_Read(d, device, OEM_BLOCK_SN) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read sn failed.");
        return 1;
    }
    // The text ends before the first erased byte, and its last character is
    // given up to the terminator (as the board's own tools read it). An
    // erased block gives an empty text.
    const unsigned char *ff = std::find(d, d + BOARDINFO_SN_LEN, 0xFF);
    // Example: bytes "AB12" followed by 0xFF give len 4, and the field becomes "AB1". When no 0xFF
    // appears within BOARDINFO_SN_LEN bytes, len is that full length and the field's last byte
    // becomes the terminator.
    const int len = static_cast<int>(ff - d);
    std::memset(info->acSerialNum, 0, BOARDINFO_SN_LEN);
    if (len > 0) {
        std::memcpy(info->acSerialNum, d, static_cast<size_t>(len));
        info->acSerialNum[len - 1] = '\0';
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "read sn(%.30s) OK.", info->acSerialNum);

    if (OEM_Read(d, device, OEM_BLOCK_DEFAULT) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read default parameters failed.");
        return 1;
    }
    // Bytes 0..8 of the default block map one to one onto these counts. OEM_SetDefaultInfo writes
    // only bytes 0..7, so after a write by this code nKeyType reads back as 0.
    info->nExpressKey = d[0];
    info->nLeftHotkeyNum = d[1];
    info->nRightHotkeyNum = d[2];
    info->nBottomHotkeyNum = d[3];
    info->nHardkeyNum = d[4];
    info->nHotkeyWidth = d[5];
    info->nHotkeyHeight = d[6];
    info->nHotkeyInterval = d[7];
    info->nKeyType = d[8];

    if (OEM_Read(d, device, OEM_BLOCK_PRIVATE) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "read private parameters failed.");
        return 1;
    }
    // Thirty raw parameter bytes are copied. The count is taken from byte 0, which is also
    // aucParm[0].
    std::memcpy(info->aucParm, d, 30);
    info->nParmNum = d[0];

    if (OEM_GetHotkeyInfo(device, keys) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get hotkey info failed.");
        return 1;
    }
    return 0;
}

// The calibration block holds 15 points of 4 bytes each, starting at byte 1 (1 + 60 = 61 bytes).
// Unlike the hotkey blocks, each value is high byte first: 01 2C 00 64 gives x = 300 and y = 100.
int OEM_GetCalibrateInfo(HIDDevice *device, CALPOINT *points)
{
    if (!points)
        return 1;
    unsigned char d[OEM_BLOCK_LEN];
    if (OEM_Read(d, device, OEM_BLOCK_CALIBRATE) != 0)
        return 1;
    for (int i = 0; i < OEM_CAL_POINTS; ++i) {
        const unsigned char *p = d + 1 + 4 * i;
        points[i].x = p[0] << 8 | p[1];
        points[i].y = p[2] << 8 | p[3];
    }
    return 0;
}

int OEM_SetInitInfo(const BOARDINFO *info, HIDDevice *device)
{
    if (!info)
        return 1;
    // The tag block is the six marker bytes followed by 55 zero bytes. info is checked for null
    // but none of its fields are used.
    unsigned char d[OEM_BLOCK_LEN] = {};
    std::memcpy(d, "PZNHID", 6);
    return OEM_Write(d, device, OEM_BLOCK_TAG);
}

int OEM_SetSubtypeInfo(const BOARDINFO *info, HIDDevice *device)
{
    if (!info)
        return 1;
    unsigned char d[OEM_BLOCK_LEN] = {};
    std::memcpy(d, info->acSubType, 12);
    std::memcpy(d + 12, info->acBomNo, 15);
    return OEM_Write(d, device, OEM_BLOCK_SUBTYPE);
}

int OEM_SetSnInfo(const BOARDINFO *info, HIDDevice *device)
{
    if (!info)
        return 1;
    // The assertion keeps the 61-byte copy inside BOARDINFO. The block therefore carries the
    // serial field plus whatever record bytes follow it up to 61 bytes.
    static_assert(offsetof(BOARDINFO, acSerialNum) + OEM_BLOCK_LEN <= sizeof(BOARDINFO), "serial block in record");
    unsigned char d[OEM_BLOCK_LEN];
    std::memcpy(d, reinterpret_cast<const unsigned char *>(info) + offsetof(BOARDINFO, acSerialNum), OEM_BLOCK_LEN);
    return OEM_Write(d, device, OEM_BLOCK_SN);
}

int OEM_SetDefaultInfo(const BOARDINFO *info, HIDDevice *device)
{
    if (!info)
        return 1;
    unsigned char d[OEM_BLOCK_LEN] = {};
    // Each of the eight counts is cut to one byte, so a width of 300 is stored as 44. Byte 8
    // (nKeyType on the read side) stays zero.
    const int32_t values[] = {info->nExpressKey, info->nLeftHotkeyNum, info->nRightHotkeyNum, info->nBottomHotkeyNum,
                              info->nHardkeyNum, info->nHotkeyWidth,   info->nHotkeyHeight,   info->nHotkeyInterval};
    for (size_t i = 0; i < sizeof values / sizeof values[0]; ++i)
        d[i] = static_cast<unsigned char>(values[i]);
    return OEM_Write(d, device, OEM_BLOCK_DEFAULT);
}

int OEM_SetPrivateInfo(const BOARDINFO *info, HIDDevice *device)
{
    if (!info)
        return 1;
    unsigned char d[OEM_BLOCK_LEN] = {};
    // A negative count copies nothing, and a count above BOARDINFO_PARM_NUM copies only that many
    // bytes. The rest of the block stays zero.
    const int n = std::clamp<int>(info->nParmNum, 0, BOARDINFO_PARM_NUM);
    std::memcpy(d, info->aucParm, static_cast<size_t>(n));
    return OEM_Write(d, device, OEM_BLOCK_PRIVATE);
}

// Packs the left, right and bottom zones into 12-byte entries starting at byte 1 (zone i at 1 +
// 12·i). A zone counts as present when either of its x values is nonzero. Absent zones stay all
// zero. Each present entry ends with the number of present zones; with left and bottom set,
// entries 0 and 2 both carry 2.
int OEM_SetSpecialHotkeyInfo(const BOARDINFO *info, HIDDevice *device)
{
    if (!info)
        return 1;
    const int32_t zones[3][4] = {{info->nHotLX0, info->nHotLY0, info->nHotLX1, info->nHotLY1},
                                 {info->nHotRX0, info->nHotRY0, info->nHotRX1, info->nHotRY1},
                                 {info->nHotBX0, info->nHotBY0, info->nHotBX1, info->nHotBY1}};
    int present = 0;
    for (const auto &z : zones)
        present += z[0] != 0 || z[2] != 0;
    unsigned char d[OEM_BLOCK_LEN] = {};
    for (int i = 0; i < 3; ++i) {
        const auto &z = zones[i];
        if (z[0] == 0 && z[2] == 0)
            continue;
        unsigned char *e = d + 1 + 12 * i;
        // Corners are normalised with min and max, so the zone may be given in either order. Each
        // coordinate is stored low byte first and cut to 16 bits.
        Put16(e, std::min(z[0], z[2]));
        Put16(e + 2, std::min(z[1], z[3]));
        Put16(e + 4, std::max(z[0], z[2]));
        Put16(e + 6, std::max(z[1], z[3]));
        for (int k = 0; k < 3; ++k)
            e[8 + k] = info->aucSpecialKey[3 * i + k];
        e[11] = static_cast<unsigned char>(present);
    }
    return OEM_Write(d, device, OEM_BLOCK_HOTKEY);
}

// Writes one hotkey block for each present slot, stopping at the first failed write. In each
// block, byte 0 is the running write index, bytes 1..8 are the normalised corners, bytes 9..11 are
// the key codes and byte 12 is nKeyNum.
int OEM_SetHotkeyInfo(const HOTKEYPOSINFO *keys, HIDDevice *device, const BOARDINFO *info)
{
    static const char *const fn = "OEM_SetHotkeyInfo";
    if (!keys || !device || !info)
        return 1;
    int written = 0;
    for (int i = 0; i < HOTKEYPOS_KEY_NUM; ++i) {
        // This check runs before each slot, so a 31st block is never written. If 30 blocks were
        // written, the final test below fails anyway: success needs at most 29 key blocks.
        if (written > kMaxKeyBlocks - 1) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get key info error.");
            return 1;
        }
        unsigned char d[OEM_BLOCK_LEN] = {};
        // With a key count of 0, present slots are skipped. A single all-zero block is written at
        // the first slot whose flag is 0, and its result is ignored. If every slot is flagged
        // present, nothing is written and the call returns 0.
        if (keys->nKeyNum == 0) {
            if (keys->anPresent[i] == 0) {
                OEM_Write(d, device, OEM_BLOCK_HOTKEY);
                break;
            }
            continue;
        }
        if (keys->anPresent[i] == 0)
            continue;
        // The index counts written blocks, not slots: with slots 2 and 5 present, they go out as 0
        // and 1.
        d[0] = static_cast<unsigned char>(written);
        Put16(d + 1, std::min(keys->anX0[i], keys->anX1[i]));
        Put16(d + 3, std::min(keys->anY0[i], keys->anY1[i]));
        Put16(d + 5, std::max(keys->anX0[i], keys->anX1[i]));
        Put16(d + 7, std::max(keys->anY0[i], keys->anY1[i]));
        d[9] = keys->aucK0[i];
        d[10] = keys->aucK1[i];
        d[11] = keys->aucK3[i];
        d[12] = static_cast<unsigned char>(keys->nKeyNum);
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "X0[%d],Y0[%d],X1[%d],Y1[%d],K0[%d],K1[%d],K3[%d],keynum[%d]",
                      keys->anX0[i], keys->anY0[i], keys->anX1[i], keys->anY1[i], keys->aucK0[i], keys->aucK1[i],
                      keys->aucK3[i], keys->nKeyNum);
        if (OEM_Write(d, device, OEM_BLOCK_HOTKEY) != 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set key info[%d][%d] failed.", i, written);
            return 1;
        }
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "set key info[%d][%d][%s] OK.", i, written, HexDump(d, 13));
        ++written;
    }
    if (written < kMaxKeyBlocks) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "set key info OK.");
        return 0;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get key info error.");
    return 1;
}

// Inverse of OEM_GetCalibrateInfo: byte 0 is zero and each coordinate is split high byte first and
// cut to 16 bits. A null device is caught only by OEM_Write.
int OEM_SetCalibrateInfo(HIDDevice *device, const CALPOINT *points)
{
    if (!points)
        return 1;
    unsigned char d[OEM_BLOCK_LEN] = {};
    for (int i = 0; i < OEM_CAL_POINTS; ++i) {
        unsigned char *p = d + 1 + 4 * i;
        p[0] = static_cast<unsigned char>(points[i].x >> 8);
        p[1] = static_cast<unsigned char>(points[i].x);
        p[2] = static_cast<unsigned char>(points[i].y >> 8);
        p[3] = static_cast<unsigned char>(points[i].y);
    }
    return OEM_Write(d, device, OEM_BLOCK_CALIBRATE);
}

// Writes an all-zero start marker, the calibration block and an all-zero end marker, stopping at
// the first failure. Any failure is logged, and the board is switched to mode 1 before returning
// 1. On success the work mode is left unchanged. Bad arguments give -1, which is distinct from the
// 1 of a failed write.
int OEM_SaveCalibrateInfo(HIDDevice *device, const CALPOINT *points, int seq)
{
    static const char *const fn = "OEM_SaveCalibrateInfo";
    if (!device || !points || seq < 0)
        return -1;
    const unsigned char zero[OEM_BLOCK_LEN] = {};
    const char *failed = nullptr;
    if (OEM_Write(zero, device, OEM_BLOCK_START) != 0)
        failed = "can not start flash to write.";
    else if (OEM_SetCalibrateInfo(device, points) != 0)
        failed = "set calibrate info to flash failed";
    else if (OEM_Write(zero, device, OEM_BLOCK_END) != 0)
        failed = "Can't end flash writing.";
    if (failed) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "%s", failed);
        OEM_ChangeToDriverModeAfterSavingCaliInfo(device);
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "save calibrate info OK");
    return 0;
}

int OEM_Detect(int index, int *boardType)
{
    static const char *const fn = "OEM_Detect";
    // The index is checked against the global HID name list before it is used.
    if (index < 0 || index >= g_com_strlistHidDevName.size())
        return 1;
    const QByteArray path = g_com_strlistHidDevName[index].toLocal8Bit();
    HIDDevice device;
    // CloseHID runs even when the open fails, and again after the handshake, so every path closes
    // the device.
    if (device.OpenHID(path.constData()) <= 0) {
        device.CloseHID();
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "open hid failed.");
        return 1;
    }
    unsigned char id[OEM_REPORT_LEN] = {};
    // The 64-byte buffer receives only the 8 bytes requested.
    const bool ok = OEM_HandShake(&device, id, 8) == 0;
    device.CloseHID();
    if (!ok) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "hid whiteboard handshake failed.");
        return 3;
    }
    if (boardType)
        *boardType = BOARD_TYPE_OEM;
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "handshake OK, boartype[%d].", BOARD_TYPE_OEM);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "device (%s) closed.", path.constData());
    return 0;
}

int OEM_SetFlashInfo(const BOARDINFO *info, const HOTKEYPOSINFO *keys)
{
    static const char *const fn = "OEM_SetFlashInfo";
    if (!info || !keys)
        return 1;
    // With a single entry that entry is used. Otherwise the first name containing either interface
    // string wins, and index 0 is used when none match.
    const QStringList &list = g_com_strlistHidDevName;
    if (list.isEmpty())
        return 1;
    int index = 0;
    if (list.size() > 1) {
        for (int i = 0; i < list.size(); ++i) {
            if (list[i].contains("#vid_4623&pid_011a&mi_01") || list[i].contains("#vid_2757&pid_0100&mi_01")) {
                index = i;
                break;
            }
        }
    }
    const QByteArray path = list[index].toLocal8Bit();
    HIDDevice device;
    if (device.OpenHID(path.constData()) <= 0) {
        device.CloseHID();
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "open (%s) failed.", path.constData());
        return 1;
    }
    const unsigned char zero[OEM_BLOCK_LEN] = {};
    // A failed start marker returns 51, before any block is written.
    if (OEM_Write(zero, &device, OEM_BLOCK_START) != 0) {
        device.CloseHID();
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "can not start flash to write.");
        return 51;
    }
    // Setters run in table order, and the first nonzero result is returned unchanged. For these
    // setters that result is always 1.
    const struct {
        int (*set)(const BOARDINFO *, HIDDevice *);
        const char *ok, *failed;
    } steps[] = {
        {&OEM_SetInitInfo, "set init OK", "set init failed with (%d)"},
        {&OEM_SetSubtypeInfo, "set subtype OK", "set subtype failed with (%d)"},
        {&OEM_SetSnInfo, "set sn OK", "set sn failed with (%d)"},
        {&OEM_SetDefaultInfo, "set default OK", "set default failed with (%d)"},
        {&OEM_SetPrivateInfo, "set private OK", "set private failed with (%d)"},
    };
    for (const auto &s : steps) {
        const int r = s.set(info, &device);
        if (r != 0) {
            device.CloseHID();
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, s.failed, r);
            return r;
        }
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "%s", s.ok);
    }
    int hotkeys = 0;
    // nSpecialKey == 1 selects the three-zone layout. Otherwise per-key blocks are written only
    // when some side has hotkeys; with none at all, the hotkey block is left untouched and the
    // result stays 0.
    if (info->nSpecialKey == 1)
        hotkeys = OEM_SetSpecialHotkeyInfo(info, &device);
    else if (info->nLeftHotkeyNum || info->nRightHotkeyNum || info->nBottomHotkeyNum)
        hotkeys = OEM_SetHotkeyInfo(keys, &device, info);
    if (hotkeys != 0) {
        device.CloseHID();
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set hotkey info failed.");
        return 30;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "set hotkey info OK.");
    // An all-zero calibration is written to clear it. A failure here is only logged, so the end
    // marker is still sent.
    const CALPOINT none[OEM_CAL_POINTS] = {};
    if (OEM_SetCalibrateInfo(&device, none) != 0)
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set initial calibrate info to flash failed");
    // A failed end marker returns 50. Success closes the device and returns 0.
    if (OEM_Write(zero, &device, OEM_BLOCK_END) != 0) {
        device.CloseHID();
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "can not end flash to write.");
        return 50;
    }
    device.CloseHID();
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "close (%s) OK.", path.constData());
    return 0;
}
