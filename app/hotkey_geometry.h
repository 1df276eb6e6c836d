// The hotkey strips measured at the factory: the operator touches the first
// and last key of each strip, and the strips' key size and every key's
// rectangle in raw board units follow from the board information's nominal
// key size. The routines work on the records passed in, so the firmware
// tool's configuration reader uses them on its own records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "boardcomm/board_info.h"
#include "foundation/cal_point.h"

constexpr int HOTKEY_CAL_POINTS = 6;
constexpr int HOTKEY_KEY_NUM = 150;

// The measured strips: key height, width and gap of each strip and the
// corners of its first key.
struct REALHOTKEYINFO {
    int nHeight, nWidth, nInterval;
    int nHeightR, nWidthR, nIntervalR;
    int nHeightB, nWidthB, nIntervalB;
    int nX0L, nY0L, nX1L, nY1L;
    int nX0R, nY0R, nX1R, nY1R;
    int nX0B, nY0B, nX1B, nY1B;
};
static_assert(sizeof(REALHOTKEYINFO) == 21 * 4, "REALHOTKEYINFO is 21 ints");

// The key table of a layout: keys 0..49 left, 50..99 right, 100..149 level.
struct KEYINFO {
    int nLayout;
    int nTotalNum;
    int nLeftNum, nRightNum, nLevelNum;
    int nSeqNo[HOTKEY_KEY_NUM]; // 0 = key absent
    int X0[HOTKEY_KEY_NUM];
    int X1[HOTKEY_KEY_NUM];
    int Y0[HOTKEY_KEY_NUM];
    int Y1[HOTKEY_KEY_NUM];
    std::uint8_t K0[HOTKEY_KEY_NUM];
    std::uint8_t K1[HOTKEY_KEY_NUM];
    std::uint8_t K3[HOTKEY_KEY_NUM];
};
// Burned as part of the firmware tool's burn record, byte for byte.
static_assert(sizeof(KEYINFO) == 3472, "KEYINFO is 3472 bytes");
static_assert(offsetof(KEYINFO, nSeqNo) == 20, "KEYINFO layout");
static_assert(offsetof(KEYINFO, K0) == 20 + 5 * 4 * HOTKEY_KEY_NUM, "KEYINFO layout");

// The board layer's flash writers take the hotkeys as HOTKEYPOSINFO (a key
// count and a present flag per slot, no layout id or strip counts). The
// key table becomes that record only through these two: the total key count
// is the count, a slot's sequence number its present flag.
HOTKEYPOSINFO KeyInfoToHotkeyPos(const KEYINFO &table);
// What a flash read-back gives: layout id and strip counts are not in it.
KEYINFO HotkeyPosToKeyInfo(const HOTKEYPOSINFO &keys);

// The board information being burned, the measured strips, the key table and
// the six touched points (first and last key of left, right, level strip).
extern BOARDINFO g_stBoardInfo;
extern REALHOTKEYINFO g_stRealHotkeyInfo;
extern KEYINFO g_stKeyInfo;
extern CALPOINT g_pHotkeyCalibratePoints[HOTKEY_CAL_POINTS];

// Strip geometry from the touched points into geo (and the points copy).
void SaveHotkeyCalibrateParm(const BOARDINFO &board, int count, const CALPOINT *points, REALHOTKEYINFO &geo);
// Key rectangles of every present key; returns 0.
int SetHotkeyBoundInfo(KEYINFO &table, const REALHOTKEYINFO &geo, const CALPOINT *points);
// Total key count of the strips the board has; the entries of the others are
// cleared.
int SumHotkeyNum(KEYINFO &table, const BOARDINFO &board);

// The hotkey-strip page visits entries 0..5 (first and last key of the left,
// right and level strip) of the strips the board has. -1: none / the end.
int HotkeyFirstEntry(const BOARDINFO &board);
int HotkeyNextEntry(const BOARDINFO &board, int entry);
