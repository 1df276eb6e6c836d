// Board-information files: INI files (UTF-8) in which each numbered group
// describes one board model for the burning tools. Keys are "<group>/<key>";
// in a value, everything from the first "/" on is a comment.
#pragma once

#include <QString>

#include "foundation/board_info.h"

// GetBoardCommonInfo results.
enum : int {
    BOARDINFO_FILE_OK = 0,
    BOARDINFO_FILE_NO_FILE = -1,      // null record, null path or no such file
    BOARDINFO_FILE_KEY_MISSING = -2,  // a required key is missing (the fields read so far stay)
    BOARDINFO_FILE_OUT_OF_RANGE = -4, // a layout value is out of its range (not stored; the fields before it stay)
};

// Ranges of the layout keys. A strip has room for 50 keys in the key table.
// Positions are raw board units, which the boards report and keep in 16
// bits. A key's nominal size is scaled by up to 65535 when a strip is
// measured (one unit of height spread over the whole board), so a size of at
// most 32767 keeps the measured size within an int.
constexpr int BOARDINFO_STRIP_KEY_MAX = 50;
constexpr int BOARDINFO_KEY_SIZE_MAX = 32767;
constexpr int BOARDINFO_POSITION_MAX = 65535;

// GetBoardInfoCfgCharHex result for a value that is not a hexadecimal number.
constexpr int BOARDINFO_FILE_NOT_HEX = -3;

// Room of the shared text buffer of GetBoardInfoCfgString, terminator included.
constexpr int BOARDINFO_FILE_TEXT_LEN = 100;

// Fills record from group `group` of the file; with extended, also the
// controller's pins and ports and the extra parameter bytes. Texts are cut
// to their field and always terminated; the extra parameter count is bounded
// by the record's room (BOARDINFO_EXTRA_PARM_NUM). The strip key counts
// (0..BOARDINFO_STRIP_KEY_MAX), the key width, height and interval
// (0..BOARDINFO_KEY_SIZE_MAX) and the screen and strip positions
// (0..BOARDINFO_POSITION_MAX) must lie in their ranges: the first that does
// not ends the read with BOARDINFO_FILE_OUT_OF_RANGE, is logged and left out
// of the record, and is named in *refused ("key=value") when refused is set.
int GetBoardCommonInfo(int group, BOARDINFO *record, const char *filePath, bool extended, QString *refused = nullptr);

// The value as text (cut at "/", trimmed; "-1" for a missing key) in one
// shared buffer that the next call overwrites, at most 99 bytes of the local
// 8-bit code page; null for a null path or a missing file.
const char *GetBoardInfoCfgString(int group, const char *key, const char *filePath);

// The value as a decimal number; -1 for a missing key, a null path or a
// missing file; 0 for a value that is not a number.
int GetBoardInfoCfgValue(int group, const char *key, const char *filePath);

// The value as a 16-bit hexadecimal number whose low byte goes to out (0 when
// it is not a number). 0, -1 null path or missing file, -3 not hexadecimal
// (also for a missing key).
int GetBoardInfoCfgCharHex(int group, const char *key, unsigned char *out, const char *filePath);

// Logs "<group>/<key> not found in <path>".
void CfgBoardInfoError(int group, const char *key, const char *filePath);
