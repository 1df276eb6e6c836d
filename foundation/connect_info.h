// The connection record of one board and the calibration state of one pool
// slot. Board communication fills CONNECTINFO when it opens a board and hands
// it over by value; the connection pool keeps one of each per slot. Both are
// plain, trivially copyable records with a fixed layout: reader threads,
// flash code and tools address their fields by position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "foundation/cal_point.h"

// Connection status of a board (comStatus).
enum : int {
    COM_STATUS_NORMAL = 0,
    COM_STATUS_CALIBRATING = 1,
    COM_STATUS_TEST_PAGE = 2,
    COM_STATUS_LINEAR_TEST = 3,
};

// Part of the absolute space a board covers in the dual-board mode (mapType).
enum : int {
    MAP_TYPE_ALL = 0,
    MAP_TYPE_LEFT_HALF = 1,
    MAP_TYPE_RIGHT_HALF = 2,
    MAP_TYPE_LEFT_TOP = 3,
    MAP_TYPE_LEFT_BOTTOM = 4,
    MAP_TYPE_RIGHT_TOP = 5,
    MAP_TYPE_RIGHT_BOTTOM = 6,
};

// Reader thread of a connection (nStopFlag).
enum : int {
    STOP_FLAG_IDLE = 0,    // no reader thread yet, or it has ended
    STOP_FLAG_STOP = 1,    // asks the reader thread to end
    STOP_FLAG_RUNNING = 2, // the reader thread runs
};

constexpr int CONNECT_SN_LEN = 30;
constexpr int CONNECT_BOM_LEN = 70;
constexpr int CONNECT_DEVICE_NAME_LEN = 256;

struct CONNECTINFO {
    int comNo;                    // connection number, the key of the pool
    int baudrate;                 // serial speed; 254 marks a multi-point IR tube frame
    int boardType;                // board type code
    int connectType;              // 0 COM, 1 USB, 2 HID, 3 wireless COM, 4 wireless HID, 5 named serial, 7 LAN
    int touchprotocol;            // burn/touch protocol generation of the board
    int nLMDValue;                // board communication's; read by the capacitive sensitivity dialog
    int nSpare6;                  // board communication's; not used by the touch core
    int subType;                  // board sub-type / firmware id
    int nTouchNum;                // simultaneous touches of a multi-point IR frame
    int calibrateFlag;            // set by board communication
    int comStatus;                // COM_STATUS_*
    std::uint8_t firmwareType[4]; // byte 1: EM pen kind (17, 37, 39, 41 dual pen)
    std::uint8_t firmwareVersion[8];
    int nFamilyParam; // board communication's; not used by the touch core
    // SN and BomText form one 100-character text area: 0..29 serial text,
    // 30..45 the BOM number, 46..65 the firmware name of a multi-point frame.
    char SN[CONNECT_SN_LEN];
    char BomText[CONNECT_BOM_LEN];
    int CalibratePoints; // samples per calibration target
    int CalibrateOffset;
    int CalibrateJump;
    int ActScreenX; // size in pixels of the screen area the board drives
    int ActScreenY;
    int ActScreenStartX; // origin of that area in virtual-desktop pixels
    int ActScreenStartY;
    int mapType; // MAP_TYPE_*
    // Handles. Linux has no 32-bit thread handle: the reader thread is kept as
    // its thread-registry identifier in an 8-byte slot (0 none), and the open
    // device as a 32-bit descriptor or transport index. The 8-byte slot lands
    // on an 8-byte boundary, so the record keeps its 520 bytes on 64-bit
    // builds without hidden padding.
    std::uint64_t hThread;
    std::int32_t hDevice;
    int nStatus;   // transport status
    int nStopFlag; // STOP_FLAG_* (access with ConnFlagLoad/Store)
    char sDeviceName[CONNECT_DEVICE_NAME_LEN];
    int nPara[4];               // transport parameters
    int FlashUsedTimes;         // calibrations written to flash so far; -1 none kept in flash
    int nFlashSaveRequest;      // 1 while a flash write of the calibration is pending
    int nCalChanged;            // 1 after a new calibration was saved on the PC
    int needSaveAndSet;         // 1 when the calibration came from the group table
    int nFreqClock;             // board communication's (EM pen frequency clock)
    int nBulkFlag;              // board communication's (0xAA in bulk mode)
    int nFirmwareId;            // board communication's
    std::uint8_t abHidFlash[8]; // board communication's HID flash bytes
};

static_assert(std::is_trivially_copyable<CONNECTINFO>::value, "CONNECTINFO is copied by value");
static_assert(std::is_standard_layout<CONNECTINFO>::value, "CONNECTINFO has a fixed layout");
static_assert(sizeof(CONNECTINFO) == 520, "CONNECTINFO is 520 bytes");
static_assert(offsetof(CONNECTINFO, comNo) == 0, "CONNECTINFO layout");
static_assert(offsetof(CONNECTINFO, boardType) == 8, "CONNECTINFO layout");
static_assert(offsetof(CONNECTINFO, nLMDValue) == 20, "CONNECTINFO layout");
static_assert(offsetof(CONNECTINFO, subType) == 28, "CONNECTINFO layout");
static_assert(offsetof(CONNECTINFO, comStatus) == 40, "CONNECTINFO layout");
static_assert(offsetof(CONNECTINFO, firmwareType) == 44, "CONNECTINFO layout");
static_assert(offsetof(CONNECTINFO, firmwareVersion) == 48, "CONNECTINFO layout");
static_assert(offsetof(CONNECTINFO, nFamilyParam) == 56, "CONNECTINFO layout");
static_assert(offsetof(CONNECTINFO, SN) == 60, "CONNECTINFO layout");
static_assert(offsetof(CONNECTINFO, BomText) == 90, "CONNECTINFO layout");
static_assert(offsetof(CONNECTINFO, CalibratePoints) == 160, "CONNECTINFO layout");
static_assert(offsetof(CONNECTINFO, ActScreenX) == 172, "CONNECTINFO layout");
static_assert(offsetof(CONNECTINFO, mapType) == 188, "CONNECTINFO layout");
static_assert(offsetof(CONNECTINFO, hThread) == 192, "CONNECTINFO layout");
static_assert(offsetof(CONNECTINFO, hDevice) == 200, "CONNECTINFO layout");
static_assert(offsetof(CONNECTINFO, nStopFlag) == 208, "CONNECTINFO layout");
static_assert(offsetof(CONNECTINFO, sDeviceName) == 212, "CONNECTINFO layout");
static_assert(offsetof(CONNECTINFO, nPara) == 468, "CONNECTINFO layout");
static_assert(offsetof(CONNECTINFO, FlashUsedTimes) == 484, "CONNECTINFO layout");
static_assert(offsetof(CONNECTINFO, needSaveAndSet) == 496, "CONNECTINFO layout");
static_assert(offsetof(CONNECTINFO, nFreqClock) == 500, "CONNECTINFO layout");
static_assert(offsetof(CONNECTINFO, abHidFlash) == 512, "CONNECTINFO layout");

// The flags of a pool record that one thread sets and another polls
// (nStopFlag, nFlashSaveRequest, nCalChanged, comStatus) are plain ints so
// that the record stays copyable; they are read and written through these.
inline int ConnFlagLoad(const int &flag)
{
    return __atomic_load_n(&flag, __ATOMIC_ACQUIRE);
}
inline void ConnFlagStore(int &flag, int value)
{
    __atomic_store_n(&flag, value, __ATOMIC_RELEASE);
}

constexpr int CAL_POINT_COUNT = 17;
// Calibration points and raw positions beyond this magnitude are not a
// board's: calibrations with such points are refused, positions clamped.
constexpr int CAL_RAW_LIMIT = 1 << 24;

struct CALIBRATEINFO {
    int IsCalibrateOK;             // 1 calibrated, 0 not
    CALPOINT Points[20];           // the calibration points; the first 17 are used
    int nRLFlag;                   // 1 when the board is mirrored left/right
    int nUDFlag;                   // 1 when the board's y grows downwards
    CALPOINT StandardPoints[13];   // reference points derived from Points
    double R1, R2, R3, R4, R5, R6; // slopes of the reference lines
};

static_assert(std::is_trivially_copyable<CALIBRATEINFO>::value, "CALIBRATEINFO is copied by value");
static_assert(sizeof(CALIBRATEINFO) == 328, "CALIBRATEINFO is 328 bytes");
static_assert(offsetof(CALIBRATEINFO, Points) == 4, "CALIBRATEINFO layout");
static_assert(offsetof(CALIBRATEINFO, nRLFlag) == 164, "CALIBRATEINFO layout");
static_assert(offsetof(CALIBRATEINFO, StandardPoints) == 172, "CALIBRATEINFO layout");
static_assert(offsetof(CALIBRATEINFO, R1) == 280, "CALIBRATEINFO layout");
