// The default tables of EM boards: subtype codes and model names, pen
// frequency windows by firmware type, hotkey layouts by subtype and the
// serial-number text. Serial, LAN and HID EM boards share them.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "boardcomm/em_board.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"

namespace {

// FREQINFO's 24 entries in wire order, so a table row can name an entry by number.
constexpr int FREQINFO::*kFreqEntry[24] = {
    &FREQINFO::nFREQ_PENUP_MIN,     &FREQINFO::nFREQ_PENUP_MAX,     &FREQINFO::nFREQ_PENDOWN_MIN,
    &FREQINFO::nFREQ_PENDOWN_MAX,   &FREQINFO::nFREQ_PENRIGHT_MIN,  &FREQINFO::nFREQ_PENRIGHT_MAX,
    &FREQINFO::nFREQ_RESERVED_MIN,  &FREQINFO::nFREQ_RESERVED_MAX,  &FREQINFO::nFREQ_ERASER_MIN,
    &FREQINFO::nFREQ_ERASER_MAX,    &FREQINFO::nFREQ_PAIBIL_MIN,    &FREQINFO::nFREQ_PAIBIL_MAX,
    &FREQINFO::nFREQ_PAIBIH_MIN,    &FREQINFO::nFREQ_PAIBIH_MAX,    &FREQINFO::nFREQ_PAIBIUP_MIN,
    &FREQINFO::nFREQ_PAIBIUP_MAX,   &FREQINFO::nFREQ_PENUP_MIN2,    &FREQINFO::nFREQ_PENUP_MAX2,
    &FREQINFO::nFREQ_PENDOWN_MIN2,  &FREQINFO::nFREQ_PENDOWN_MAX2,  &FREQINFO::nFREQ_PENRIGHT_MIN2,
    &FREQINFO::nFREQ_PENRIGHT_MAX2, &FREQINFO::nFREQ_RESERVED_MIN2, &FREQINFO::nFREQ_RESERVED_MAX2,
};

// Writes the values into consecutive entries in kFreqEntry order, starting at index first. first
// plus the number of values must stay within 24; for example, first 10 with fourteen values fills
// entries 10 to 23.
void SetEntries(FREQINFO *f, int first, std::initializer_list<int> values)
{
    int i = first;
    for (int v : values)
        f->*kFreqEntry[i++] = v;
}

// The first ten entries of the 35/36/38 family; the 37/39/41 and 40 families start with them too.
constexpr std::initializer_list<int> kFamily35Single = {23422, 24965, 20749, 23407, 25714,
                                                        27692, 27799, 32727, 17820, 20411};

// Compares only the first five characters, so a model string such as "R6410A" matches the row
// "R6410"; a shorter string stops the comparison at its terminator.
bool ModelIs(const char *model, const char *name)
{
    return std::strncmp(model, name, 5) == 0;
}

struct ModelRow {
    const char *model;
    int subType;
};

// Returns the subtype of the first matching row in listed order, or 0 when no row matches, so a
// row that maps to 0 reads the same as an unknown model.
int Lookup(const char *model, std::initializer_list<ModelRow> rows)
{
    for (const ModelRow &r : rows)
        if (ModelIs(model, r.model))
            return r.subType;
    return 0;
}

} // namespace

// Reads one frequency entry by its wire index. A null record or an index outside 0 to 23 yields 0,
// which callers cannot tell apart from a stored 0.
int EM_FreqEntry(const FREQINFO *f, int entry)
{
    if (!f || entry < 0 || entry >= 24)
        return 0;
    return f->*kFreqEntry[entry];
}

void EMCOM_SubTypeFromCode(CONNECTINFO *conn, int code)
{
    // Edition 2 leaves the record's subtype as it was. Every other edition overwrites it, with 0
    // for any code not listed, including 2.
    if (!conn || g_nManufacture == 2)
        return;
    const int edition = g_nManufacture;
    int subType = 0;
    switch (code) {
    case 0: subType = edition == 5 ? 803 : edition == 10 ? 19 : 277; break;
    // Example: code 1 on edition 3 gives 533 for an EM pressure board and 293 otherwise; edition 5
    // gives 803 for codes 0, 1 and 3.
    case 1: subType = edition == 5 ? 803 : conn->boardType == BOARD_TYPE_EM_PRESSURE ? 533 : 293; break;
    case 3: subType = edition == 5 ? 803 : 786; break;
    case 4: subType = 789; break;
    case 5: subType = 278; break;
    case 6: subType = 534; break;
    case 7: subType = 805; break;
    default: subType = 0; break;
    }
    conn->subType = subType;
}

int EMCOM_SubTypeFromModel(const char *model)
{
    if (!model)
        return 0;
    const int edition = g_nManufacture;
    // Dual mode is checked before the edition, so in mode 1 the edition does not matter and only
    // R6460 and R6470 are known.
    if (g_nDualMode == 1)
        return Lookup(model, {{"R6460", 274}, {"R6470", 530}});
    if (g_nDualMode == 2) {
        if (edition == 3 || edition == 7)
            return Lookup(model, {{"R6430", 293}, {"R6410", 549}});
        if (edition == 1 || edition == 4 || edition == 6 || edition == 8 || edition == 9)
            return Lookup(model, {{"R6460", 278}, {"R6470", 534}});
        return 0;
    }
    if (edition == 5)
        return Lookup(model, {{"R6440", 803}, {"R6410", 803}, {"R6420", 803}, {"R6450", 803}});
    if (edition == 10)
        return Lookup(model, {{"R6410", 19}, {"R6450", 19}});
    if (edition == 2)
        return 0;
    // Editions without a table of their own, such as 3 or 7 outside dual mode, use this one.
    return Lookup(model, {{"R6410", 277},
                          {"R6420", 293},
                          {"R6430", 0},
                          {"R6440", 786},
                          {"R6450", 789},
                          {"R6460", 278},
                          {"R6470", 534},
                          {"R6480", 805}});
}

int EM_GetDefaultFreqInfo(CONNECTINFO *conn, FREQINFO *freq)
{
    if (!conn || !freq)
        return 0;
    // The second firmware-type byte picks the family. An unknown type leaves freq and nFreqClock
    // untouched yet still returns 1, and families that fill fewer than 24 entries leave the
    // remaining entries as they were.
    switch (conn->firmwareType[1]) {
    case 3:
    case 4:
        SetEntries(freq, 0, {7229, 7705, 6404, 7224, 7936, 8547, 8580, 10101, 5500, 6299});
        conn->nFreqClock = 1111111;
        break;
    case 17:
        SetEntries(freq, 0, {12296, 13106, 10893, 12288, 13500, 14538, 14594, 17181, 9355, 10716, 11117, 12193,
                             5906,  6562,  12272, 12945, 6875,  7105,  6096,  6872,  7159, 7382,  7440,  7682});
        conn->nFreqClock = 1890000;
        break;
    case 33:
        // The pen-up and pen-down pairs of this family have their minimum above
        // their maximum, so they match nothing; the right button and the eraser
        // still do.
        SetEntries(freq, 0, {21556, 21176, 25352, 21569, 26865, 27272, 28571, 29508, 17820, 20411});
        conn->nFreqClock = 3600000;
        break;
    case 35:
    case 36:
    case 38:
        SetEntries(freq, 0, kFamily35Single);
        conn->nFreqClock = 3600000;
        break;
    case 37:
    case 39:
    case 41:
        SetEntries(freq, 0, kFamily35Single);
        // Entries 10 to 23 get the family's second set, so all 24 entries are written.
        SetEntries(freq, 10,
                   {21176, 23225, 11250, 12500, 23376, 24657, 13095, 13533, 11612, 13090, 13636, 14062, 14173, 14634});
        conn->nFreqClock = 3600000;
        break;
    case 40:
        SetEntries(freq, 0, kFamily35Single);
        // Entries 16 to 23 repeat the first eight single-set values as the second pen windows;
        // entries 10 to 15 are left as they were.
        SetEntries(freq, 16, {23422, 24965, 20749, 23407, 25714, 27692, 27799, 32727});
        conn->nFreqClock = 3600000;
        break;
    default: break;
    }
    return 1;
}

// Fills the hotkey layout from a row chosen by subtype, with some rows differing for EM pressure
// boards. An unknown subtype zeroes every field, and the function returns 0 in every case.
int EM_GetDefaultHotkeyInfo(CONNECTINFO *conn, HOTKEYINFO *h)
{
    if (!conn || !h)
        return 0;
    struct Row {
        int expressKey, checkKey, keyNum, left, right, level, height, width, interval;
    };
    const bool pressure = conn->boardType == BOARD_TYPE_EM_PRESSURE;
    Row r = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    bool keepKeyNum = false;
    switch (conn->subType) {
    case 19: r = {9, 1, 13, 0, 0, 13, 100, 100, 10}; break;
    case 274:
        r = {1, 1, 0, 12, 0, 0, 100, 100, 10};
        // Subtype 274 keeps the caller's nKeyNum instead of overwriting it with the row's 0.
        keepKeyNum = true;
        break;
    case 277: r = {6, 1, 15, 15, 0, 0, 100, 100, 10}; break;
    case 278: r = {8, 1, 16, 16, 0, 0, 100, 100, 10}; break;
    case 293: r = {3, 1, 25, 25, 0, 0, 100, 100, 10}; break;
    case 533: r = {6, 1, 15, 0, 15, 0, 100, 100, 10}; break;
    case 534: r = {8, 1, 16, 0, 16, 0, 100, 100, 10}; break;
    case 786: r = pressure ? Row{104, 1, 12, 13, 13, 11, 100, 120, 10} : Row{2, 1, 12, 12, 12, 0, 100, 120, 10}; break;
    case 789: r = {6, 1, 15, 15, 15, 0, 100, 100, 10}; break;
    case 803: r = pressure ? Row{4, 1, 23, 23, 23, 0, 160, 180, 35} : Row{4, 1, 23, 23, 23, 0, 100, 100, 10}; break;
    case 805: r = pressure ? Row{3, 1, 25, 25, 25, 0, 160, 180, 35} : Row{3, 1, 25, 25, 25, 0, 160, 200, 35}; break;
    default: break;
    }
    h->expressKey = r.expressKey;
    h->CheckKey = r.checkKey;
    h->nKeyType = 0;
    if (!keepKeyNum)
        h->nKeyNum = r.keyNum;
    h->nHasLeftKey = r.left;
    h->nHasRightKey = r.right;
    h->nHasLevelKey = r.level;
    h->nHeight = r.height;
    h->nWidth = r.width;
    h->nInterval = r.interval;
    // Key rectangles and offsets are always reset, so no earlier layout position survives a
    // default.
    h->LeftRect = HOTKEYRECT{};
    h->RightRect = HOTKEYRECT{};
    h->LevelRect = HOTKEYRECT{};
    h->LeftOff = 0;
    h->RightOff = 0;
    h->LevelOff = 0;
    return 0;
}

// Frequency windows, then hotkeys, then the serial number. None of the three changes subType, so
// all of them see the same subtype. Their return values are not checked.
void EM_SetDefaultRecords(CONNECTINFO *conn, FREQINFO *freq, HOTKEYINFO *hotkey)
{
    EM_GetDefaultFreqInfo(conn, freq);
    EM_GetDefaultHotkeyInfo(conn, hotkey);
    EMCOM_SetSnInfo(conn);
}

// Only EM and EM pressure records get a serial, and the family text follows subType / 256.
// Example: 803 is 3*256+35, so an EM board gets "MVE-5937X-V323", while 277 gives "5937L-V115".
// Subtypes of 1024 and above get no family text.
void EMCOM_SetSnInfo(CONNECTINFO *conn)
{
    if (!conn || (conn->boardType != BOARD_TYPE_EM && conn->boardType != BOARD_TYPE_EM_PRESSURE))
        return;
    const int sub = conn->subType;
    const char *family = "";
    if (sub / 256 == 1)
        family = "5937L-";
    else if (sub / 256 == 2)
        family = "5937R-";
    else if (sub < 256)
        family = "5937B-";
    else if (sub / 256 == 3)
        family = "5937X-";
    // snprintf cuts the text to the SN field's size and always terminates it.
    std::snprintf(conn->SN, sizeof conn->SN, "%s%sV%x", conn->boardType == BOARD_TYPE_EM ? "MVE-" : "MVP-", family,
                  static_cast<unsigned>(sub));
    WriteDebugLog(LOG_COM, "EMCOM_SetSnInfo", LOG_LEVEL_DETAIL, "set sn[%s]", conn->SN);
}
