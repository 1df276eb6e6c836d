/*
 * Checks the lookup tables that fill a board's defaults: frequency windows by firmware type,
 * sub-type numbers from a code or a model name, hotkey layouts by sub-type, and serial-number
 * texts. Results change with the process-wide edition (g_nManufacture) and dual mode
 * (g_nDualMode), so each case sets those globals first and the fixture puts them back afterwards.
 * Board() builds the minimal CONNECTINFO each lookup reads. The test that checks each table also
 * checks its unknown case: an unlisted firmware type, code, model, sub-type or board type.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "boardcomm/em_board.h"
#include "foundation/config_globals.h"

namespace {

// Keeps the edition and dual mode a test sets from reaching the next one.
class EMTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before any case writes the globals. TearDown also runs after a failed EXPECT or
        // ASSERT, so a failing case still restores them.
        m_edition = g_nManufacture;
        m_dual = g_nDualMode;
    }
    void TearDown() override
    {
        g_nManufacture = m_edition;
        g_nDualMode = m_dual;
    }

private:
    int m_edition = 0;
    int m_dual = 0;
};

// Every other field is zero-initialised. Only byte 1 of firmwareType is set, and the frequency
// lookups read the firmware type from that byte; the cast keeps just the low 8 bits.
CONNECTINFO Board(int firmwareType, int boardType = 1, int subType = 0)
{
    CONNECTINFO c{};
    c.firmwareType[1] = static_cast<uint8_t>(firmwareType);
    c.boardType = boardType;
    c.subType = subType;
    return c;
}

// Each firmware type must write its listed values into consecutive entries starting at `first`,
// set the board's frequency clock, and leave the higher entries alone.
TEST_F(EMTables, FrequencyWindowsByFirmwareType)
{
    struct Case {
        int firmwareType;
        int first; // entry of the first listed value
        std::vector<int> values;
        int clock;
    } cases[] = {
        {3, 0, {7229, 7705, 6404, 7224, 7936, 8547, 8580, 10101, 5500, 6299}, 1111111},
        {4, 0, {7229, 7705, 6404, 7224, 7936, 8547, 8580, 10101, 5500, 6299}, 1111111},
        {17,
         0,
         {12296, 13106, 10893, 12288, 13500, 14538, 14594, 17181, 9355, 10716, 11117, 12193,
          5906,  6562,  12272, 12945, 6875,  7105,  6096,  6872,  7159, 7382,  7440,  7682},
         1890000},
        {33, 0, {21556, 21176, 25352, 21569, 26865, 27272, 28571, 29508, 17820, 20411}, 3600000},
        {36, 0, {23422, 24965, 20749, 23407, 25714, 27692, 27799, 32727, 17820, 20411}, 3600000},
        {39,
         0,
         {23422, 24965, 20749, 23407, 25714, 27692, 27799, 32727, 17820, 20411, 21176, 23225,
          11250, 12500, 23376, 24657, 13095, 13533, 11612, 13090, 13636, 14062, 14173, 14634},
         3600000},
        {40, 16, {23422, 24965, 20749, 23407, 25714, 27692, 27799, 32727}, 3600000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.firmwareType);
        CONNECTINFO conn = Board(c.firmwareType);
        FREQINFO f;
        std::memset(&f, 0x7F, sizeof f); // entries not listed keep their value
        // A return of 1 means the defaults were applied.
        EXPECT_EQ(EM_GetDefaultFreqInfo(&conn, &f), 1);
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(EM_FreqEntry(&f, c.first + static_cast<int>(i)), c.values[i]) << "entry " << c.first + i;
        // One past the last entry written. For example, firmware type 3 lists 10 values, so
        // entries 10 through 23 must still read 0x7F7F7F7F.
        const int last = c.first + static_cast<int>(c.values.size());
        // 24 is the size of the longest list (types 17 and 39), so every entry up to 23 is
        // checked.
        for (int e = last; e < 24; ++e)
            EXPECT_EQ(EM_FreqEntry(&f, e), 0x7F7F7F7F) << "entry " << e;
        EXPECT_EQ(conn.nFreqClock, c.clock);
    }
    // Firmware type 50 is in no table. The call still returns 1 but changes neither the clock nor
    // the zeroed fields. A null board or a null FREQINFO returns 0 instead.
    CONNECTINFO unknown = Board(50);
    unknown.nFreqClock = 42;
    FREQINFO f{};
    EXPECT_EQ(EM_GetDefaultFreqInfo(&unknown, &f), 1);
    EXPECT_EQ(unknown.nFreqClock, 42);
    EXPECT_EQ(f.nFREQ_PENUP_MIN, 0);
    EXPECT_EQ(EM_GetDefaultFreqInfo(nullptr, &f), 0);
    EXPECT_EQ(EM_GetDefaultFreqInfo(&unknown, nullptr), 0);
}

TEST_F(EMTables, FirmwareType40KeepsTheBrushEntries)
{
    CONNECTINFO conn = Board(40);
    FREQINFO f{};
    // Seeded with 5 to show that firmware type 40 leaves this brush field alone, while it still
    // sets the eraser maximum and the second pen-up window.
    f.nFREQ_PAIBIL_MIN = 5;
    EM_GetDefaultFreqInfo(&conn, &f);
    EXPECT_EQ(f.nFREQ_ERASER_MAX, 20411);
    EXPECT_EQ(f.nFREQ_PAIBIL_MIN, 5);
    EXPECT_EQ(f.nFREQ_PENUP_MIN2, 23422);
}

// Firmware type 33's pen-up and pen-down pairs are empty (minimum above
// maximum): a pen still reports through its right-button and eraser bands.
TEST_F(EMTables, FirmwareType33StillPassesRightButtonAndEraser)
{
    CONNECTINFO conn = Board(33);
    FREQINFO f{};
    EM_GetDefaultFreqInfo(&conn, &f);
    // A minimum above the maximum makes the band empty, so no frequency falls inside it.
    EXPECT_GT(f.nFREQ_PENUP_MIN, f.nFREQ_PENUP_MAX);
    EXPECT_GT(f.nFREQ_PENDOWN_MIN, f.nFREQ_PENDOWN_MAX);
    EXPECT_LE(f.nFREQ_PENRIGHT_MIN, f.nFREQ_PENRIGHT_MAX);
    EXPECT_LE(f.nFREQ_ERASER_MIN, f.nFREQ_ERASER_MAX);
}

// The sub-type a code maps to depends on the edition and the board type. For example, edition 0
// with code 1 gives 293 on board type 1 but 533 on board type 2, while edition 5 gives 803 for
// either.
TEST_F(EMTables, SubtypeCodesByEditionAndBoardType)
{
    struct Case {
        int edition, boardType, code, subType;
    } cases[] = {
        {0, 1, 0, 277}, {5, 1, 0, 803}, {10, 1, 0, 19}, {0, 1, 1, 293}, {0, 2, 1, 533}, {5, 2, 1, 803},
        {0, 1, 3, 786}, {5, 1, 3, 803}, {0, 1, 4, 789}, {0, 1, 5, 278}, {0, 1, 6, 534}, {0, 1, 7, 805},
        {0, 1, 2, 0},   {0, 1, 9, 0},   {5, 1, 4, 789}, {2, 1, 4, -1}, // edition 2: untouched
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "edition " << c.edition << " code " << c.code);
        g_nManufacture = c.edition;
        // The sub-type starts at -1 so a case the code leaves untouched (edition 2) can be told
        // apart from one it sets to 0 (codes 2 and 9).
        CONNECTINFO conn = Board(33, c.boardType, -1);
        EMCOM_SubTypeFromCode(&conn, c.code);
        EXPECT_EQ(conn.subType, c.subType);
    }
}

// One model name can map to different sub-types: R6460 gives 274 in dual mode 1, 278 in dual mode
// 2 with edition 1, and 0 in dual mode 2 with edition 0. An unknown name and a null pointer both
// give 0.
TEST_F(EMTables, ModelNamesByDualModeAndEdition)
{
    struct Case {
        int dual, edition;
        const char *model;
        int subType;
    } cases[] = {
        {1, 0, "R6460", 274}, {1, 5, "R6470", 530}, {1, 0, "R6410", 0},   {2, 3, "R6430", 293}, {2, 7, "R6410", 549},
        {2, 1, "R6460", 278}, {2, 9, "R6470", 534}, {2, 0, "R6460", 0},   {0, 5, "R6420", 803}, {0, 5, "R6450", 803},
        {0, 10, "R6450", 19}, {0, 10, "R6420", 0},  {0, 2, "R6410", 0},   {0, 0, "R6410", 277}, {0, 0, "R6420", 293},
        {0, 0, "R6430", 0},   {0, 0, "R6440", 786}, {0, 0, "R6450", 789}, {0, 0, "R6460", 278}, {0, 0, "R6470", 534},
        {0, 0, "R6480", 805}, {0, 0, "X9999", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.model << " dual " << c.dual << " edition " << c.edition);
        g_nDualMode = c.dual;
        g_nManufacture = c.edition;
        EXPECT_EQ(EMCOM_SubTypeFromModel(c.model), c.subType);
    }
    EXPECT_EQ(EMCOM_SubTypeFromModel(nullptr), 0);
}

TEST_F(EMTables, HotkeyLayoutsBySubtype)
{
    struct Case {
        int subType, boardType;
        int row[9]; // expressKey, CheckKey, nKeyNum, left, right, level, height, width, interval
    } cases[] = {
        {19, 1, {9, 1, 13, 0, 0, 13, 100, 100, 10}},   {274, 1, {1, 1, 99, 12, 0, 0, 100, 100, 10}},
        {277, 1, {6, 1, 15, 15, 0, 0, 100, 100, 10}},  {533, 2, {6, 1, 15, 0, 15, 0, 100, 100, 10}},
        {786, 1, {2, 1, 12, 12, 12, 0, 100, 120, 10}}, {786, 2, {104, 1, 12, 13, 13, 11, 100, 120, 10}},
        {803, 1, {4, 1, 23, 23, 23, 0, 100, 100, 10}}, {803, 2, {4, 1, 23, 23, 23, 0, 160, 180, 35}},
        {805, 1, {3, 1, 25, 25, 25, 0, 160, 200, 35}}, {805, 2, {3, 1, 25, 25, 25, 0, 160, 180, 35}},
        {12345, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.subType << "/" << c.boardType);
        // Firmware type 17 is fixed, so the layout can only vary with the sub-type and the board
        // type.
        CONNECTINFO conn = Board(17, c.boardType, c.subType);
        HOTKEYINFO h;
        std::memset(&h, 0, sizeof h);
        // These sentinels show which fields the call overwrites. nKeyType, LeftRect.right and
        // LevelOff must come back 0, while sub-type 274 keeps the 99 in nKeyNum.
        h.nKeyNum = 99;
        h.nKeyType = 1;
        h.LeftRect.right = 7;
        h.LevelOff = 7;
        h.LevelKeySize.height = 7;
        // Returns 0 for every listed sub-type, including the unknown 12345, which yields an
        // all-zero row.
        EXPECT_EQ(EM_GetDefaultHotkeyInfo(&conn, &h), 0);
        const int got[9] = {h.expressKey,   h.CheckKey, h.nKeyNum, h.nHasLeftKey, h.nHasRightKey,
                            h.nHasLevelKey, h.nHeight,  h.nWidth,  h.nInterval};
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(got[i], c.row[i]) << "field " << i;
        EXPECT_EQ(h.nKeyType, 0);
        EXPECT_EQ(h.LeftRect.right, 0);
        EXPECT_EQ(h.LevelOff, 0);
    }
}

// The number after "V" is the sub-type in hex: 786 is 0x312 and 1100 is 0x44c. Board type 1 gives
// "MVE-" and type 2 gives "MVP-", and the unlisted sub-type 1100 drops the middle part.
TEST_F(EMTables, SerialNumberTexts)
{
    struct Case {
        int boardType, subType;
        const char *sn;
    } cases[] = {
        {1, 786, "MVE-5937X-V312"}, {1, 0, "MVE-5937B-V0"},   {2, 277, "MVP-5937L-V115"},
        {1, 534, "MVE-5937R-V216"}, {1, 19, "MVE-5937B-V13"}, {1, 1100, "MVE-V44c"},
    };
    for (const Case &c : cases) {
        CONNECTINFO conn = Board(17, c.boardType, c.subType);
        EMCOM_SetSnInfo(&conn);
        EXPECT_STREQ(conn.SN, c.sn);
    }
    // Board type 0 gets an empty serial text, even with a sub-type that board type 1 would name.
    CONNECTINFO ir = Board(17, 0, 786);
    EMCOM_SetSnInfo(&ir);
    EXPECT_STREQ(ir.SN, "");
}

} // namespace
