// What the firmware tool burns besides the firmware image: the burn record
// made from a board-model file (the common configuration) and the special
// configuration record made from a private-configuration file, and the
// listing of a board-information record in the tool's message list. No
// widgets here: the tool window calls these.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>

#include "app/hotkey_geometry.h"
#include "foundation/board_info.h"
#include "foundation/comm_board_info.h"

// The record the bootloader burns take: the board information, its key
// table and the general configuration (with its length and checksum words).
struct BURNRECORD {
    BOARDINFO board;
    KEYINFO keys;
    COMMBOARDINFO general;
};
static_assert(offsetof(BURNRECORD, keys) == 8376, "BURNRECORD layout");
static_assert(offsetof(BURNRECORD, general) == 8376 + 3472, "BURNRECORD layout");
static_assert(sizeof(BURNRECORD) == 12636, "BURNRECORD is 12636 bytes");

constexpr int PRIVATE_LINE_VALUES = BOARDINFO_SPEC_CFG_PKG_LEN; // 32

// Reading results.
enum : int {
    BURN_FILE_OK = 0,
    BURN_FILE_UNREADABLE = -1,   // missing, not a file, or not readable
    BURN_FILE_INCOMPLETE = -2,   // a required key is missing
    BURN_FILE_BAD_LINE = -3,     // a private-configuration line is not sound
    BURN_FILE_TOO_MANY = -4,     // more packages than the area holds
    BURN_FILE_OUT_OF_RANGE = -5, // a board-model value is out of its range
};

// The general configuration, key area and checksum from the board
// information and its key table.
void FillGeneralConfig(BURNRECORD *record);

// A typed serial number into the record: the board information's serial
// field and the first 30 bytes of the general configuration's (the two after
// them are the BOM number's and stay), then the general configuration's
// checksum again. False, with the record untouched, when the text in the
// local code page does not fit those 30 bytes with its terminating zero.
bool PutSerialIntoRecord(BURNRECORD *record, const QString &serial);

// Reads group 0 of the board-model file (general-configuration keys
// included) into a fresh record, takes the first default key table of its
// layout id and computes the key rectangles, then fills the general
// configuration. BURN_FILE_OK, UNREADABLE, INCOMPLETE or OUT_OF_RANGE (the
// refused "key=value" in *refused when it is set); the record is filled as
// far as the file went in every case, without the refused value.
int ReadBoardConfigFile(const QString &path, BURNRECORD *record, QString *refused = nullptr);
// The same from the file's bytes (the tool reads each burn file once).
int ReadBoardConfigBytes(const QByteArray &bytes, BURNRECORD *record, QString *refused = nullptr);

// Private configuration: a line takes part when it holds "="; after the first
// "=" come hexadecimal byte values separated by single spaces (at most 32;
// missing values are 0). Strict: a value that is not a hexadecimal byte
// (two spaces in a row give an empty one), more than 32 values, or more
// packages than maxPackages refuses the whole file. *badLine (1-based) names
// the line refused.
int ReadPrivateConfigBytes(const QByteArray &bytes, int maxPackages, BOARDINFO *record, int *badLine);

// How many private-configuration packages the board's area holds under a
// burn protocol (1 first bootloader generation, 2 the 2015 generation).
int PrivatePackageLimit(int protocol);

// One "key=value" line per field, in the tool's listing order; the twelve
// strip corner lines only with hotkeyCoords.
QStringList BoardInfoListing(const BOARDINFO &info, bool hotkeyCoords);

// A text field up to its first zero byte or its width.
QString FieldText(const char *field, int width);
