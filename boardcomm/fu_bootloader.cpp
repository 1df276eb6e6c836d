/*
 * Burns firmware, the general configuration record and the private configuration area into a HID
 * board through its bootloader, and reads those areas back. Every request is a 64-byte report that
 * starts 80 FF and a command byte. Exchange sends it and polls for a reply that echoes the request
 * header, taking the byte after the echo as the board's return code. A burn is a start (EE), one
 * E0 report per package with retries, then an end (EF); reads use A0, one package at a time.
 * Shared globals carry the connection flag, the burned-package counter and the burn and connect
 * status that callers watch.
 */
#include "boardcomm/fu_bootloader.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "boardcomm/burn_connect.h"
#include "boardcomm/comm_helpers.h"
#include "boardcomm/fw_bootloader.h"
#include "foundation/board_info.h"
#include "foundation/debug_log.h"
#include "foundation/misc_helpers.h"
#include "foundation/ms_clock.h"
#include "touch/pub_com_class.h"

// Process-wide record, zero-initialised at startup.
COMMBOARDINFO g_stCommBoardInfo = {};

namespace {

// Every request and reply is exactly this long; Exchange drops shorter replies.
constexpr int kReportLen = 64;
// Byte position of the package data inside burn and read reports, above the request header and,
// for reads, the return-code byte.
constexpr int kDataOffset = 32;
// Attempts per package before FU_BurnData gives up on it.
constexpr int kPkgTries = 5;

// Little-endian store: v = 0x01020304 gives p = 04 03 02 01.
void PutU32(unsigned char *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Little-endian load of four bytes, reinterpreted as signed; callers that compare sums cast it
// back to unsigned.
int32_t GetI32(const unsigned char *p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Writes the report and reads until a reply repeats its first `echo` bytes;
// the return code is the byte after them. The reply lands in `reply`.
int Exchange(const char *fn, HIDDevice *device, const unsigned char *out, int echo, int pollMs, int *retCode,
             unsigned char *reply)
{
    // A failed write returns at once; only the read side is polled until FW_EXCHANGE_MS.
    if (device->WriteHID(out, kReportLen) <= 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "   write failed.");
        return 1;
    }
    if (DebugLogWanted(LOG_COM, LOG_LEVEL_DETAIL))
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "write[%d](%s)", kReportLen, HexDump(out, kReportLen));
    const int64_t start = GetTickMs();
    while (GetElapsedMs(start) <= FW_EXCHANGE_MS) {
        // FU_Burn passes 2 ms so the board has time to program before each poll; the other
        // requests poll without a pause.
        if (pollMs > 0)
            SleepMs(pollMs);
        // Sized HID_MAX_REPORT_LEN although only kReportLen bytes are asked for.
        unsigned char in[HID_MAX_REPORT_LEN] = {};
        const int n = device->ReadHID(in, kReportLen);
        if (n <= 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "read failed.");
            continue;
        }
        if (DebugLogWanted(LOG_COM, LOG_LEVEL_DETAIL))
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "return [%d](%s)", n, HexDump(in, n));
        // Replies shorter than a full report, or whose first `echo` bytes differ from the request,
        // belong to other traffic and are skipped rather than failing the exchange.
        if (n < kReportLen || std::memcmp(in, out, static_cast<size_t>(echo)) != 0)
            continue;
        *retCode = in[echo];
        if (reply)
            std::memcpy(reply, in, kReportLen);
        // 0 means only that a matching reply arrived; the board's verdict is in *retCode and each
        // caller checks it.
        return 0;
    }
    // Timeout: no matching reply within FW_EXCHANGE_MS.
    return 1;
}

// Start (EE) and end (EF) share one layout: 80 FF code, `one`, the package size, the area word at
// 5..8 and the total byte count at 9..12. The 13 header bytes are echoed and byte 13 is the return
// code.
int StartOrEnd(const char *fn, unsigned char code, HIDDevice *device, int one, int pkgSize, uint32_t areaWord,
               int totalBytes, int *retCode)
{
    // pkgSize travels in one byte, so it must lie in 1..255.
    if (!device || !retCode || pkgSize <= 0 || pkgSize > 255 || totalBytes <= 0)
        return 1;
    unsigned char out[kReportLen] = {0x80, 0xFF, code, static_cast<unsigned char>(one),
                                     static_cast<unsigned char>(pkgSize)};
    PutU32(out + 5, areaWord);
    PutU32(out + 9, static_cast<uint32_t>(totalBytes));
    return Exchange(fn, device, out, 13, 0, retCode, nullptr);
}

// Records the outcome in the shared g_com_nBurnStatus that the burn paths report through.
void SetBurnStatus(int code)
{
    g_com_nBurnStatus = code;
}

// Reads count packages of an area; a package answered with a non-zero return
// code fails the read, so a failed read never passes for a blank area.
int ReadArea(const char *fn, HIDDevice *device, uint32_t areaWord, int count, unsigned char *out)
{
    // Packages land back to back at out + k * FU_PKG_LEN, so out must hold count * FU_PKG_LEN
    // bytes.
    for (int k = 0; k < count; ++k) {
        unsigned char pkg[FU_PKG_LEN] = {};
        int rc = 0;
        if (FU_ReadFlash_Std(device, areaWord, k, kDataOffset, FU_PKG_LEN, pkg, &rc) != 0)
            return 1;
        if (rc != 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "FU_ReadFlash_Std retcode(%d), PkgIndex:%d", rc, k);
            return 1;
        }
        if (DebugLogWanted(LOG_COM, LOG_LEVEL_DETAIL))
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "FU_ReadFlash_Std OK , PkgIndex:%d, read[%d][%s]", k,
                          FU_PKG_LEN, HexDump(pkg, FU_PKG_LEN));
        std::memcpy(out + k * FU_PKG_LEN, pkg, FU_PKG_LEN);
    }
    return 0;
}

// Plain byte sum in 32 bits, the checksum form of the private area.
uint32_t ByteSum(const unsigned char *p, int n)
{
    uint32_t s = 0;
    for (int i = 0; i < n; ++i)
        s += p[i];
    return s;
}

// Waits for the board to come back under its bootloader, and a new node,
// after it was told to restart. 0, or the connect status code.
int WaitForBootloader(HIDDevice *device)
{
    // Logs under FU_BurnData's name, the only caller.
    static const char *const fn = "FU_BurnData";
    // Cleared first, so a failed wait leaves the board marked unconnected and the next
    // FU_BurnToDevice connects again.
    g_com_nBootloaderConnected = 0;
    const int back = FW_AwaitRestartedDevice(device);
    if (back != 0) {
        // The connect status gets the wait's code, but the burn status is left for the caller to
        // set.
        g_com_nBurnConnStatus = back;
        return back;
    }
    unsigned char b = 0;
    if (FW_WB_HandShake(device, &b, nullptr, kReportLen) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, " FW_WB_HandShake failed");
        g_com_nBurnConnStatus = BURN_WB_HANDSHAKE_FAILED;
        return BURN_WB_HANDSHAKE_FAILED;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "  FW_WB_HandShake OK");
    g_com_nBootloaderConnected = 1;
    return 0;
}

} // namespace

int FU_BurnStart(HIDDevice *device, int one, int pkgSize, uint32_t areaWord, int totalBytes, int *retCode)
{
    return StartOrEnd("FU_BurnStart", 0xEE, device, one, pkgSize, areaWord, totalBytes, retCode);
}

int FU_BurnEnd(HIDDevice *device, int one, int pkgSize, uint32_t areaWord, int totalBytes, int *retCode)
{
    return StartOrEnd("FU_BurnEnd", 0xEF, device, one, pkgSize, areaWord, totalBytes, retCode);
}

int FU_Burn(HIDDevice *device, int pkgIndex, int offset, int length, const unsigned char *data, int *retCode)
{
    // The data sit at the offset inside the 64-byte report.
    if (!device || !data || !retCode || pkgIndex < 0 || length <= 0 || offset < 9 || offset + length > kReportLen)
        return 1;
    // E0 layout: package index at 3..6, data offset at 7, data length at 8. Those 9 bytes are
    // echoed, which is why offset must be at least 9: data placed lower would overwrite the header
    // the board echoes.
    unsigned char out[kReportLen] = {0x80, 0xFF, 0xE0};
    PutU32(out + 3, static_cast<uint32_t>(pkgIndex));
    out[7] = static_cast<unsigned char>(offset);
    out[8] = static_cast<unsigned char>(length);
    std::memcpy(out + offset, data, static_cast<size_t>(length));
    return Exchange("FU_Burn", device, out, 9, 2, retCode, nullptr);
}

int FU_ReadFlash_Std(HIDDevice *device, uint32_t areaWord, int pkgIndex, int offset, int length, unsigned char *out,
                     int *retCode)
{
    if (!device || !out || !retCode || pkgIndex < 0 || length <= 0 || offset < 14 || offset + length > kReportLen)
        return 1;
    // A0 layout: area word at 3..6, package index at 7..10, offset at 11, length at 12. The echo
    // covers bytes 0..12 and the return code is byte 13, so data must start at 14 or later.
    unsigned char req[kReportLen] = {0x80, 0xFF, 0xA0};
    PutU32(req + 3, areaWord);
    PutU32(req + 7, static_cast<uint32_t>(pkgIndex));
    req[11] = static_cast<unsigned char>(offset);
    req[12] = static_cast<unsigned char>(length);
    unsigned char reply[kReportLen] = {};
    if (Exchange("FU_ReadFlash_Std", device, req, 13, 0, retCode, reply) != 0)
        return 1;
    // On a non-zero return code nothing is copied and 0 is still returned, so callers must test
    // *retCode as well as the result.
    if (*retCode == 0)
        std::memcpy(out, reply + offset, static_cast<size_t>(length));
    return 0;
}

// data must hold pkgCount whole packages. totalBytes is what the start and end reports announce
// and may be less than pkgCount * FU_PKG_LEN when the last package is padded.
int FU_BurnData(HIDDevice *device, const unsigned char *data, uint32_t areaWord, int totalBytes, int pkgCount)
{
    static const char *const fn = "FU_BurnData";
    if (!device || !data || pkgCount <= 0 || totalBytes <= 0) {
        SetBurnStatus(BURN_INVALID_PARAM);
        return BURN_INVALID_PARAM;
    }
    int rc = 0;
    if (FU_BurnStart(device, 1, FU_PKG_LEN, areaWord, totalBytes, &rc) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "   FU_BurnStart failed");
        SetBurnStatus(BURN_START_FAILED);
        return BURN_START_FAILED;
    }
    // A start return code of 1 leads to waiting for the board to reappear under its bootloader and
    // starting once more. A second 1 ends the burn with BURN_START_RETCODE_ERR.
    if (rc == 1) {
        const int r = WaitForBootloader(device);
        if (r != 0)
            return r;
        if (FU_BurnStart(device, 1, FU_PKG_LEN, areaWord, totalBytes, &rc) != 0) {
            SetBurnStatus(BURN_START_FAILED);
            return BURN_START_FAILED;
        }
        if (rc == 1) {
            SetBurnStatus(BURN_START_RETCODE_ERR);
            return BURN_START_RETCODE_ERR;
        }
    }
    for (int k = 0; k < pkgCount; ++k) {
        // result ends as 0 on success, 1 when the last try failed to exchange, or 2 when the last
        // try got a non-zero return code. Only the final attempt decides which status is reported.
        int result = 1;
        for (int t = 0; t < kPkgTries; ++t) {
            result = FU_Burn(device, k, kDataOffset, FU_PKG_LEN, data + k * FU_PKG_LEN, &rc);
            if (result != 0) {
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "   FU_Burn error, PkgIndex:%d error, nRet:%d", k, result);
                continue;
            }
            if (rc != 0) {
                WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE,
                              "   FU_Burn OK but retuncode error, PkgIndex:%d error, nRetCode:%d", k, rc);
                result = 2;
                continue;
            }
            break;
        }
        if (result == 1) {
            SetBurnStatus(BURN_FAILED);
            return BURN_FAILED;
        }
        if (result == 2) {
            SetBurnStatus(BURN_RETCODE_ERR);
            return BURN_RETCODE_ERR;
        }
        // Shared progress counter. It is not reset here; FU_BurnToDevice and FU_BurnGainToFlash
        // zero it before their burns, so it counts across all areas of one burn.
        ++g_com_nBurnedPkgNum;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "   will send burn end command");
    int r = FU_BurnEnd(device, 1, FU_PKG_LEN, areaWord, totalBytes, &rc);
    if (r != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "   FU_BurnEnd error, nRet:%d", r);
        SetBurnStatus(BURN_END_FAILED);
        return BURN_END_FAILED;
    }
    if (rc != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "   FU_BurnEnd OK but retuncode error, nRetCode:%d", rc);
        SetBurnStatus(BURN_END_RETCODE_ERR);
        return BURN_END_RETCODE_ERR;
    }
    return 0;
}

int FU_WriteAppToDevice(const unsigned char *image, int imageBytes)
{
    static const char *const fn = "FU_WriteAppToDevice";
    if (!image || imageBytes <= 0) {
        SetBurnStatus(BURN_INVALID_PARAM);
        return BURN_INVALID_PARAM;
    }
    // Rounds up so a partial last package is still sent. With packages of L bytes, L + 1 image
    // bytes give 2 packages.
    const int n = (imageBytes + FU_PKG_LEN - 1) / FU_PKG_LEN;
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "AppData size:%d, totalPkgNum:%d", imageBytes, n);
    // Zero-filled to whole packages, so the padding after the image is burned as zeros.
    std::vector<unsigned char> buf(static_cast<size_t>(n) * FU_PKG_LEN, 0);
    std::memcpy(buf.data(), image, static_cast<size_t>(imageBytes));
    // Always burns through g_hidBurnDev, the handle FU_ConnectDev opened.
    const int r = FU_BurnData(&g_hidBurnDev, buf.data(), g_com_nAppAreaWord, imageBytes, n);
    if (r != 0)
        SetBurnStatus(r);
    return r;
}

// info arrives by value, so setting checkSum below changes only this copy, never the caller's
// record.
int FU_WriteGeneralConfigToDevice(HIDDevice *device, COMMBOARDINFO info)
{
    static const char *const fn = "FU_WriteGeneralConfigToDevice";
    if (!device) {
        SetBurnStatus(BURN_INVALID_PARAM);
        return BURN_INVALID_PARAM;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "  COMMBOARDINFO to Burn");
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "      BoardType:%d, SubType:%.20s, SN:%.32s, BomNo:%.16s",
                  info.BoardType, info.SubType, info.SN, info.BomNo);
    for (int i = 0; i < 17; ++i)
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "  point index=%d, x[%d],y[%d]", i, info.points[i][0],
                      info.points[i][1]);
    // The checksum is recomputed just before burning, so callers may change any field, as
    // FU_BurnSNToDevice does with SN, without fixing it themselves.
    info.checkSum = CheckSumOfCommBoardInfo(info);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "      sumLen:%d, checkSum:%d", info.sumLen, info.checkSum);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "  GeneralConfig TotalPkgNum:%d", FU_GEN_PKG_NUM);
    // The record sits at the start of a zeroed buffer of whole packages; the bytes after it are
    // burned as zeros, and the whole buffer size is announced as the total.
    unsigned char buf[FU_GEN_PKG_NUM * FU_PKG_LEN] = {};
    std::memcpy(buf, &info, sizeof info);
    const int r = FU_BurnData(device, buf, g_com_nGenCfgAreaWord, sizeof buf, FU_GEN_PKG_NUM);
    if (r != 0)
        SetBurnStatus(r);
    return r;
}

int FU_WritePrivateConfigToDevice(const BOARDINFO *privRecord)
{
    // The package count must lie in 1..BOARDINFO_SPEC_CFG_PKG_NUM so that it stays inside
    // aucSpecCfgPkg.
    if (!privRecord || privRecord->nSpecCfgPkgNum <= 0 || privRecord->nSpecCfgPkgNum > BOARDINFO_SPEC_CFG_PKG_NUM) {
        SetBurnStatus(BURN_INVALID_PARAM);
        return BURN_INVALID_PARAM;
    }
    const int n = privRecord->nSpecCfgPkgNum;
    // The rows of aucSpecCfgPkg lie back to back, so the first row's address serves as one run of
    // n packages.
    const int r =
        FU_BurnData(&g_hidBurnDev, &privRecord->aucSpecCfgPkg[0][0], g_com_nPrivCfgAreaWord, n * FU_PKG_LEN, n);
    if (r != 0)
        SetBurnStatus(r);
    return r;
}

// Checks magic, sum length and a recomputed checksum. FU_BurnSNToDevice requires it before it
// writes a record read from flash back to the board.
bool FU_CommBoardInfoIsSound(const COMMBOARDINFO &info)
{
    return info.MagicNum == COMMBOARDINFO_MAGIC && info.sumLen == COMMBOARDINFO_SUM_LEN &&
           info.checkSum == CheckSumOfCommBoardInfo(info);
}

bool FU_PrivateAreaIsSound(const unsigned char *area)
{
    // The stored pre-length is how many leading bytes the checksum covers. It must reach past the
    // four gain bytes, so that the gain update below stays covered, and must not reach the length
    // field itself. A negative value fails the first test.
    const int32_t preLength = GetI32(area + FU_PRIV_PRELENGTH_BYTE);
    if (preLength <= FU_PRIV_GAIN_BYTE + 4 || preLength > FU_PRIV_PRELENGTH_BYTE)
        return false;
    // Sound only when the stored 32-bit checksum equals the byte sum of the first preLength bytes.
    return static_cast<uint32_t>(GetI32(area + FU_PRIV_CHECKSUM_BYTE)) == ByteSum(area, preLength);
}

int FU_BurnGainToFlash(HIDDevice *device, const int *gains)
{
    static const char *const fn = "FU_BurnGainToFlash";
    if (!device || !gains)
        return 1;
    std::vector<unsigned char> area(FU_PRIV_AREA_LEN, 0);
    if (FU_GetPrivateCfgInfoFromFlash(device, area.data()) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "FU_GetPrivateCfgInfoFromFlash error");
        return 1;
    }
    // Written back whole: an area that does not check out would be burned
    // over a board's good parameters.
    if (!FU_PrivateAreaIsSound(area.data())) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "private config checksum error, not written");
        return 1;
    }
    for (int i = 0; i < 4; ++i) {
        // Each gain is stored as one byte, so values outside 0..255 are refused before anything is
        // changed.
        if (gains[i] < 0 || gains[i] > 255)
            return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "(%d, %d, %d, %d)", gains[0], gains[1], gains[2], gains[3]);
    // The checksum is updated in place rather than recomputed: each gain byte adds new minus old.
    // Old 3, new 5 adds 2. Old 5, new 3 wraps in unsigned arithmetic to a net -2 modulo 2^32, so
    // the sum stays exact.
    uint32_t sum = static_cast<uint32_t>(GetI32(area.data() + FU_PRIV_CHECKSUM_BYTE));
    for (int i = 0; i < 4; ++i) {
        sum += static_cast<uint32_t>(gains[i]) - area[FU_PRIV_GAIN_BYTE + i];
        area[FU_PRIV_GAIN_BYTE + i] = static_cast<unsigned char>(gains[i]);
    }
    PutU32(area.data() + FU_PRIV_CHECKSUM_BYTE, sum);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "  CheckSum:%u", sum);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "  PreLength:%d", GetI32(area.data() + FU_PRIV_PRELENGTH_BYTE));
    // Progress starts at zero and the total announced is the private area's package count, since
    // only that area is burned.
    g_com_nBurnedPkgNum = 0;
    g_cPubComClass.EmitSignalFwStartWritePkg(FU_PRIV_PKG_NUM);
    const int r = FU_BurnData(device, area.data(), g_com_nPrivCfgAreaWord, FU_PRIV_AREA_LEN, FU_PRIV_PKG_NUM);
    if (r != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "write private config to flash error");
        return r;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "write private config to flash OK");
    return 0;
}

int FU_ConnectDev(char *version)
{
    static const char *const fn = "FU_ConnectDev";
    if (!version) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "invalid params");
        g_com_nBurnConnStatus = BURN_INVALID_PARAM;
        return BURN_INVALID_PARAM;
    }
    // -1 marks a connection attempt in progress until a result code replaces it.
    g_com_nBurnConnStatus = -1;
    if (FW_DetectHidDevice_Start() != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "  FW_DetectHidDevice_Start failed");
        g_com_nBurnConnStatus = BURN_HID_DETECT_FAILED;
        return BURN_HID_DETECT_FAILED;
    }
    // A handle left open from an earlier session is closed, and 60 ms pass before the handshake
    // reopens the device.
    if (g_hidBurnDev.IsOpenHID()) {
        g_hidBurnDev.CloseHID();
        SleepMs(60);
    }
    // Two handshakes in order: the application-level one first, then the bootloader one, which
    // fills `version`. Either failure closes the device so the next attempt starts fresh.
    if (COMMON_HID_Handshake(0, &g_hidBurnDev) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "  App COMMON_HID_Handshake failed");
        g_com_nBurnConnStatus = BURN_HID_HANDSHAKE_FAILED;
        g_hidBurnDev.CloseHID();
        return BURN_HID_HANDSHAKE_FAILED;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "  App COMMON_HID_Handshake OK");
    unsigned char b = 0;
    if (FW_WB_HandShake(&g_hidBurnDev, &b, version, kReportLen) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, " FW_WB_HandShake failed");
        g_com_nBurnConnStatus = BURN_WB_HANDSHAKE_FAILED;
        g_hidBurnDev.CloseHID();
        return BURN_WB_HANDSHAKE_FAILED;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "  FW_WB_HandShake OK");
    g_com_nBootloaderConnected = 1;
    return 0;
}

int FU_ConnectDevice(char *version, BOARDINFO *info)
{
    static const char *const fn = "FU_ConnectDevice";
    if (!version || !info) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "   invalid params");
        return BURN_INVALID_PARAM;
    }
    // Cleared so the log line below prints an empty version when the connect fails before filling
    // it.
    version[0] = 0;
    const int r = FU_ConnectDev(version);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "Firmwareversion:%s", version);
    if (r != 0)
        return r;
    g_com_nBootloaderConnected = 1;
    g_com_nBurnConnStatus = 0;
    return 0;
}

// Mask bits pick areas: 1 application, 2 general configuration, 4 private configuration. Each
// count is worked out and logged first, then zeroed when its bit is clear. For example, mask 3
// with a 0 private count gives a total of application plus FU_GEN_PKG_NUM. It returns the private
// count as masked.
int FU_GetTotalPkgNum(int mask, int imageBytes, const BOARDINFO *privRecord)
{
    g_com_nAppTotalPkgNum = imageBytes > 0 ? (imageBytes + FU_PKG_LEN - 1) / FU_PKG_LEN : 0;
    g_com_nGenCfgTotalPkgNum = FU_GEN_PKG_NUM;
    g_com_nSpecCfgTotalPkgNum = privRecord ? privRecord->nSpecCfgPkgNum : 0;
    WriteDebugLog(LOG_COM, "FU_GetTotalPkgNum", LOG_LEVEL_DETAIL,
                  "  nAppTotalPkgNum:%d, nGenCfgTotalPkgNum:%d, nSpecCfgTotalPkgNum:%d", g_com_nAppTotalPkgNum,
                  g_com_nGenCfgTotalPkgNum, g_com_nSpecCfgTotalPkgNum);
    if (!(mask & 1))
        g_com_nAppTotalPkgNum = 0;
    if (!(mask & 2))
        g_com_nGenCfgTotalPkgNum = 0;
    if (!(mask & 4))
        g_com_nSpecCfgTotalPkgNum = 0;
    g_com_nBurnTotalPkgNum = g_com_nAppTotalPkgNum + g_com_nGenCfgTotalPkgNum + g_com_nSpecCfgTotalPkgNum;
    return g_com_nSpecCfgTotalPkgNum;
}

int FU_BurnToDevice(int mask, const unsigned char *image, int imageBytes, const COMMBOARDINFO *info,
                    const BOARDINFO *privRecord)
{
    static const char *const fn = "FU_BurnToDevice";
    g_com_nBurnStatus = -1;
    g_com_nBurnedPkgNum = 0;
    // Connects only when no bootloader connection is recorded; a step failure below clears the
    // flag so the next call reconnects.
    if (!g_com_nBootloaderConnected) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "  Click Burn but not connect, will connect first");
        char version[32] = {};
        const int r = FU_ConnectDev(version);
        if (r != 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "FU_ConnectDev failed");
            g_com_nBurnStatus = r;
            return r;
        }
    }
    FU_GetTotalPkgNum(mask, imageBytes, privRecord);
    // The announced total covers only the areas selected in mask, matching what the steps below
    // burn.
    g_cPubComClass.EmitSignalFwStartWritePkg(g_com_nBurnTotalPkgNum);
    struct Step {
        int bit;
        const char *failure;
        const char *success;
    };
    static const Step steps[] = {
        {1, "   Burn AppData to Device failure", "   Burn AppData to Device success"},
        {2, "   Burn GeneralConfigData to Device failure", "   Burn GeneralConfigData to Device success"},
        {4, "   Burn SpecialConfigData to Device failure", "   Burn SpecialConfigData to Device success"},
    };
    // Areas go in the fixed order application, general, private. The first failure stops the burn,
    // and areas after it are not written.
    for (const Step &s : steps) {
        if (!(mask & s.bit))
            continue;
        int r = BURN_INVALID_PARAM;
        if (s.bit == 1)
            r = FU_WriteAppToDevice(image, imageBytes);
        else if (s.bit == 2)
            r = info ? FU_WriteGeneralConfigToDevice(&g_hidBurnDev, *info) : BURN_INVALID_PARAM;
        else
            r = FU_WritePrivateConfigToDevice(privRecord);
        if (r != 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "%s", s.failure);
            g_com_nBootloaderConnected = 0;
            g_com_nBurnStatus = r;
            return r;
        }
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "%s", s.success);
    }
    g_com_nBurnStatus = 0;
    return 0;
}

int FU_BurnSNToDevice(const char *sn)
{
    static const char *const fn = "FU_BurnSNToDevice";
    g_com_nBurnStatus = -1;
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "  connect first");
    char version[32] = {};
    // Connects every time, whatever the connection flag says.
    int r = FU_ConnectDev(version);
    if (r != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "FU_ConnectDev failed");
        g_com_nBurnStatus = r;
        return r;
    }
    // The length is checked before anything is read or written.
    const size_t len = sn ? strnlen(sn, 64) : 0;
    if (len != 14) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "  SN(%s) lenth(%d) incorrect", sn ? sn : "",
                      static_cast<int>(len));
        g_com_nBurnStatus = 1;
        return 1;
    }
    COMMBOARDINFO info;
    std::memset(&info, 0, sizeof info);
    // The record is read whole from flash and changed only in SN before being written back.
    if (FU_GetCommCfgInfoFromFlash(&g_hidBurnDev, &info) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "FU_GetCommCfgInfoFromFlash failed");
        g_com_nBurnStatus = 1;
        return 1;
    }
    // The whole record goes back: one that does not check out would replace
    // the board's configuration with whatever the read produced.
    if (!FU_CommBoardInfoIsSound(info)) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "general config checksum or magic error, not written");
        g_com_nBurnStatus = 1;
        return 1;
    }
    // The field's last two bytes are the first two of the BOM number the
    // burning station wrote behind the serial's own 30: they stay.
    std::memset(info.SN, 0, BOARDINFO_SN_LEN);
    std::memcpy(info.SN, sn, 14);
    // FU_WriteGeneralConfigToDevice recomputes the checksum after the SN change.
    r = FU_WriteGeneralConfigToDevice(&g_hidBurnDev, info);
    if (r != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "   Burn GeneralConfigData to Device failure");
        g_com_nBurnStatus = r;
        return r;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "   Burn GeneralConfigData to Device success");
    g_com_nBurnStatus = 0;
    return 0;
}

int FU_GetCommCfgInfoFromFlash(HIDDevice *device, COMMBOARDINFO *out)
{
    static const char *const fn = "FU_GetCommCfgInfoFromFlash";
    if (!device || !out)
        return 1;
    unsigned char buf[FU_GEN_PKG_NUM * FU_PKG_LEN] = {};
    if (ReadArea(fn, device, g_com_nGenCfgAreaWord, FU_GEN_PKG_NUM, buf) != 0)
        return 1;
    // Copied without checks; FU_CommBoardInfoIsSound is the test for a record read this way.
    std::memcpy(out, buf, sizeof *out);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "  Covert data from flash to COMMBOARDINFO ok");
    return 0;
}

int FU_GetPrivateCfgInfoFromFlash(HIDDevice *device, unsigned char *out)
{
    static const char *const fn = "FU_GetPrivateCfgInfoFromFlash";
    if (!device || !out)
        return 1;
    // out must hold FU_PRIV_PKG_NUM packages. No checksum is tested here; FU_PrivateAreaIsSound
    // does that.
    if (ReadArea(fn, device, g_com_nPrivCfgAreaWord, FU_PRIV_PKG_NUM, out) != 0)
        return 1;
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "  Covert data from flash ok");
    return 0;
}

void FU_CommBoardInfoToConnInfo(const COMMBOARDINFO *info, CONNECTINFO *conn, HOTKEYINFO *hotkey)
{
    if (!info || !conn || !hotkey)
        return;
    // CheckKey is only ever set here, never cleared, so a caller's earlier value survives when all
    // three counts are zero.
    if (info->LeftHotkeyNum || info->RightHotkeyNum || info->BottomHotkeyNum)
        hotkey->CheckKey = 1;
    hotkey->expressKey = info->ExpressKey;
    hotkey->nHasLeftKey = info->LeftHotkeyNum;
    hotkey->nHasRightKey = info->RightHotkeyNum;
    hotkey->nHasLevelKey = info->BottomHotkeyNum;
    hotkey->nWidth = info->HotkeyWidth;
    hotkey->nHeight = info->HotkeyHeight;
    hotkey->nInterval = info->HotkeyInterval;

    // Texts from the board are bounded by their fields, terminated or not.
    char subType[sizeof info->SubType + 1] = {};
    std::memcpy(subType, info->SubType, sizeof info->SubType);
    char sn[sizeof info->SN + 1] = {};
    std::memcpy(sn, info->SN, sizeof info->SN);
    // subType is the leading number of the sub-type text, or 0 when it does not start with a
    // digit. "12 ABC" gives 12.
    conn->subType = std::isdigit(static_cast<unsigned char>(subType[0])) ? std::atoi(subType) : 0;
    // model counts the characters before the first space or the end. For "12 ABC" it is 2, so the
    // SN text becomes "12-" followed by the board's serial.
    size_t model = 0;
    while (subType[model] && subType[model] != ' ')
        ++model;
    char text[CONNECT_SN_LEN] = {};
    // snprintf cuts the text at CONNECT_SN_LEN - 1 characters and always terminates it; the whole
    // buffer is then copied.
    std::snprintf(text, sizeof text, "%.*s-%s", static_cast<int>(model), subType, sn);
    std::memcpy(conn->SN, text, sizeof text);
    std::memcpy(conn->BomText, info->BomNo, sizeof info->BomNo);
}

int FU_IRMULT_GetFirmwareName(HIDDevice *device, CONNECTINFO *conn)
{
    static const char *const fn = "FU_IRMULT_GetFirmwareName";
    if (!device || !conn)
        return 1;
    unsigned char p0[FU_PKG_LEN] = {}, p1[FU_PKG_LEN] = {};
    int rc = 0;
    if (FU_ReadFlash_Std(device, g_com_nPrivCfgAreaWord, 0, kDataOffset, FU_PKG_LEN, p0, &rc) != 0 || rc != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "  read pkg0 error");
        return 1;
    }
    // FF in both the first two name bytes is taken as an empty name and returns -2, apart from the
    // 1 of a failed read.
    if (p0[23] == 0xFF && p0[24] == 0xFF) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "  firmwarename data empty");
        return -2;
    }
    if (FU_ReadFlash_Std(device, g_com_nPrivCfgAreaWord, 1, kDataOffset, FU_PKG_LEN, p1, &rc) != 0 || rc != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "  read pkg1 error");
        return 1;
    }
    // The name fills 20 bytes from BomText + 16: 9 from package 0 bytes 23..31, then 11 from
    // package 1 bytes 0..10. It is not terminated here.
    char *name = conn->BomText + 16;
    std::memcpy(name, p0 + 23, 9);
    std::memcpy(name + 9, p1, 11);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "read firmwarename(%.20s) OK.", name);
    return 0;
}

int FU_IRMULT_GetSideGain(HIDDevice *device, int *gains)
{
    static const char *const fn = "FU_IRMULT_GetSideGain";
    if (!device || !gains)
        return 1;
    unsigned char p1[FU_PKG_LEN] = {};
    int rc = 0;
    if (FU_ReadFlash_Std(device, g_com_nPrivCfgAreaWord, 1, kDataOffset, FU_PKG_LEN, p1, &rc) != 0 || rc != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "  read pkg1 error");
        return 1;
    }
    // The four side gains are package 1 bytes 12..15 of the private area, one unsigned byte each.
    for (int i = 0; i < 4; ++i)
        gains[i] = p1[12 + i];
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "read gain value (%d, %d, %d, %d) OK.", gains[0], gains[1], gains[2],
                  gains[3]);
    return 0;
}
