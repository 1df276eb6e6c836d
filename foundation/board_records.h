// Records and codes that board communication shares with the touch core:
// the hotkey strips and the EM pen frequency windows of one connection, and
// the board and connection type codes. The two records are handed over by
// value when a board connects and are copied into the connection pool, so
// their layout is fixed (all signed 32-bit integers, no padding).
#pragma once

#include <cstddef>
#include <cstdint>

// Board types: the HID class byte of a board's handshake.
enum : int {
    BOARD_TYPE_IR = 0,
    BOARD_TYPE_EM = 1,
    BOARD_TYPE_EM_PRESSURE = 2, // serial EM with pen pressure
    BOARD_TYPE_CCD = 3,
    BOARD_TYPE_EMIR = 7, // composite EM+IR, first design
    BOARD_TYPE_MULTI_IR = 8,
    BOARD_TYPE_TMCCD = 9,
    BOARD_TYPE_EM2 = 10,
    BOARD_TYPE_EMIR_IR = 11, // IR half of the composite board, second design
    BOARD_TYPE_EMIR_EM = 12, // EM half of the composite board, second design
    BOARD_TYPE_MULTI_IR_BULK = 13,
    BOARD_TYPE_TMCCD2 = 14,
    BOARD_TYPE_CAPACITIVE = 15,
    BOARD_TYPE_OEM = 16,
};

// Touch protocols: how a HID board keeps its configuration and calibration
// (the handshake's touch protocol byte): flash blocks, or one of the two
// bootloader generations (whose boards all have the same reader thread).
enum : int {
    TOUCH_PROTOCOL_FLASH = 0,
    TOUCH_PROTOCOL_BOOTLOADER_FIRST = 1,
    TOUCH_PROTOCOL_BOOTLOADER_2015 = 2,
};

// Handshake bulk flag of a multi-point IR frame that offers bulk transfers.
constexpr int BULK_FLAG_OFFERED = 0xAA;

// Boards whose reports carry both sensors, EM pen and IR touch, told apart by
// the report's sensor field; the pipeline lets one sensor at a time own them.
inline bool IsCompositeBoard(int boardType)
{
    return boardType == BOARD_TYPE_EMIR || boardType == BOARD_TYPE_EMIR_IR;
}

// Multi-point IR frames, in report mode or in bulk (raw beam) mode.
inline bool IsMultiIRBoard(int boardType)
{
    return boardType == BOARD_TYPE_MULTI_IR || boardType == BOARD_TYPE_MULTI_IR_BULK;
}

// Connection types: how the board is reached.
enum : int {
    CONNECT_TYPE_SERIAL = 0,
    CONNECT_TYPE_USB_INTERRUPT = 1,
    CONNECT_TYPE_HID = 2,
    CONNECT_TYPE_DONGLE = 3,
    CONNECT_TYPE_NAMED_SERIAL = 5,
    CONNECT_TYPE_LAN = 7,
};

// A hotkey strip rectangle in board units.
struct HOTKEYRECT {
    int left;
    int top;
    int right;
    int bottom;
};

// Key geometry of one strip in board units.
struct HOTKEYSIZE {
    int height;
    int width;
    int interval;
};

struct HOTKEYINFO {
    int expressKey;   // hotkey layout code of the board
    int CheckKey;     // 1 when the board has hotkey strips
    int nKeyType;     // 0 strips of equal keys, 1 numbered keys
    int nKeyNum;      // number of keys of the layout
    int nHasLeftKey;  // keys on the left strip (0 = none)
    int nHasRightKey; // keys on the right strip (0 = none)
    int nHasLevelKey; // keys on the bottom strip (0 = none)
    int nHeight;      // key height, board units
    int nWidth;       // key width, board units
    int nInterval;    // gap between keys, board units
    // Computed by the connection pool's calibration from the fields above.
    HOTKEYRECT LeftRect;
    HOTKEYRECT RightRect;
    HOTKEYRECT LevelRect;
    int LeftOff;
    int RightOff;
    int LevelOff;
    HOTKEYSIZE LeftKeySize;
    HOTKEYSIZE RightKeySize;
    HOTKEYSIZE LevelKeySize;
};

static_assert(sizeof(HOTKEYRECT) == 16, "HOTKEYRECT is four ints");
static_assert(sizeof(HOTKEYSIZE) == 12, "HOTKEYSIZE is three ints");
static_assert(sizeof(HOTKEYINFO) == 136, "HOTKEYINFO is 34 ints");
static_assert(offsetof(HOTKEYINFO, expressKey) == 0 * 4, "HOTKEYINFO layout");
static_assert(offsetof(HOTKEYINFO, nInterval) == 9 * 4, "HOTKEYINFO layout");
static_assert(offsetof(HOTKEYINFO, LeftRect) == 10 * 4, "HOTKEYINFO layout");
static_assert(offsetof(HOTKEYINFO, RightRect) == 14 * 4, "HOTKEYINFO layout");
static_assert(offsetof(HOTKEYINFO, LevelRect) == 18 * 4, "HOTKEYINFO layout");
static_assert(offsetof(HOTKEYINFO, LeftOff) == 22 * 4, "HOTKEYINFO layout");
static_assert(offsetof(HOTKEYINFO, LevelOff) == 24 * 4, "HOTKEYINFO layout");
static_assert(offsetof(HOTKEYINFO, LeftKeySize) == 25 * 4, "HOTKEYINFO layout");
static_assert(offsetof(HOTKEYINFO, RightKeySize) == 28 * 4, "HOTKEYINFO layout");
static_assert(offsetof(HOTKEYINFO, LevelKeySize) == 31 * 4, "HOTKEYINFO layout");

// Frequency windows of EM pens, as counts the board measures; each pair is
// the lower and upper bound of one band.
struct FREQINFO {
    int nFREQ_PENUP_MIN;
    int nFREQ_PENUP_MAX;
    int nFREQ_PENDOWN_MIN;
    int nFREQ_PENDOWN_MAX;
    int nFREQ_PENRIGHT_MIN;
    int nFREQ_PENRIGHT_MAX;
    int nFREQ_RESERVED_MIN;
    int nFREQ_RESERVED_MAX;
    int nFREQ_ERASER_MIN;
    int nFREQ_ERASER_MAX;
    int nFREQ_PAIBIL_MIN;
    int nFREQ_PAIBIL_MAX;
    int nFREQ_PAIBIH_MIN;
    int nFREQ_PAIBIH_MAX;
    int nFREQ_PAIBIUP_MIN;
    int nFREQ_PAIBIUP_MAX;
    int nFREQ_PENUP_MIN2;
    int nFREQ_PENUP_MAX2;
    int nFREQ_PENDOWN_MIN2;
    int nFREQ_PENDOWN_MAX2;
    int nFREQ_PENRIGHT_MIN2;
    int nFREQ_PENRIGHT_MAX2;
    int nFREQ_RESERVED_MIN2;
    int nFREQ_RESERVED_MAX2;
};

static_assert(sizeof(FREQINFO) == 96, "FREQINFO is 24 ints");
static_assert(offsetof(FREQINFO, nFREQ_ERASER_MIN) == 8 * 4, "FREQINFO layout");
static_assert(offsetof(FREQINFO, nFREQ_PAIBIL_MIN) == 10 * 4, "FREQINFO layout");
static_assert(offsetof(FREQINFO, nFREQ_PAIBIUP_MAX) == 15 * 4, "FREQINFO layout");
static_assert(offsetof(FREQINFO, nFREQ_PENUP_MIN2) == 16 * 4, "FREQINFO layout");
static_assert(offsetof(FREQINFO, nFREQ_RESERVED_MAX2) == 23 * 4, "FREQINFO layout");
