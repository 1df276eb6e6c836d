/*
 * Rules and text for the factory's board-info pages. It checks a typed serial number and the
 * hotkey rectangles, and maps a flash write's result code to an outcome. It builds the "name ==
 * value" lines that list a BOARDINFO's common fields and its family's parameter bytes, and gives
 * per-type facts such as a type's name entry and how its serial is handled. Each function works
 * only on the values passed to it and keeps no state.
 */
#include "factory/board_info_rules.h"

#include <algorithm>

#include "factory/burn_record.h"
#include "factory/model_folder.h"
#include "foundation/board_records.h"

SerialProblem CheckBoardSerial(const QString &text, const QString &prefix)
{
    // The checks run in order and the first one that fails decides the result. A serial of the
    // wrong length is reported as Length even if it also holds a blank.
    if (text.size() != BOARD_SERIAL_LEN)
        return SerialProblem::Length;
    if (text.contains(' '))
        return SerialProblem::Blank;
    return SerialNumberValid(text, prefix) ? SerialProblem::None : SerialProblem::Prefix;
}

bool HasHotkeys(const BOARDINFO &b)
{
    return b.nLeftHotkeyNum != 0 || b.nRightHotkeyNum != 0 || b.nBottomHotkeyNum != 0;
}

bool IsHotkeyCoordValid(const BOARDINFO &b)
{
    const int counts[3] = {b.nLeftHotkeyNum, b.nRightHotkeyNum, b.nBottomHotkeyNum};
    // Each side's four coordinates are read as four consecutive int32 values starting at its X0
    // field, so BOARDINFO must keep X0, Y0, X1 and Y1 of a side adjacent.
    const int32_t *rects[3] = {&b.nHotLX0, &b.nHotRX0, &b.nHotBX0};
    bool any = false;
    for (int s = 0; s < 3; ++s) {
        if (counts[s] == 0)
            continue;
        const int32_t *r = rects[s];
        // A side that has hotkeys but an all-zero rectangle makes the whole board invalid.
        if (r[0] == 0 && r[1] == 0 && r[2] == 0 && r[3] == 0)
            return false;
        any = true;
    }
    // The result is false when no side has hotkeys at all, so a board without hotkeys never passes
    // this check.
    return any;
}

WriteOutcome WriteOutcomeFor(int code)
{
    struct Row {
        int code;
        const char *name;
    };
    // The order of the rows sets the outcome's number, which is the negated row index. Code 0
    // gives 0, code 51 gives -2, code 20 gives -3, and code 50 gives -11.
    static const Row rows[] = {{0, "OK_HID_FLASH"},     {1, "ERR_HID_OPEN"},     {51, "ERR_HID_BEGIN"},
                               {20, "ERR_HID_INIT"},    {21, "ERR_HID_SUBTYPE"}, {22, "ERR_HID_SN"},
                               {23, "ERR_HID_DEFAULT"}, {24, "ERR_HID_PRIVATE"}, {30, "ERR_HID_HOTKEY"},
                               {31, "ERR_HID_DISPLAY"}, {32, "ERR_HID_PENTRAY"}, {50, "ERR_HID_END"}};
    for (int i = 0; i < static_cast<int>(sizeof rows / sizeof rows[0]); ++i)
        if (rows[i].code == code)
            return {-i, code == 0, QString::fromLatin1(rows[i].name)};
    // An unknown code gets -12, one past the last row, and its number is kept in the name.
    return {-12, false, QString("ERR_HID_UNKNOWN(%1)").arg(code)};
}

namespace {

QString Line(const char *name, long long v)
{
    return QString::fromLatin1(name) + " == " + QString::number(v);
}

QStringList ParmLines(const uint8_t *parm, int count, const char *const *labels, int labelCount)
{
    QStringList out;
    // Counts below 0 give no lines, and counts above the label table are cut to it. A count of 20
    // with 15 labels gives 15 lines.
    const int n = std::clamp(count, 0, labelCount);
    for (int i = 0; i < n; ++i)
        out << Line(labels[i], parm[i]);
    return out;
}

} // namespace

QStringList CommonInfoLines(const BOARDINFO &b)
{
    QStringList out;
    out << Line("boardtype", b.nBoardType) << Line("expresskey", b.nExpressKey) << Line("hotkeywidth", b.nHotkeyWidth)
        << Line("hotkeyheight", b.nHotkeyHeight) << Line("hotkeyinterval", b.nHotkeyInterval)
        << Line("hardkeynum", b.nHardkeyNum) << Line("keytype", b.nKeyType);
    // The 16 rectangle lines are read as consecutive int32 values from nScrX0 on, so the screen
    // and hotkey fields must stay in this order in BOARDINFO. EMIR boards leave the rectangle
    // lines out.
    if (b.nBoardType != BOARD_TYPE_EMIR) {
        static const char *const rect[] = {"SCRX0",  "SCRY0",  "SCRX1",  "SCRY1",  "hotLX0", "hotLY0",
                                           "hotLX1", "hotLY1", "hotRX0", "hotRY0", "hotRX1", "hotRY1",
                                           "hotBX0", "hotBY0", "hotBX1", "hotBY1"};
        for (int i = 0; i < 16; ++i)
            out << Line(rect[i], (&b.nScrX0)[i]);
    }
    static const char *const gains[] = {"leftGain", "topGain", "rightGain", "bottomGain"};
    for (int i = 0; i < 4; ++i)
        out << Line(gains[i], b.anGain[i]);
    out << Line("supportges", b.nSupportGes) << Line("gesstarty", b.nGesStartY) << Line("gesendy", b.nGesEndY);
    out << "bomno == " + FieldText(b.acBomNo, BOARDINFO_BOM_LEN);
    out << Line("specialkey", b.nSpecialKey);
    // The special-key lines appear only when the flag is exactly 1.
    if (b.nSpecialKey == 1) {
        static const char *const keys[] = {"leftk0",  "leftk1",   "leftk2",   "rightk0", "rightk1",
                                           "rightk2", "bottomk0", "bottomk1", "bottomk2"};
        for (int i = 0; i < BOARDINFO_SPECIAL_KEY_NUM; ++i)
            out << Line(keys[i], b.aucSpecialKey[i]);
    }
    out << Line("parmnum", b.nParmNum);
    return out;
}

QStringList FamilyInfoLines(const BOARDINFO &b, int type, bool readBack)
{
    static const char *const ir[] = {"penmode",
                                     "smoothness",
                                     "sensitivity",
                                     "stability",
                                     "halfsleeptime",
                                     "sleepscaninterval",
                                     "voltageadjust",
                                     "lowlimit",
                                     "X0",
                                     "X1",
                                     "Y0",
                                     "Y1",
                                     "FX",
                                     "FY",
                                     "CXY"};
    static const char *const em[] = {"P0", "P1", "P2"};
    static const char *const ccd[] = {"L0", "L1", "T0", "T1", "T2", "V0", "H0"};
    static const char *const multi[] = {"maxpoints",  "rove",      "systemmaxpts", "steptimes",
                                        "heartbeat",  "mirroring", "stDiffRange",  "noDiffRange",
                                        "layoutDiff", "maxGroupR", "idMoveCharg"};
    static const char *const cap[] = {"maxpoints", "sensitivity", "xlines", "ylines", "xmirror", "ymirror"};
    switch (type) {
    case BOARD_TYPE_IR: return ParmLines(b.aucParm, b.nParmNum, ir, 15);
    case BOARD_TYPE_EM:
    case BOARD_TYPE_EMIR_EM: return ParmLines(b.aucParm, b.nParmNum, em, 3);
    // With readBack set, EM2 and OEM boards list no parameter lines. Their other cases use the
    // same labels as EM and multi-IR.
    case BOARD_TYPE_EM2: return readBack ? QStringList() : ParmLines(b.aucParm, b.nParmNum, em, 3);
    case BOARD_TYPE_CCD: return ParmLines(b.aucParm, b.nParmNum, ccd, 7);
    case BOARD_TYPE_EMIR:
    case BOARD_TYPE_EMIR_IR: {
        QStringList out = ParmLines(b.aucParm, b.nParmNum, multi, 11);
        // Only EMIR adds the second parameter block with its count and the EM labels. EMIR_IR
        // stops after the first block.
        if (type != BOARD_TYPE_EMIR_IR) {
            out << Line("parmnum2", b.nParmNum2);
            out << ParmLines(b.aucParm2, b.nParmNum2, em, 3);
        }
        return out;
    }
    case BOARD_TYPE_MULTI_IR:
    case BOARD_TYPE_MULTI_IR_BULK: return ParmLines(b.aucParm, b.nParmNum, multi, 11);
    case BOARD_TYPE_OEM: return readBack ? QStringList() : ParmLines(b.aucParm, b.nParmNum, multi, 11);
    case BOARD_TYPE_CAPACITIVE: return ParmLines(b.aucParm, b.nParmNum, cap, 6);
    default: return QStringList();
    }
}

BoardTypeName BoardTypeNameOf(int type)
{
    // The result is either a nonzero number with no text, or 0 with a literal name for the two
    // types that have one. Any type that is not listed falls to the default number.
    switch (type) {
    case BOARD_TYPE_IR: return {2, nullptr};
    case BOARD_TYPE_EM:
    case BOARD_TYPE_EM2:
    case BOARD_TYPE_EMIR_EM: return {3, nullptr};
    case BOARD_TYPE_EM_PRESSURE: return {4, nullptr};
    case BOARD_TYPE_CCD: return {459, nullptr};
    case BOARD_TYPE_EMIR: return {475, nullptr};
    case BOARD_TYPE_MULTI_IR:
    case BOARD_TYPE_OEM: return {531, nullptr};
    case BOARD_TYPE_EMIR_IR: return {0, "新复合白板"};
    case BOARD_TYPE_MULTI_IR_BULK: return {688, nullptr};
    case BOARD_TYPE_CAPACITIVE: return {0, "电容白板"};
    default: return {460, nullptr};
    }
}

bool SerialBurnedWithKeys(int type)
{
    // This is the SerialOptional list plus capacitive boards.
    return type == BOARD_TYPE_IR || type == BOARD_TYPE_MULTI_IR || type == BOARD_TYPE_MULTI_IR_BULK ||
           type == BOARD_TYPE_CAPACITIVE || type == BOARD_TYPE_OEM;
}

bool SerialOptional(int type)
{
    return type == BOARD_TYPE_IR || type == BOARD_TYPE_MULTI_IR || type == BOARD_TYPE_MULTI_IR_BULK ||
           type == BOARD_TYPE_OEM;
}
