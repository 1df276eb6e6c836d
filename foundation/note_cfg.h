// Key-by-key readers of the program's data files (commpcb.dat, pcbdesign.dat,
// ir_usb.dat, multi_ir.dat, projector.dat). Keys are "Group/Key". In a value,
// everything from the first "/" on is a comment ("12 / twelve rows" reads 12).
// Each call opens the file, reads one key and closes it; a missing file reads
// like a file without the key.
#pragma once

#include <QString>

constexpr int NOTE_CFG_MISSING = -100; // the key is not in the file
constexpr int NOTE_CFG_EMPTY = -99;    // the key is there with an empty value

// UTF-8. -100 for a missing key, -99 for an empty value, 0 when the text is
// not a decimal number, -1 for a null argument.
int GetNoteCfgValue(const char *key, const char *filePath);

// UTF-8. 0.0 for a missing key, -99.0 for an empty value, 0.0 when the text is
// not a number, -1.0 for a null argument.
double GetNoteCfgDoubleValue(const char *key, const char *filePath);

// Local 8-bit codec. The text before the first "/", trimmed; empty for a
// missing key or a null argument.
QString GetNoteCfgString(const char *key, const char *filePath);
