// The first bootloader generation's connection and burn sequence on the burn
// device: the switch into the bootloader, the package writers of the
// application image and of both configurations, and the serial-number burn.
#include <algorithm>
#include <cstring>

#include "boardcomm/burn_connect.h"
#include "boardcomm/comm_helpers.h"
#include "boardcomm/flash_layout.h"
#include "boardcomm/fw_bootloader.h"
#include "foundation/board_records.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"
#include "touch/pub_com_class.h"

namespace {

// Size of the version buffer handed to FW_ConnectDev.
constexpr int kVersionLen = 32;
// A serial number must be exactly this many characters; 13 or 15 is refused.
constexpr int kSnLen = 14;
// Three 13-byte key entries take 39 of a package's 50 bytes.
constexpr int kKeyEntryLen = 13;
constexpr int kKeyEntriesPerPkg = 3;
constexpr int kHotkeyPkg1 = 14;
// Hotkey packages 14 and 15 carry at most six keys between them, and package 16 carries the extra
// general parameters.
constexpr int kHotkeyPkg2 = 15;
constexpr int kExtraPkg = 16;
// Special packages carry 50 bytes each of the record's 8000-byte private
// block: no more of them fit.
constexpr int kSpecialBlockLen = BOARDINFO_SPEC_CFG_PKG_NUM * BOARDINFO_SPEC_CFG_PKG_LEN;
// With the 8000-byte block this gives 160 packages, the bound FW_BurnToDevice and
// FW_WriteConfigByPkg check.
constexpr int kSpecialPkgMax = kSpecialBlockLen / FW_READ_LEN;
constexpr int kAppPkgMax = 0xFFFF; // the package index is 16 bits

int AppPkgCount(int imageBytes)
{
    // Rounds up: 1000 bytes need (1000 + 56) / 57 = 18 packages, the last holding 31 bytes. Zero
    // or negative sizes give 0.
    return imageBytes > 0 ? (imageBytes + FW_PAYLOAD_LEN - 1) / FW_PAYLOAD_LEN : 0;
}

void PutU16(unsigned char *p, int v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

size_t TextLen(const char *text, size_t field)
{
    // Stops at the field size, so text without a terminator inside its field still gives a bounded
    // length.
    return strnlen(text, field);
}

bool SerialNumberFits(const char *sn, size_t field)
{
    // Length is counted only within field characters: a number of exactly 14 passes whether or not
    // a zero follows inside the field.
    return sn && TextLen(sn, field) == kSnLen;
}

// Data bytes of a package write: config type, index, payload.
void PkgHeader(unsigned char *data, int configType, int pkgIndex)
{
    // The zero fill pads short payloads. A subtype under 12 characters or the 14-character serial
    // number is therefore followed by zeros.
    std::memset(data, 0, FW_DATA_LEN);
    data[0] = static_cast<unsigned char>(configType);
    PutU16(data + 1, pkgIndex);
}

// Logs, records code as the burn status the tool watches, and returns it.
int Fail(const char *fn, int code, const char *what)
{
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "%s", what);
    g_com_nBurnStatus = code;
    return code;
}

// Fills the payload of one general package; false for the packages this
// program leaves alone.
bool GeneralPayload(const char *fn, int pkgIndex, const BOARDINFO &r, const HOTKEYPOSINFO *keys, unsigned char *p)
{
    switch (pkgIndex) {
    // The tag FW_GetFlashState looks for in general package 3.
    case FW_TAG_PKG: std::memcpy(p, "PZNHID", 6); return true;
    case FW_SUBTYPE_PKG: std::memcpy(p, r.acSubType, TextLen(r.acSubType, 12)); return true;
    case FW_BOMNO_PKG: std::memcpy(p, r.acBomNo, TextLen(r.acBomNo, 15)); return true;
    // A serial number of the wrong length makes this package skipped, not failed:
    // FW_WriteConfigByPkg returns 0 and the burn goes on without it.
    case FW_SN_PKG:
        if (!SerialNumberFits(r.acSerialNum, sizeof r.acSerialNum)) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "  SN(%.30s) lenth(%d) incorrect", r.acSerialNum,
                          static_cast<int>(TextLen(r.acSerialNum, sizeof r.acSerialNum)));
            return false;
        }
        std::memcpy(p, r.acSerialNum, kSnLen); // and the zero after it
        return true;
    case FW_PARAMS_PKG: {
        // Ten values of one byte each, low 8 bits only: 300 is stored as 44. FW_GetFlashInfo reads
        // back only the first nine; nMirroring at byte 9 is not read.
        const int32_t v[] = {r.nExpressKey,  r.nLeftHotkeyNum, r.nRightHotkeyNum, r.nBottomHotkeyNum, r.nHardkeyNum,
                             r.nHotkeyWidth, r.nHotkeyHeight,  r.nHotkeyInterval, r.nMaxPoints,       r.nMirroring};
        for (size_t i = 0; i < sizeof v / sizeof v[0]; ++i)
            p[i] = static_cast<unsigned char>(v[i]);
        return true;
    }
    case FW_DISPLAY_PKG:
        // Four little-endian 16-bit values, the layout FW_GetFlashInfo reads back with U16.
        PutU16(p, r.nScrX0);
        PutU16(p + 2, r.nScrY0);
        PutU16(p + 4, r.nScrX1);
        PutU16(p + 6, r.nScrY1);
        return true;
    case FW_GESTURE_PKG:
        // Byte 0 gesture flag, bytes 1..2 start Y, bytes 3..4 end Y.
        p[0] = static_cast<unsigned char>(r.nSupportGes);
        PutU16(p + 1, r.nGesStartY);
        PutU16(p + 3, r.nGesEndY);
        return true;
    case kHotkeyPkg1:
    case kHotkeyPkg2: {
        std::vector<unsigned char> bytes;
        // FW_SetHotkeyInfo always appends 50 bytes, zeros when no key qualifies. The copy is still
        // capped at 50.
        FW_SetHotkeyInfo(pkgIndex, &bytes, &r, keys);
        std::memcpy(p, bytes.data(), std::min<size_t>(bytes.size(), FW_READ_LEN));
        return true;
    }
    case kExtraPkg: {
        // The record holds at most 32 extra bytes, whatever its count says.
        const int n = std::clamp(r.nExtraGenParmNum, 0, BOARDINFO_EXTRA_PARM_NUM);
        std::memcpy(p, r.aucExtraGenParm, static_cast<size_t>(n));
        return true;
    }
    default: // 0, 1, 2, 9, the calibration (10, 11) and the side gains (13)
        return false;
    }
}

} // namespace

int FW_ConnectDev(char *version, int switchToBootloader)
{
    static const char *const fn = "FW_ConnectDev";
    if (!version) {
        g_com_nBurnConnStatus = BURN_INVALID_PARAM;
        return BURN_INVALID_PARAM;
    }
    // -1 marks a connection in progress. The success paths here leave it at -1; FW_ConnectDevice
    // sets 0 after reading the configuration.
    g_com_nBurnConnStatus = -1;
    auto fail = [&](int code, const char *what) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "%s", what);
        g_com_nBurnConnStatus = code;
        return code;
    };
    if (FW_DetectHidDevice_Start() != 0)
        return fail(BURN_HID_DETECT_FAILED, "  FW_DetectHidDevice_Start failed");
    // A handle still open from an earlier connection is closed, with a 60 ms pause before the
    // handshake reopens the device.
    if (g_hidBurnDev.IsOpenHID()) {
        g_hidBurnDev.CloseHID();
        SleepMs(60);
    }
    if (COMMON_HID_Handshake(0, &g_hidBurnDev) != 0)
        return fail(BURN_HID_HANDSHAKE_FAILED, "  App COMMON_HID_Handshake failed");
    unsigned char mode = 0;
    // The handshake reports the running mode; 0xFF means the bootloader answers.
    if (FW_WB_HandShake(&g_hidBurnDev, &mode, version, FW_REPORT_LEN) != 0)
        return fail(BURN_WB_HANDSHAKE_FAILED, " FW_WB_HandShake failed");
    if (mode == 0xFF) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, " Bootloader mode already");
        g_com_nBootloaderConnected = 1;
        return 0;
    }
    // Without an application to burn, the board stays in application mode and is still marked
    // connected, so later configuration writes go to the running firmware.
    if (switchToBootloader != 1) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL,
                      "No need to switch to bootloader mode, App is not slected to burn");
        g_com_nBootloaderConnected = 1;
        return 0;
    }
    // Both bootloader commands carry 60 zero data bytes.
    const unsigned char zeros[FW_DATA_LEN] = {};
    if (FW_HID_DataWrite(&g_hidBurnDev, FW_CMD_TO_BOOTLOADER, zeros, FW_REPORT_LEN) != 0)
        return fail(BURN_BOOTLOADER_CONNECT_FAILED, "   Bootloader connect failure");
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "   Bootloader connect OK");
    // The board restarts and comes back under a new node.
    const int back = FW_AwaitRestartedDevice(&g_hidBurnDev);
    // The wait's own status code is passed through unchanged.
    if (back != 0) {
        g_com_nBurnConnStatus = back;
        return back;
    }
    if (FW_WB_HandShake(&g_hidBurnDev, &mode, version, FW_REPORT_LEN) != 0)
        return fail(BURN_WB_HANDSHAKE_FAILED, " FW_WB_HandShake failed");
    // After the restart the board must report bootloader mode, or the switch counts as failed.
    if (mode != 0xFF)
        return fail(BURN_SWITCH_TO_BOOTLOADER_FAILED, " Switch to Bootloader mode failed");
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, " FW_WB_HandShake OK, Bootloader mode now");
    if (FW_HID_DataWrite(&g_hidBurnDev, FW_CMD_BOOT_HANDSHAKE, zeros, FW_REPORT_LEN) != 0)
        return fail(BURN_BOOTLOADER_HANDSHAKE_FAILED, "   Bootloader handshake failure");
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "   Bootloader handshake OK");
    g_com_nBootloaderConnected = 1;
    return 0;
}

int FW_CfgDataRequest(int configType, int pkgCount)
{
    static const char *const fn = "FW_CfgDataRequest";
    // Reads packages 0..pkgCount-1 only to see that each answers. The data is logged and dropped,
    // empty packages are skipped, and the first failure sets status 10 and stops.
    for (int k = 0; k < pkgCount; ++k) {
        unsigned char p[FW_READ_LEN] = {};
        const int r = FW_HID_DataRead(&g_hidBurnDev, FW_CMD_READ, k, configType, p, FW_REPORT_LEN, 1);
        if (DebugLogWanted(LOG_COM, LOG_LEVEL_DETAIL))
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "  ConfigType:%d, PkgIndex:%d, data(%s)", configType, k,
                          HexDump(p, FW_READ_LEN));
        if (r == -2) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "   Config data area empty, read next pkg");
            continue;
        }
        if (r != 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "   Get Config Data error, PkgIndex:%d", k);
            g_com_nBurnConnStatus = BURN_READ_CONFIG_FAILED;
            return BURN_READ_CONFIG_FAILED;
        }
    }
    return 0;
}

int FW_ConnectDevice(char *version, BOARDINFO *info)
{
    static const char *const fn = "FW_ConnectDevice";
    if (!version || !info) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "   invalid params");
        // The tool waits on the status: it must not stay at a running value.
        g_com_nBurnConnStatus = BURN_INVALID_PARAM;
        return BURN_INVALID_PARAM;
    }
    // Cleared so the log below prints an empty version when the connection fails early.
    version[0] = 0;
    // Always asks for the switch into the bootloader.
    const int r = FW_ConnectDev(version, 1);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "Firmwareversion:%s", version);
    if (r != 0)
        return r;
    g_com_nBootloaderConnected = 1;
    // Checks that all 17 general packages and special packages 0..2 answer before anything is
    // decoded. This returns 1 while the status already holds 10.
    if (FW_CfgDataRequest(FW_CFG_GENERAL, FW_GENERAL_PKG_NUM) != 0 || FW_CfgDataRequest(FW_CFG_SPECIAL, 3) != 0)
        return 1;
    // The record is cleared before decoding, so fields of empty packages stay zero. nBoardType is
    // cleared too, and FW_GetFlashInfo tests it.
    std::memset(info, 0, sizeof *info);
    if (FW_GetFlashInfo(&g_hidBurnDev, info) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "   Get Config info from Flash failed");
        g_com_nBurnConnStatus = BURN_READ_CONFIG_FAILED;
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "  Config read from flash:");
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "      subtype:%.20s", info->acSubType);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "      SN:%.30s", info->acSerialNum);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "      bomno:%.18s", info->acBomNo);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "      expresskey:%d", info->nExpressKey);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "      leftHotkeyNum:%d", info->nLeftHotkeyNum);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "      rightHotkeyNum:%d", info->nRightHotkeyNum);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "      bottomHotkeyNum:%d", info->nBottomHotkeyNum);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "      hotkeywidth:%d", info->nHotkeyWidth);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "      hotkeyheight:%d", info->nHotkeyHeight);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "      hotkeyinterval:%d", info->nHotkeyInterval);
    g_com_nBurnConnStatus = 0;
    return 0;
}

int FW_GetTotalPkgNum(int mask, int imageBytes, const BOARDINFO *special)
{
    static const char *const fn = "FW_GetTotalPkgNum";
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "  nBurnType:%d, (Special, General, APP)(%d, %d, %d)", mask,
                  (mask & BURN_TYPE_SPECIAL) ? 1 : 0, (mask & BURN_TYPE_GENERAL) ? 1 : 0,
                  (mask & BURN_TYPE_APP) ? 1 : 0);
    // Counts are computed for every area, logged, then zeroed for areas outside mask. With
    // APP|GENERAL and a 1000-byte image the total is 18 + 17 + 0 = 35.
    g_com_nAppTotalPkgNum = AppPkgCount(imageBytes);
    g_com_nGenCfgTotalPkgNum = FW_GENERAL_PKG_NUM;
    // Taken from the record unchecked here; FW_BurnToDevice checks its range before calling.
    g_com_nSpecCfgTotalPkgNum = special ? special->nSpecCfgPkgNum : 0;
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "  nAppTotalPkgNum:%d, nGenCfgTotalPkgNum:%d, nSpecCfgTotalPkgNum:%d",
                  g_com_nAppTotalPkgNum, g_com_nGenCfgTotalPkgNum, g_com_nSpecCfgTotalPkgNum);
    if (!(mask & BURN_TYPE_APP))
        g_com_nAppTotalPkgNum = 0;
    if (!(mask & BURN_TYPE_GENERAL))
        g_com_nGenCfgTotalPkgNum = 0;
    if (!(mask & BURN_TYPE_SPECIAL))
        g_com_nSpecCfgTotalPkgNum = 0;
    g_com_nBurnTotalPkgNum = g_com_nAppTotalPkgNum + g_com_nGenCfgTotalPkgNum + g_com_nSpecCfgTotalPkgNum;
    // Returns the special count after masking, which is the count FW_BurnToDevice announces for
    // the special area.
    return g_com_nSpecCfgTotalPkgNum;
}

int FW_WriteAppToDevice(const unsigned char *image, int imageBytes)
{
    static const char *const fn = "FW_WriteAppToDevice";
    const int n = AppPkgCount(imageBytes);
    // More than 0xFFFF packages could be neither announced nor indexed, since both are 16-bit
    // fields.
    if (!image || n <= 0 || n > kAppPkgMax)
        return Fail(fn, BURN_INVALID_PARAM, "   invalid params");
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "AppData size:%d, totalPkgNum:%d", imageBytes, n);
    if (FW_Write_UpgradeCmd(&g_hidBurnDev, FW_CFG_APP, n, FW_REPORT_LEN) != 0)
        return Fail(fn, BURN_UPGRADE_CMD_FAILED, "  upgrade cmd failed");
    for (int k = 0; k < n; ++k) {
        unsigned char data[FW_DATA_LEN];
        PkgHeader(data, FW_CFG_APP, k);
        const int at = k * FW_PAYLOAD_LEN;
        // The last package copies only the remainder: 1000 - 17 * 57 = 31 bytes, the rest zero.
        std::memcpy(data + 3, image + at, static_cast<size_t>(std::min(FW_PAYLOAD_LEN, imageBytes - at)));
        if (FW_HID_DataEasyWrite(&g_hidBurnDev, FW_CMD_WRITE, data, FW_REPORT_LEN, 2) != 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "   FW_HID_DataEasyWrite app info failure, PkgIndex:%d", k);
            g_com_nBurnStatus = BURN_PKG_WRITE_FAILED;
            return BURN_PKG_WRITE_FAILED;
        }
        // Progress counts from 1 because the application is the first area burned.
        g_com_nBurnedPkgNum = k + 1;
    }
    return 0;
}

int FW_SetHotkeyInfo(int pkgIndex, std::vector<unsigned char> *out, const BOARDINFO *record, const HOTKEYPOSINFO *keys)
{
    static const char *const fn = "FW_SetHotkeyInfo";
    unsigned char pkg[FW_READ_LEN] = {};
    const int keyNum = keys ? keys->nKeyNum : 0;
    // Entries are built only when keys and a record exist and either keys are counted or the board
    // type is BOARD_TYPE_MULTI_IR or above.
    if (keys && record && (keyNum != 0 || record->nBoardType >= BOARD_TYPE_MULTI_IR)) {
        // Package 15 goes on where package 14 stopped.
        const int skip = pkgIndex == kHotkeyPkg2 ? kKeyEntriesPerPkg : 0;
        int present = 0;
        int entries = 0;
        // Only slots marked present take part. With present slots 0, 2, 5, 7 and 8, package 14
        // gets 0, 2 and 5; package 15 skips those three and gets 7 and 8.
        for (int i = 0; i < HOTKEYPOS_KEY_NUM && entries < kKeyEntriesPerPkg; ++i) {
            if (!keys->anPresent[i] || present++ < skip)
                continue;
            uint8_t entry[FLASH_DATA_LEN];
            FlashPackKey(entries, keys->anX0[i], keys->anY0[i], keys->anX1[i], keys->anY1[i], keys->aucK0[i],
                         keys->aucK1[i], keys->aucK3[i], keyNum, entry);
            // FlashPackKey fills FLASH_DATA_LEN bytes; only the first 13 go into the package,
            // entry by entry.
            std::memcpy(pkg + kKeyEntryLen * entries, entry, kKeyEntryLen);
            ++entries;
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE,
                          "PkgIndex(%d), ulIndex(%d), X0[%d],Y0[%d],X1[%d],Y1[%d],K0[%d],K1[%d],K3[%d],keynum[%d], "
                          "keysendednum[%d]",
                          pkgIndex, i, keys->anX0[i], keys->anY0[i], keys->anX1[i], keys->anY1[i], keys->aucK0[i],
                          keys->aucK1[i], keys->aucK3[i], keyNum, present);
        }
    }
    // Always appends and always returns 0, whether or not keys were packed.
    if (out)
        out->insert(out->end(), pkg, pkg + FW_READ_LEN);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "set key info OK.");
    return 0;
}

int FW_WriteConfigByPkg(HIDDevice *device, int pkgIndex, int configType, const BOARDINFO *record,
                        const HOTKEYPOSINFO *keys)
{
    static const char *const fn = "FW_WriteConfigByPkg";
    if (!device || !record)
        return BURN_INVALID_PARAM;
    unsigned char data[FW_DATA_LEN];
    // The header is built before the type is checked; an unknown type returns 12 without writing.
    PkgHeader(data, configType, pkgIndex);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "  PkgIndex:%d, nType:%d", pkgIndex, configType);
    if (configType == FW_CFG_GENERAL) {
        // Packages GeneralPayload leaves alone are not sent at all, though the announcement
        // counted them, and return 0.
        if (!GeneralPayload(fn, pkgIndex, *record, keys, data + 3))
            return 0;
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "  Start write config pkg:%d", pkgIndex);
    } else if (configType == FW_CFG_SPECIAL) {
        if (pkgIndex < 0 || pkgIndex >= kSpecialPkgMax)
            return BURN_INVALID_PARAM;
        // Treats the record's private packages as one flat block: package 3 sends block bytes
        // 150..199, and bytes 53..59 of the data stay zero.
        const uint8_t *block = &record->aucSpecCfgPkg[0][0];
        std::memcpy(data + 3, block + pkgIndex * FW_READ_LEN, FW_READ_LEN);
    } else {
        return BURN_INVALID_PARAM;
    }
    if (FW_HID_DataEasyWrite(device, FW_CMD_WRITE, data, FW_REPORT_LEN, 2) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "   FW_HID_DataWrite config info failure, PkgIndex:%d", pkgIndex);
        g_com_nBurnStatus = BURN_PKG_WRITE_FAILED;
        return BURN_PKG_WRITE_FAILED;
    }
    return 0;
}

int FW_WriteConfigToDevice(int configType, int pkgCount, const BOARDINFO *record, const HOTKEYPOSINFO *keys)
{
    static const char *const fn = "FW_WriteConfigToDevice";
    if (FW_Write_UpgradeCmd(&g_hidBurnDev, configType, pkgCount, FW_REPORT_LEN) != 0)
        return Fail(fn, BURN_UPGRADE_CMD_FAILED, "  upgrade cmd failed");
    // Progress continues after the areas already burned. With 18 application and 17 general
    // packages, special package 4 finishes at 18 + 17 + 5 = 40.
    const int before =
        configType == FW_CFG_GENERAL ? g_com_nAppTotalPkgNum : g_com_nAppTotalPkgNum + g_com_nGenCfgTotalPkgNum;
    for (int k = 0; k < pkgCount; ++k) {
        const int r = FW_WriteConfigByPkg(&g_hidBurnDev, k, configType, record, keys);
        if (r != 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "   FW_WriteConfigByPkg config info failure, PkgIndex:%d", k);
            // BURN_INVALID_PARAM is kept; any other failure is reported as a package-write
            // failure. Committing is left to the caller's flash-write command.
            const int code = r == BURN_INVALID_PARAM ? r : BURN_PKG_WRITE_FAILED;
            g_com_nBurnStatus = code;
            return code;
        }
        g_com_nBurnedPkgNum = before + k + 1;
    }
    return 0;
}

int FW_BurnToDevice(int mask, const unsigned char *image, int imageBytes, const BOARDINFO *general,
                    const BOARDINFO *special, const HOTKEYPOSINFO *keys)
{
    static const char *const fn = "FW_BurnToDevice";
    // -1 marks a burn in progress. Progress restarts at 0 for each burn.
    g_com_nBurnStatus = -1;
    g_com_nBurnedPkgNum = 0;
    // What is to be burned is checked before the board is touched.
    const int appPkgs = AppPkgCount(imageBytes);
    // An empty or oversized image, a missing record, or a special count outside 0..160 fails here
    // with nothing sent.
    if (((mask & BURN_TYPE_APP) && (!image || appPkgs <= 0 || appPkgs > kAppPkgMax)) ||
        ((mask & BURN_TYPE_GENERAL) && !general) ||
        ((mask & BURN_TYPE_SPECIAL) &&
         (!special || special->nSpecCfgPkgNum < 0 || special->nSpecCfgPkgNum > kSpecialPkgMax)))
        return Fail(fn, BURN_INVALID_PARAM, "   invalid params");
    if (!g_com_nBootloaderConnected) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "  Click Burn but not connect, will connect first");
        char version[kVersionLen] = {};
        // The switch into the bootloader is requested only when the application is burned.
        const int r = FW_ConnectDev(version, (mask & BURN_TYPE_APP) ? 1 : 0);
        if (r != 0)
            return Fail(fn, r, "FW_ConnectDev failed");
    }
    const int specialPkgs = FW_GetTotalPkgNum(mask, imageBytes, special);
    // The total is announced before any package is written, so progress can be measured against
    // it.
    g_cPubComClass.EmitSignalFwStartWritePkg(g_com_nBurnTotalPkgNum);

    // Failures after this point clear the connection flag, so the next burn connects again.
    auto stepFailed = [&](int code, const char *what) {
        g_com_nBootloaderConnected = 0;
        return Fail(fn, code, what);
    };
    if (mask & BURN_TYPE_APP) {
        const int r = FW_WriteAppToDevice(image, imageBytes);
        if (r != 0)
            return stepFailed(r, "   Burn AppData to Device failure");
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "   Burn AppData to Device success");
    }
    // The flash write commits what was written since the last announcement,
    // so each configuration is committed before the next is announced.
    struct Config {
        int bit;
        int type;
        int count;
        const BOARDINFO *record;
        const char *failure;
        const char *success;
    };
    const Config configs[] = {
        {BURN_TYPE_GENERAL, FW_CFG_GENERAL, FW_GENERAL_PKG_NUM, general, "   Burn GeneralConfigData to Device failure",
         "   Burn GeneralConfigData to Device success"},
        {BURN_TYPE_SPECIAL, FW_CFG_SPECIAL, specialPkgs, special, "   Burn SpecialConfigData to Device failure",
         "   Burn SpecialConfigData to Device success"},
    };
    // General is burned before special. Each announces its own count, writes its packages, and
    // gets its own flash-write command.
    for (const Config &c : configs) {
        if (!(mask & c.bit))
            continue;
        const int r = FW_WriteConfigToDevice(c.type, c.count, c.record, keys);
        if (r != 0)
            return stepFailed(r, c.failure);
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "%s", c.success);
        if (FW_FlashWriteCmd(&g_hidBurnDev, FW_REPORT_LEN) != 0)
            return stepFailed(BURN_FLASH_WRITE_FAILED, "   Flash write command failed");
    }
    // A failed disconnect fails the burn even though every area has been committed.
    const int r = FW_BootloaderDisconnect(1);
    if (r != 0)
        return stepFailed(r, "   FW_BootloaderDisconnect failed");
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "   FW_BootloaderDisconnect OK");
    g_com_nBurnStatus = 0;
    return 0;
}

int FW_BurnSNToDevice(const char *sn)
{
    static const char *const fn = "FW_BurnSNToDevice";
    g_com_nBurnStatus = -1;
    // A number of the wrong length never reaches the board: checked before
    // anything is announced.
    if (!SerialNumberFits(sn, 64)) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "  SN(%.64s) lenth(%d) incorrect", sn ? sn : "",
                      sn ? static_cast<int>(TextLen(sn, 64)) : 0);
        g_com_nBurnStatus = 1;
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "  connect first");
    char version[kVersionLen] = {};
    // No switch into the bootloader is asked for; a board in application mode takes the write
    // there.
    int r = FW_ConnectDev(version, 0);
    if (r != 0)
        return Fail(fn, r, "FW_ConnectDev failed");
    // Announces one general package, the serial-number package 6 written below.
    if (FW_Write_UpgradeCmd(&g_hidBurnDev, FW_CFG_GENERAL, 1, FW_REPORT_LEN) != 0)
        return Fail(fn, BURN_UPGRADE_CMD_FAILED, "  upgrade cmd failed");
    unsigned char data[FW_DATA_LEN];
    PkgHeader(data, FW_CFG_GENERAL, FW_SN_PKG);
    // Only the 14 characters are copied; the zero after them comes from PkgHeader's fill.
    std::memcpy(data + 3, sn, kSnLen);
    if (FW_HID_DataEasyWrite(&g_hidBurnDev, FW_CMD_WRITE, data, FW_REPORT_LEN, 2) != 0)
        return Fail(fn, BURN_PKG_WRITE_FAILED, "   FW_HID_DataWrite config info failure");
    r = FW_FlashWriteCmd(&g_hidBurnDev, FW_REPORT_LEN);
    if (r != 0)
        return Fail(fn, r, "   Flash Write command failed");
    // A failed disconnect only clears the connection flag. The burn still returns 0 with status 0,
    // the package having been committed already.
    if (FW_BootloaderDisconnect(1) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "   FW_BootloaderDisconnect failed");
        g_com_nBootloaderConnected = 0;
    } else {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "   FW_BootloaderDisconnect OK");
    }
    g_com_nBurnStatus = 0;
    return 0;
}
