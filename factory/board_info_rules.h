// The rules of the board-information burning dialog, without widgets: the
// serial-number check, the hotkey-strip checks, the write results, the
// parameter dumps and the board-type names.
#pragma once

#include <QString>
#include <QStringList>

#include "app/hotkey_geometry.h"
#include "foundation/board_info.h"

constexpr int BOARD_SERIAL_LEN = 14;

// Why a typed serial number is refused, in the order the dialog tests it.
enum class SerialProblem { None, Length, Blank, Prefix };
// prefix: the 8 characters the number must begin with.
SerialProblem CheckBoardSerial(const QString &text, const QString &prefix);

// The strips of the record that have keys all have a rectangle (not all four
// fields zero), and there is at least one such strip.
bool IsHotkeyCoordValid(const BOARDINFO &info);
bool HasHotkeys(const BOARDINFO &info);

// What the dialog shows for a result of the board-information write.
struct WriteOutcome {
    int ret;      // the slot's result: 0, -1 .. -12
    bool ok;      // shown in green (the success text) or red
    QString name; // OK_HID_FLASH, ERR_HID_...; for an unknown code
                  // "ERR_HID_UNKNOWN(<code>)"
};
WriteOutcome WriteOutcomeFor(int code);

// The lines of the parameter box: the common fields, then the family's
// private parameters; readBack chooses the read-back's family mapping.
QStringList CommonInfoLines(const BOARDINFO &info);
QStringList FamilyInfoLines(const BOARDINFO &info, int boardType, bool readBack);

// The board-type name shown for a detected type: a language-file id, or a
// literal text when textId is 0.
struct BoardTypeName {
    int textId;
    const char *literal;
};
BoardTypeName BoardTypeNameOf(int boardType);

// Families whose serial number is burned with the write of the key table
// (the burn button) rather than with the board information (write button).
bool SerialBurnedWithKeys(int boardType);
// Families whose serial number the operator may leave out (the check box).
bool SerialOptional(int boardType);
