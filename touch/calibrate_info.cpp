// Building a slot's calibration state from its 17 calibration points, and the
// board description texts.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/driver_version.h"
#include "touch/board_hooks.h"
#include "touch/connect_pool.h"

namespace {

// A line from a to b that has no length cannot carry a distance.
bool Distinct(const CALPOINT &a, const CALPOINT &b)
{
    return a.x != b.x || a.y != b.y;
}

// The reference lines the mapping measures distances to; a calibration whose
// points make any of them collapse would divide by zero there.
bool StandardLinesSound(const CALIBRATEINFO &c, bool fourColumns)
{
    const CALPOINT *S = c.StandardPoints;
    // Each pair names the two standard points at the ends of one reference line; the first
    // coinciding pair makes the whole calibration unsound.
    static const int pairs[][2] = {{8, 1}, {0, 2}, {1, 2}, {8, 0}, {4, 3}, {2, 3},
                                   {0, 4}, {4, 5}, {0, 6}, {6, 5}, {8, 7}, {7, 6}};
    for (const auto &p : pairs)
        if (!Distinct(S[p[0]], S[p[1]]))
            return false;
    if (fourColumns) {
        // Four-column boards also measure against lines through points 9 to 12, which
        // BuildStandardLines builds only in that case.
        static const int upper[][2] = {{9, 10}, {1, 9}, {9, 2}, {10, 0}, {11, 12}, {2, 11}, {0, 12}, {11, 3}, {12, 4}};
        for (const auto &p : upper)
            if (!Distinct(S[p[0]], S[p[1]]))
                return false;
    }
    return true;
}

// n is the strip's key count, with 0 for no strip; first and last are the calibration points of
// its two end keys.
struct StripInput {
    int n;
    CALPOINT first;
    CALPOINT last;
};

// One hotkey strip's rectangle, drift and key measures. Returns the rate used
// (1 when the strip is skipped).
double BuildStrip(const StripInput &in, bool vertical, const HOTKEYINFO &hk, const CALIBRATEINFO &c, HOTKEYRECT *rect,
                  int *off, HOTKEYSIZE *size)
{
    // The pitch of one key along the strip in design units: height plus gap for a vertical strip,
    // width plus gap for a horizontal one.
    const int span = vertical ? hk.nInterval + hk.nHeight : hk.nWidth + hk.nInterval;
    // One key has no second key to measure the pitch from; zero-sized keys
    // have no pitch at all.
    if (in.n < 2 || in.first.x < 1 || span == 0)
        return 1.0;
    const double dist = vertical ? std::abs(in.first.y - in.last.y) : std::abs(in.first.x - in.last.x);
    // Board units per design unit. For example, ends 3000 apart, 4 keys and a span of 100 give
    // 3000 / 3 / 100 = 10, so a key 80 high becomes 800 board units.
    const double rate = dist / (in.n - 1) / span;
    const int h = static_cast<int>(rate * hk.nHeight);
    const int w = static_cast<int>(rate * hk.nWidth);
    size->height = h;
    size->width = w;
    size->interval = static_cast<int>(rate * hk.nInterval);
    // With nUDFlag 1 the rectangle is centred on the first point with top below bottom; otherwise
    // top and bottom swap so it follows the board's reversed y axis.
    if (c.nUDFlag == 1) {
        rect->top = in.first.y - h / 2;
        rect->bottom = rect->top + h;
    } else {
        rect->top = in.first.y + h / 2;
        rect->bottom = rect->top - h;
    }
    if (c.nRLFlag == 1) {
        rect->left = in.first.x - w / 2;
        rect->right = rect->left + w;
    } else {
        rect->left = in.first.x + w / 2;
        rect->right = rect->left - w;
    }
    *off = vertical ? (in.last.x - in.first.x) / (in.n - 1) : (in.last.y - in.first.y) / (in.n - 1);
    return rate;
}

// The standard points and the slopes of the centre lines the mapping uses;
// false when the points cannot calibrate the board.
bool BuildStandardLines(CALIBRATEINFO &c, const CALPOINT *P, bool fourColumns)
{
    CALPOINT *S = c.StandardPoints;
    // Points 0 to 8 are copied as they are first, so a failed check below still leaves the raw
    // points in place.
    for (int i = 0; i <= 8; ++i)
        S[i] = P[i];
    // The flags record whether board y falls from P[0] toward P[2] and board x falls toward P[8];
    // BuildStrip orients the hotkey rectangles by them.
    c.nUDFlag = P[2].y < P[0].y ? 1 : 0;
    c.nRLFlag = P[8].x < P[0].x ? 1 : 0;

    // Centre lines that run flat along the axis they are divided by have no
    // slope: such points cannot calibrate the board.
    bool sound = P[2].y != P[0].y && P[8].x != P[0].x && P[6].y != P[0].y && P[4].x != P[0].x;
    // All 17 points, hotkey points included, must lie within ±CAL_RAW_LIMIT, the bound
    // MappingShortcut::prepare also checks; llabs on a widened value avoids overflow when taking
    // the absolute value of the most negative int.
    for (int i = 0; i < CAL_POINT_COUNT; ++i)
        if (std::llabs(static_cast<long long>(P[i].x)) > CAL_RAW_LIMIT ||
            std::llabs(static_cast<long long>(P[i].y)) > CAL_RAW_LIMIT)
            sound = false;
    if (sound) {
        // These are the slopes of the lines from the centre P[0]. R1 and R3 give x change per unit
        // y toward P[2] and P[6]; R2 and R4 give y change per unit x toward P[8] and P[4].
        c.R1 = static_cast<double>(P[2].x - P[0].x) / (P[2].y - P[0].y);
        c.R2 = static_cast<double>(P[8].y - P[0].y) / (P[8].x - P[0].x);
        c.R3 = static_cast<double>(P[6].x - P[0].x) / (P[6].y - P[0].y);
        c.R4 = static_cast<double>(P[4].y - P[0].y) / (P[4].x - P[0].x);

        S[0] = P[0];
        // Corners 1, 3, 5 and 7 move outward by a fifteenth of their offset from the neighbouring
        // edge points. For example, P[1].x 1000 and P[2].x 4000 give S[1].x = 1000 + (-3000) / 15
        // = 800.
        S[1] = {P[1].x + (P[1].x - P[2].x) / 15, P[1].y + (P[1].y - P[8].y) / 15};
        S[3] = {P[3].x + (P[3].x - P[2].x) / 15, P[3].y + (P[3].y - P[4].y) / 15};
        S[5] = {P[5].x + (P[5].x - P[6].x) / 15, P[5].y + (P[5].y - P[4].y) / 15};
        S[7] = {P[7].x + (P[7].x - P[6].x) / 15, P[7].y + (P[7].y - P[8].y) / 15};
        // The edge point moves a fifteenth further from the centre along y, and its x is then
        // recomputed on the line through P[0] with slope R1, keeping it on that line. P[0].y 10000
        // and P[2].y 1000 give 1000 - 600 = 400. Points 6, 4 and 8 follow the same pattern.
        S[2].y = P[2].y + (P[2].y - P[0].y) / 15;
        S[2].x = static_cast<int>((S[2].y - P[0].y) * c.R1 + P[0].x);
        S[6].y = P[6].y + (P[6].y - P[0].y) / 15;
        S[6].x = static_cast<int>((S[6].y - P[0].y) * c.R3 + P[0].x);
        S[4].x = P[4].x + (P[4].x - P[0].x) / 15;
        S[4].y = static_cast<int>((S[4].x - P[0].x) * c.R4 + P[0].y);
        S[8].x = P[8].x + (P[8].x - P[0].x) / 15;
        S[8].y = static_cast<int>((S[8].x - P[0].x) * c.R2 + P[0].y);

        if (fourColumns) {
            // Points 10 and 12 are the midpoints between the centre and the extended edge points 8
            // and 4; points 15 and 16 are measured from them.
            S[10] = {(S[0].x + S[8].x) / 2, (S[0].y + S[8].y) / 2};
            S[12] = {(S[0].x + S[4].x) / 2, (S[0].y + S[4].y) / 2};
            if (P[15].y != S[10].y && P[16].y != S[12].y) {
                c.R5 = static_cast<double>(P[15].x - S[10].x) / (P[15].y - S[10].y);
                c.R6 = static_cast<double>(P[16].x - S[12].x) / (P[16].y - S[12].y);
                // Points 9 and 11 are extended a fifteenth past P[15] and P[16] along the slopes
                // R5 and R6, just as the edge points were.
                S[9].y = P[15].y + (P[15].y - S[10].y) / 15;
                S[9].x = static_cast<int>((S[9].y - P[15].y) * c.R5 + P[15].x);
                S[11].y = P[16].y + (P[16].y - S[12].y) / 15;
                S[11].x = static_cast<int>((S[11].y - P[16].y) * c.R6 + P[16].x);
            } else {
                sound = false;
            }
        }
    }
    // This runs only after construction, because it checks the extended points rather than the raw
    // ones.
    if (sound)
        sound = StandardLinesSound(c, fourColumns);
    return sound;
}

void LogStandardLines(const CALIBRATEINFO &c)
{
    const CALPOINT *S = c.StandardPoints;
    WriteDebugLog(LOG_PUB, "SetCalInfo", LOG_LEVEL_DETAIL, "   After SetCalInfo, standard point info:");
    WriteDebugLog(LOG_PUB, "SetCalInfo", LOG_LEVEL_DETAIL, "   nRLFlag=%d, nUDFlag=%d", c.nRLFlag, c.nUDFlag);
    // All 13 points are logged. On boards without four columns, points 9 to 12 hold whatever the
    // slot's previous calibration held.
    for (int i = 0; i < 13; ++i)
        WriteDebugLog(LOG_PUB, "SetCalInfo", LOG_LEVEL_DETAIL, "    Standard Point%d(%5d, %5d)", i, S[i].x, S[i].y);
    WriteDebugLog(LOG_PUB, "SetCalInfo", LOG_LEVEL_DETAIL,
                  "    R1=%7.5f, R2=%7.5f, R3=%7.5f, R4=%7.5f, R5=%7.5f, R6=%7.5f", c.R1, c.R2, c.R3, c.R4, c.R5, c.R6);
}

// The hotkey strips along the edges, placed by the calibration points of
// their ends.
void BuildHotkeyStrips(HOTKEYINFO &hk, const CALIBRATEINFO &c, const CALPOINT *P, int boardType)
{
    // The strips are rebuilt only when the global force flag, the express key and the check key
    // are all nonzero and the key type is 0. Otherwise the slot's strips keep their previous
    // values.
    if (g_strForceKey.hotkeyFlag != 0 && hk.expressKey != 0 && hk.CheckKey != 0 && hk.nKeyType == 0) {
        // P[9] and P[10] are the ends of the left strip, P[11] and P[12] of the right, and P[13]
        // and P[14] of the horizontal level strip.
        const double r0 =
            BuildStrip({hk.nHasLeftKey, P[9], P[10]}, true, hk, c, &hk.LeftRect, &hk.LeftOff, &hk.LeftKeySize);
        const double r1 =
            BuildStrip({hk.nHasRightKey, P[11], P[12]}, true, hk, c, &hk.RightRect, &hk.RightOff, &hk.RightKeySize);
        const double r2 =
            BuildStrip({hk.nHasLevelKey, P[13], P[14]}, false, hk, c, &hk.LevelRect, &hk.LevelOff, &hk.LevelKeySize);
        WriteDebugLog(LOG_PUB, "SetCalInfo", LOG_LEVEL_DETAIL, "   After SetCalInfo, hotkey info:");
        WriteDebugLog(LOG_PUB, "SetCalInfo", LOG_LEVEL_DETAIL,
                      "       Left(L:%d, T:%d, R:%d, B:%d, Off:%d) fRate=%8.2f", hk.LeftRect.left, hk.LeftRect.top,
                      hk.LeftRect.right, hk.LeftRect.bottom, hk.LeftOff, r0);
        WriteDebugLog(LOG_PUB, "SetCalInfo", LOG_LEVEL_DETAIL,
                      "       Right(L:%d, T:%d, R:%d, B:%d, Off:%d) fRate1=%8.2f", hk.RightRect.left, hk.RightRect.top,
                      hk.RightRect.right, hk.RightRect.bottom, hk.RightOff, r1);
        WriteDebugLog(LOG_PUB, "SetCalInfo", LOG_LEVEL_DETAIL,
                      "       Level(L:%d, T:%d, R:%d, B:%d, Off:%d) fRate2=%8.2f", hk.LevelRect.left, hk.LevelRect.top,
                      hk.LevelRect.right, hk.LevelRect.bottom, hk.LevelOff, r2);
        WriteDebugLog(LOG_PUB, "SetCalInfo", LOG_LEVEL_DETAIL, "IsCalibrateOK=%d", c.IsCalibrateOK);
        // Logs how far P[16] and P[15] lie in y from the midpoints of the right and left strip
        // ends.
        if (boardType == BOARD_TYPE_EM_PRESSURE && hk.expressKey == 3) {
            WriteDebugLog(LOG_PUB, "SetCalInfo", LOG_LEVEL_DETAIL, "MidOffR=%d", P[16].y - (P[12].y + P[11].y) / 2);
            WriteDebugLog(LOG_PUB, "SetCalInfo", LOG_LEVEL_DETAIL, "MidOffL=%d", P[15].y - (P[10].y + P[9].y) / 2);
        }
    }
}

} // namespace

int CConnectPool::SetCalInfo(int seq, int pointNum, const CALPOINT *P)
{
    // Arguments are checked before taking the lock; exactly CAL_POINT_COUNT points are accepted.
    if (!IsValidSeq(seq) || pointNum != CAL_POINT_COUNT || P == nullptr)
        return -1;
    std::lock_guard<PoolMutex> guard(m_lock);
    // A slot value of -1 marks a slot with no board.
    if (Slot[seq] == -1)
        return -1;
    CALIBRATEINFO &dst = CalInfo[seq];
    const int comNo = ConInfo[seq].comNo;

    // A centre point at (0, 0) or (0xFFFF, 0xFFFF) marks the board as uncalibrated. Only the flag
    // is cleared and the call still returns 0.
    if ((P[0].x == 0 && P[0].y == 0) || (P[0].x == 0xFFFF && P[0].y == 0xFFFF)) {
        dst.IsCalibrateOK = 0;
        WriteDebugLog(LOG_PUB, "SetCalInfo", LOG_LEVEL_DETAIL, "SetCalInfo(seqNo=%d, comNo=%d) Not Calibrated!!!!!!!",
                      seq, comNo);
        return 0;
    }

    // Built aside and copied in whole, so a reader thread mapping under the
    // pool lock never sees half a calibration.
    CALIBRATEINFO c = dst;
    // c starts as a copy of the slot's calibration, so fields this build does not write, such as
    // R5 and R6 on boards without four columns, keep their previous values.
    c.IsCalibrateOK = 1;
    for (int i = 0; i < CAL_POINT_COUNT; ++i)
        c.Points[i] = P[i];
    WriteDebugLog(LOG_PUB, "SetCalInfo", LOG_LEVEL_DETAIL,
                  "SetCalInfo(seqNo=%d, comNo=%d) IsCalibrateOK=%d, mapType=%d", seq, comNo, c.IsCalibrateOK,
                  ConInfo[seq].mapType);
    for (int i = 0; i < CAL_POINT_COUNT; ++i)
        WriteDebugLog(LOG_PUB, "SetCalInfo", LOG_LEVEL_DETAIL, "    Point%d(%5d, %5d)", i, P[i].x, P[i].y);

    // Only CCD boards use the extra columns of points 9 to 12 and 15 to 16.
    const bool fourColumns = ConInfo[seq].boardType == BOARD_TYPE_CCD;
    if (!BuildStandardLines(c, P, fourColumns)) {
        // A degenerate set clears only the flag; the old points and lines stay in the slot, and 0
        // is returned as for a sound set.
        dst.IsCalibrateOK = 0;
        WriteDebugLog(LOG_PUB, "SetCalInfo", LOG_LEVEL_DETAIL,
                      "SetCalInfo(seqNo=%d, comNo=%d) degenerate points, Not Calibrated!!!", seq, comNo);
        return 0;
    }

    LogStandardLines(c);
    dst = c;

    // Hotkey strips are rebuilt only after a sound calibration has been stored, from the same
    // points.
    BuildHotkeyStrips(HotInfo[seq], c, P, ConInfo[seq].boardType);
    return 0;
}

namespace {

// Codes 5, 6 and anything unlisted map to "XXX".
const char *ConnectionName(int connectType)
{
    switch (connectType) {
    case 0: return "COM";
    case 1: return "USB";
    case 2: return "HID";
    case 3: return "WCOM";
    case 4: return "WHID";
    case 7: return "LAN";
    default: return "XXX";
    }
}

bool DualPenFirmware(const CONNECTINFO &ci)
{
    const int b = ci.firmwareType[1];
    return b == 17 || b == 37 || b == 39 || b == 41;
}

// The hotkey part of the board code.
void HotkeyCode(const HOTKEYINFO &hk, const FORCEKEYINFO &fk, char (&hot)[20])
{
    // With a zero hotkey flag the caller's "00000" stays unchanged. Example: flag 1, level 3, no
    // left, right 4 gives "0L03V204"; flag 2 gives "XL03V204"; key type 1 with 12 keys gives
    // "K0012".
    if (fk.hotkeyFlag != 0) {
        if (hk.nKeyType == 1) {
            std::snprintf(hot, sizeof(hot), "K%04d", hk.nKeyNum);
        } else if (hk.nHasLevelKey == 0 && hk.nHasLeftKey == 0 && hk.nHasRightKey == 0) {
            std::snprintf(hot, sizeof(hot), "0L00V000");
        } else {
            char prefix[12] = "0L00";
            if (hk.nHasLevelKey > 0)
                std::snprintf(prefix, sizeof(prefix), fk.hotkeyFlag == 2 ? "XL%02d" : "0L%02d", hk.nHasLevelKey);
            const int digit = (hk.nHasLeftKey > 0 ? 1 : 0) + (hk.nHasRightKey > 0 ? 2 : 0);
            // The right strip's key count takes precedence over the left's in the code.
            const int count = hk.nHasRightKey > 0 ? hk.nHasRightKey : (hk.nHasLeftKey > 0 ? hk.nHasLeftKey : 0);
            std::snprintf(hot, sizeof(hot), "%sV%d%02d", prefix, digit, count);
        }
    }
}

// The board-type part of the board code; returns the letter of its pen kind.
const char *TypeNameAndLetter(const CONNECTINFO &ci, char (&typeName)[16])
{
    // "S" is the letter unless a case below changes it.
    const char *letter = "S";
    switch (ci.boardType) {
    case BOARD_TYPE_IR:
        std::snprintf(typeName, sizeof(typeName), "IR");
        letter = ci.connectType == CONNECT_TYPE_HID ? "D" : "S";
        break;
    case BOARD_TYPE_EM_PRESSURE: std::snprintf(typeName, sizeof(typeName), "AR"); break;
    case BOARD_TYPE_CCD:
        std::snprintf(typeName, sizeof(typeName), "CCD");
        letter = "D";
        break;
    case 4: std::snprintf(typeName, sizeof(typeName), "WB"); break;
    case 5: std::snprintf(typeName, sizeof(typeName), "IRSCR"); break;
    case 6: std::snprintf(typeName, sizeof(typeName), "EMSCR"); break;
    case BOARD_TYPE_EMIR:
    case BOARD_TYPE_EMIR_IR: {
        const int variant = Pub_EMIRBoardVariant();
        std::snprintf(typeName, sizeof(typeName), "%s", variant == 0 ? "(EM)IR" : (variant == 1 ? "EM(IR)" : "EMIR"));
        letter = "D";
        break;
    }
    case BOARD_TYPE_MULTI_IR:
    case BOARD_TYPE_MULTI_IR_BULK:
        // A baud rate of 254 selects the "IRT" prefix; the touch count follows either way.
        std::snprintf(typeName, sizeof(typeName), ci.baudrate == 254 ? "IRT%d" : "IR%d", ci.nTouchNum);
        letter = "M";
        break;
    case BOARD_TYPE_TMCCD:
        std::snprintf(typeName, sizeof(typeName), "TMCCD");
        letter = "D";
        break;
    case BOARD_TYPE_EMIR_EM:
        std::snprintf(typeName, sizeof(typeName), "EM(IR)");
        letter = "D";
        break;
    case BOARD_TYPE_TMCCD2:
        std::snprintf(typeName, sizeof(typeName), "TMCCD");
        letter = "M";
        break;
    case BOARD_TYPE_CAPACITIVE:
        std::snprintf(typeName, sizeof(typeName), "CAP");
        letter = "M";
        break;
    // Other board types inside the known range are named "EM", with the letter chosen by the
    // firmware type; types outside the range are named "XX".
    default:
        if (ci.boardType >= BOARD_TYPE_IR && ci.boardType <= BOARD_TYPE_CAPACITIVE) {
            std::snprintf(typeName, sizeof(typeName), "EM");
            letter = DualPenFirmware(ci) ? "D" : "S";
        } else {
            std::snprintf(typeName, sizeof(typeName), "XX");
        }
        break;
    }
    return letter;
}

} // namespace

int CConnectPool::GetBoardDesc(int seq, char *driverVer, char *fwVersion, char *boardCode, char *serial)
{
    if (!IsValidSeq(seq))
        return -1;
    std::lock_guard<PoolMutex> guard(m_lock);
    if (Slot[seq] == -1)
        return -1;
    const CONNECTINFO &ci = ConInfo[seq];
    HOTKEYINFO &hk = HotInfo[seq];

    // Each output is optional; a null pointer skips it.
    if (driverVer) {
        int y = 0, m = 0, d = 0;
        ParseBuildDate(BuildDateText(), &y, &m, &d);
        std::snprintf(driverVer, BOARD_DESC_VER_LEN, "%02d.%02d.%02d", y, m, d);
    }

    const FORCEKEYINFO &fk = g_strForceKey;
    // Flag 3 overwrites the slot's stored hotkey info, not just this description, so later
    // calibrations build their strips from the forced layout.
    if (fk.hotkeyFlag == 3)
        ApplyForcedHotkeyLayout(hk, fk);

    char hot[20] = "00000";
    HotkeyCode(hk, fk, hot);

    char typeName[16];
    const char *const letter = TypeNameAndLetter(ci, typeName);

    // The code reads type, connection, pen letter and hotkey part joined by dashes, with two
    // trailing spaces, for example "IR-HID-D-0L00V000  ".
    if (boardCode)
        std::snprintf(boardCode, BOARD_DESC_CODE_LEN, "%s-%s-%s-%s  ", typeName, ConnectionName(ci.connectType), letter,
                      hot);
    if (fwVersion) {
        const std::uint8_t *v = ci.firmwareVersion;
        std::snprintf(fwVersion, BOARD_DESC_FW_LEN, "%02X.%02X.%02X.%02X.%02X.%02X.%02X.%02X", v[0], v[1], v[2], v[3],
                      v[4], v[5], v[6], v[7]);
    }
    // The precision bounds read at most CONNECT_SN_LEN characters of the serial and 16 of the BOM
    // text, even where either lacks a terminator.
    if (serial)
        std::snprintf(serial, BOARD_DESC_SERIAL_LEN, "%.*s-%.*s", CONNECT_SN_LEN, ci.SN, 16, ci.BomText);
    return 0;
}

// Setting CheckKey to 1 and the key type to 0 lets BuildHotkeyStrips build strips from this layout
// whenever the global flag and express key are nonzero.
void ApplyForcedHotkeyLayout(HOTKEYINFO &hk, const FORCEKEYINFO &fk)
{
    hk.CheckKey = 1;
    hk.nKeyType = 0;
    hk.expressKey = fk.expressKey;
    hk.nHasLeftKey = fk.leftKey;
    hk.nHasRightKey = fk.rightKey;
    hk.nHasLevelKey = fk.levelKey;
    hk.nHeight = fk.height;
    hk.nWidth = fk.width;
    hk.nInterval = fk.interval;
}
