// What each flash block of a HID board holds: packing the program's records
// into the 60 data bytes of a block and taking them out again. Pure
// functions; the block exchange itself is hid_flash.h.
#pragma once

#include <cstdint>

#include "boardcomm/board_info.h"
#include "boardcomm/flash_records.h"
#include "foundation/connect_info.h"

constexpr int FLASH_DATA_LEN = 60;

// Block numbers.
enum : int {
    FLASH_BLOCK_INIT = 0x20,
    FLASH_BLOCK_SUBTYPE = 0x21,
    FLASH_BLOCK_SN = 0x22,
    FLASH_BLOCK_DEFAULT = 0x23,
    FLASH_BLOCK_PRIVATE = 0x24,
    FLASH_BLOCK_SLEEP = 0x25,
    FLASH_BLOCK_AUTOCALI = 0x26,
    FLASH_BLOCK_HOTKEY = 0x30,
    FLASH_BLOCK_DISPLAY = 0x31,
    FLASH_BLOCK_PENTRAY = 0x32,
    FLASH_BLOCK_POSRATE = 0x33,
    FLASH_BLOCK_PRIVATE_EMIR = 0x34,
    FLASH_BLOCK_PRIVATE2_EMIR = 0x35,
    FLASH_BLOCK_CAL0 = 0x40,
    FLASH_BLOCK_CAL1 = 0x41,
    FLASH_BLOCK_CAL2 = 0x42,
    FLASH_BLOCK_INCR = 0x44,
    FLASH_BLOCK_END = 0x50,
    FLASH_BLOCK_START = 0x51,
    FLASH_BLOCK_FWNAME = 0x69,
    FLASH_BLOCK_TUBEGAIN = 0x80,
    FLASH_BLOCK_CAPLMD = 0xA1,
};

// The tag of an initialised flash (block 0x20, data 0..5).
constexpr char FLASH_INIT_TAG[] = "PZNHID";
constexpr int FLASH_INIT_TAG_LEN = 6;

// Private bytes that fit a block: the record holds 32, the block 60.
constexpr int FLASH_PRIVATE_MAX = BOARDINFO_PARM_NUM;
// Private bytes the reader takes from a block (d0..d29).
constexpr int FLASH_PRIVATE_READ = 30;
constexpr int FLASH_KEY_MAX = 30; // key records a board keeps in block 0x30
constexpr int FLASH_CAL_MAX_WRITES = 80;

// Little-endian 16-bit fields.
void FlashPut16(uint8_t *d, int offset, int value);
int FlashGet16(const uint8_t *d, int offset);

// 0x21: the first 12 characters of the sub-type, the 15 of the BOM number.
void FlashPackSubtype(const BOARDINFO &info, uint8_t *d);
void FlashUnpackSubtype(const uint8_t *d, BOARDINFO *info);
// 0x22: 60 bytes of the record from acSerialNum on.
void FlashPackSn(const BOARDINFO &info, uint8_t *d);
// The serial number is d0 up to the first FF (at most 30 bytes), its last
// copied byte replaced by 0.
void FlashUnpackSn(const uint8_t *d, BOARDINFO *info);
// 0x23: hotkey defaults, one byte each; d8 the key type on reading.
void FlashPackDefaults(const BOARDINFO &info, uint8_t *d);
void FlashUnpackDefaults(const uint8_t *d, BOARDINFO *info);
// 0x24 / 0x34: count private bytes (clamped to the record's array), then
// d26 the count and the gesture fields at d31..d35 written over them.
void FlashPackPrivate(const uint8_t *parm, int count, const BOARDINFO &info, uint8_t *d);
// 0x35: count bytes of the second private set.
void FlashPackPrivate2(const uint8_t *parm, int count, uint8_t *d);
// 0x25
void FlashPackSleep(const SLEEPINTERVAL &sleep, uint8_t *d);
void FlashUnpackSleep(const uint8_t *d, SLEEPINTERVAL *sleep);
// 0x26: nkx, xoffset, nky, yoffset.
void FlashPackAutoCali(const AUTOCALIPARAM &param, uint8_t *d);
// 0x30, one key: index, the rectangle with the smaller corner first, the
// codes and the low byte of the key count.
void FlashPackKey(int index, int x0, int y0, int x1, int y1, uint8_t k0, uint8_t k1, uint8_t k3, int keyCount,
                  uint8_t *d);
// 0x31
void FlashPackDisplay(const BOARDINFO &info, uint8_t *d);
void FlashUnpackDisplay(const uint8_t *d, BOARDINFO *info);
// 0x33 as written: group index, then count floats.
void FlashPackPosRate(int group, const float *rates, int count, uint8_t *d);
// 0x33 as read: eight floats from d0.
void FlashUnpackPosRate(const uint8_t *d, float *rates);
// 0x40..0x42: group 0 holds the write count and points 0..4, group 1 points
// 5..10, group 2 points 11..16; coordinates big-endian.
void FlashPackCalGroup(int group, int writeCount, const CALPOINT *points, uint8_t *d);
void FlashUnpackCalGroup(int group, const uint8_t *d, CALPOINT *points);
// 0x44: 7 minus each gain. false (nothing packed) when a gain is outside 0..7.
bool FlashPackIncr(const int *gains, uint8_t *d);
void FlashUnpackIncr(const uint8_t *d, int *gains);
// 0x80: four floats, or four gains of 1.0 when d0..d3 are all FF.
void FlashUnpackTubeGain(const uint8_t *d, float *gains);
// 0xA1
void FlashPackCapLMD(int command, int value, uint8_t *d);

// Driverless-mode parameters from calibration points 1, 3, 5 and 7, scaled by
// g_nNoDriverMultipleValue.
void CalcAutoCalibrateParams(const CALPOINT *points, AUTOCALIPARAM *out);
