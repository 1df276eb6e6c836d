// The board-information record: everything the factory writes into a board's
// flash to make it a particular model, and the hotkey-position record of the
// burning dialog. Both are plain records copied whole; the flash block
// writers send parts of BOARDINFO byte for byte (the serial-number block
// takes 60 bytes from acSerialNum on), so the layout is fixed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

constexpr int BOARDINFO_SUBTYPE_LEN = 20;
constexpr int BOARDINFO_SN_LEN = 30;
constexpr int BOARDINFO_BOM_LEN = 18;
constexpr int BOARDINFO_EXTRA_PARM_NUM = 32;
constexpr int BOARDINFO_SPEC_CFG_PKG_NUM = 250;
constexpr int BOARDINFO_SPEC_CFG_PKG_LEN = 32;
constexpr int BOARDINFO_PARM_NUM = 32;
constexpr int BOARDINFO_SPECIAL_KEY_NUM = 9;

struct BOARDINFO {
    char acSubType[BOARDINFO_SUBTYPE_LEN]; // model name; its leading number is the sub-type
    int32_t nBoardType;
    char acSerialNum[BOARDINFO_SN_LEN];
    char acBomNo[BOARDINFO_BOM_LEN];
    int32_t nExpressKey;    // hotkey layout id
    int32_t nLeftHotkeyNum; // keys per strip, 0 = no strip
    int32_t nRightHotkeyNum;
    int32_t nBottomHotkeyNum;
    int32_t nHotkeyWidth;
    int32_t nHotkeyHeight;
    int32_t nHotkeyInterval;
    int32_t nHardkeyNum;
    int32_t nKeyType;
    int32_t nScrX0, nScrY0, nScrX1, nScrY1;     // active screen area, board units
    int32_t nHotLX0, nHotLY0, nHotLX1, nHotLY1; // special hotkey zones
    int32_t nHotRX0, nHotRY0, nHotRX1, nHotRY1;
    int32_t nHotBX0, nHotBY0, nHotBX1, nHotBY1;
    int32_t nSupportGes;
    int32_t nGesStartY;
    int32_t nGesEndY;
    int32_t nMaxPoints;
    int32_t nMirroring;
    int32_t nNoDriverKx;
    int32_t nNoDriverKy;
    int32_t nNoDriverXOff;
    int32_t nNoDriverYOff;
    uint8_t ucNlPort, ucNlPin, ucI2cType, ucSclPort, ucSclPin, ucSdaPort, ucSdaPin;
    uint8_t ucGesSupport; // low byte of nSupportGes
    int32_t nGesStartY2;
    int32_t nGesEndY2;
    uint8_t ucSinPort, ucSinPin, ucAckPort, ucAckPin, ucLedPort, ucLedPin, ucPenSupport, ucPenReserve;
    int32_t nExtraGenParmNum;
    uint8_t aucExtraGenParm[BOARDINFO_EXTRA_PARM_NUM];
    int32_t nSpecCfgPkgNum;
    uint8_t aucSpecCfgPkg[BOARDINFO_SPEC_CFG_PKG_NUM][BOARDINFO_SPEC_CFG_PKG_LEN];
    int32_t nParmNum; // private parameters in aucParm
    uint8_t aucParm[BOARDINFO_PARM_NUM];
    int32_t anGain[4]; // in the order the gains go to the board
    int32_t nParmNum2; // second private set (EM part of a type 7 board)
    uint8_t aucParm2[BOARDINFO_PARM_NUM];
    int32_t nSpecialKey;                              // 1 when the three special zones are used
    uint8_t aucSpecialKey[BOARDINFO_SPECIAL_KEY_NUM]; // left k0..k2, right k0..k2, bottom k0..k2
};

static_assert(std::is_trivially_copyable<BOARDINFO>::value, "BOARDINFO is copied whole");
static_assert(std::is_standard_layout<BOARDINFO>::value, "BOARDINFO has a fixed layout");
static_assert(offsetof(BOARDINFO, nBoardType) == 20, "BOARDINFO layout");
static_assert(offsetof(BOARDINFO, acSerialNum) == 24, "BOARDINFO layout");
static_assert(offsetof(BOARDINFO, acBomNo) == 54, "BOARDINFO layout");
static_assert(offsetof(BOARDINFO, nExpressKey) == 72, "BOARDINFO layout");
static_assert(offsetof(BOARDINFO, nScrX0) == 108, "BOARDINFO layout");
static_assert(offsetof(BOARDINFO, nHotLX0) == 124, "BOARDINFO layout");
static_assert(offsetof(BOARDINFO, nSupportGes) == 172, "BOARDINFO layout");
static_assert(offsetof(BOARDINFO, nNoDriverKx) == 192, "BOARDINFO layout");
static_assert(offsetof(BOARDINFO, ucNlPort) == 208, "BOARDINFO layout");
static_assert(offsetof(BOARDINFO, ucGesSupport) == 215, "BOARDINFO layout");
static_assert(offsetof(BOARDINFO, nGesStartY2) == 216, "BOARDINFO layout");
static_assert(offsetof(BOARDINFO, ucSinPort) == 224, "BOARDINFO layout");
static_assert(offsetof(BOARDINFO, nExtraGenParmNum) == 232, "BOARDINFO layout");
static_assert(offsetof(BOARDINFO, nSpecCfgPkgNum) == 268, "BOARDINFO layout");
static_assert(offsetof(BOARDINFO, nParmNum) == 8272, "BOARDINFO layout");
static_assert(offsetof(BOARDINFO, aucParm) == 8276, "BOARDINFO layout");
static_assert(offsetof(BOARDINFO, anGain) == 8308, "BOARDINFO layout");
static_assert(offsetof(BOARDINFO, nParmNum2) == 8324, "BOARDINFO layout");
static_assert(offsetof(BOARDINFO, aucParm2) == 8328, "BOARDINFO layout");
static_assert(offsetof(BOARDINFO, nSpecialKey) == 8360, "BOARDINFO layout");
static_assert(offsetof(BOARDINFO, aucSpecialKey) == 8364, "BOARDINFO layout");
static_assert(sizeof(BOARDINFO) == 8376, "BOARDINFO is 8376 bytes");

constexpr int HOTKEYPOS_KEY_NUM = 150;

// Hotkeys as the burning dialog lays them out: a key count, then per key a
// present flag, the rectangle corners and three key codes.
struct HOTKEYPOSINFO {
    int32_t nKeyNum;
    int32_t anPresent[HOTKEYPOS_KEY_NUM];
    int32_t anX0[HOTKEYPOS_KEY_NUM];
    int32_t anX1[HOTKEYPOS_KEY_NUM];
    int32_t anY0[HOTKEYPOS_KEY_NUM];
    int32_t anY1[HOTKEYPOS_KEY_NUM];
    uint8_t aucK0[HOTKEYPOS_KEY_NUM];
    uint8_t aucK1[HOTKEYPOS_KEY_NUM];
    uint8_t aucK3[HOTKEYPOS_KEY_NUM];
};

static_assert(std::is_trivially_copyable<HOTKEYPOSINFO>::value, "HOTKEYPOSINFO is copied whole");
static_assert(offsetof(HOTKEYPOSINFO, anPresent) == 4, "HOTKEYPOSINFO layout");
static_assert(offsetof(HOTKEYPOSINFO, aucK0) == 4 + 5 * 4 * HOTKEYPOS_KEY_NUM, "HOTKEYPOSINFO layout");
static_assert(sizeof(HOTKEYPOSINFO) == 4 + 5 * 4 * HOTKEYPOS_KEY_NUM + 3 * HOTKEYPOS_KEY_NUM + 2,
              "HOTKEYPOSINFO is padded to a multiple of four");
