// Board model tables of the configuration folder.
#pragma once

#include <cstdint>

class QString;

// One IR board model of ir_usb.dat: the hotkey layout of a board type.
struct IRUSBINFO {
    std::int32_t type;
    std::int32_t expresskey;
    std::int32_t lefthotkeynum;
    std::int32_t righthotkeynum;
    std::int32_t levelhotkeynum;
    std::int32_t height;
    std::int32_t width;
    std::int32_t interval;
};
static_assert(sizeof(IRUSBINFO) == 32, "IRUSBINFO is eight 32-bit ints");

constexpr int IRUSB_INFO_NUM = 100;
// Models in file order; entries after the last model stay zero. Written once
// at start-up, before the device scan, and only read afterwards.
extern IRUSBINFO g_astIRUSBInfo[IRUSB_INFO_NUM];

// ir_usb.dat: hotkey layouts of the IR boards on serial ports and on the USB
// interrupt transport. 0, or -1 when the file is missing.
int ReadIRUSBDat();
// multi_ir.dat: the geometry of every multi-point IR frame model.
int ReadMultiIRDat();

// A modal warning about a data file of the configuration folder.
void ShowConfigFileError(const QString &text);
