// The common board configuration kept in the general-configuration flash area
// of boards with the 2015 bootloader: 780 bytes, then the number of bytes the
// checksum covers and the checksum. Little-endian, texts zero-padded.
#pragma once

#include <cstddef>
#include <cstdint>

struct COMMHOTKEYENTRY {
    int32_t no;
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    uint8_t K0;
    uint8_t K1;
    uint8_t K3;
    uint8_t zero;
    int32_t keyCount;
};
static_assert(sizeof(COMMHOTKEYENTRY) == 28, "hotkey entry layout");

constexpr int COMMBOARDINFO_SUM_LEN = 780;

struct COMMBOARDINFO {
    int32_t BoardType; // above 255: the area was never written
    char SubType[20];
    char SN[32];
    char BomNo[16];
    int32_t ExpressKey;
    int32_t LeftHotkeyNum;
    int32_t RightHotkeyNum;
    int32_t BottomHotkeyNum;
    int32_t HotkeyWidth;
    int32_t HotkeyHeight;
    int32_t HotkeyInterval;
    int32_t HardkeyNum;
    int32_t KeyType;
    int32_t ScreenX0, ScreenY0, ScreenX1, ScreenY1;
    int32_t LX0, LY0, LX1, LY1, RX0, RY0, RX1, RY1, BX0, BY0, BX1, BY1;
    int32_t reserved1;
    int32_t points[17][2]; // calibration points, x then y
    int32_t MaxPoints;
    int32_t Mirroring;
    COMMHOTKEYENTRY hotkeys[6];
    int32_t kx, ky, xoff, yoff;
    uint8_t nlPort, nlPin, i2cType, sclPort, sclPin, sdaPort, sdaPin, gesSupport;
    int32_t gesStart;
    int32_t gesEnd;
    uint8_t sinPort, sinPin, ackPort, ackPin, ledPort, ledPin, penSupport, penReserve;
    int32_t MagicNum; // 0xABCD
    uint8_t reserved2[248];
    int32_t sumLen;   // 780
    int32_t checkSum; // byte sum of the first 780 bytes
};
static_assert(offsetof(COMMBOARDINFO, SubType) == 4, "COMMBOARDINFO layout");
static_assert(offsetof(COMMBOARDINFO, ExpressKey) == 72, "COMMBOARDINFO layout");
static_assert(offsetof(COMMBOARDINFO, ScreenX0) == 108, "COMMBOARDINFO layout");
static_assert(offsetof(COMMBOARDINFO, points) == 176, "COMMBOARDINFO layout");
static_assert(offsetof(COMMBOARDINFO, hotkeys) == 320, "COMMBOARDINFO layout");
static_assert(offsetof(COMMBOARDINFO, kx) == 488, "COMMBOARDINFO layout");
static_assert(offsetof(COMMBOARDINFO, nlPort) == 504, "COMMBOARDINFO layout");
static_assert(offsetof(COMMBOARDINFO, gesStart) == 512, "COMMBOARDINFO layout");
static_assert(offsetof(COMMBOARDINFO, sinPort) == 520, "COMMBOARDINFO layout");
static_assert(offsetof(COMMBOARDINFO, MagicNum) == 528, "COMMBOARDINFO layout");
static_assert(offsetof(COMMBOARDINFO, sumLen) == COMMBOARDINFO_SUM_LEN, "COMMBOARDINFO layout");
static_assert(sizeof(COMMBOARDINFO) == 788, "COMMBOARDINFO with its length and checksum");
