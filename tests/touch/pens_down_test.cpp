#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "touch/pens_down.h"
#include "touch/pipeline_state.h"

namespace {

// A slot's row with every pen lifted except the ones listed. Flags other
// than 0 and 1 count as lifted too: only 0 is down.
std::array<int, PEN_ID_NUM> Row(std::initializer_list<int> down, int lifted = 1)
{
    std::array<int, PEN_ID_NUM> row;
    row.fill(lifted);
    for (int p : down)
        row[p] = 0;
    return row;
}

struct PensCase {
    const char *name;
    std::array<int, PEN_ID_NUM> released;
    int id;
    bool other;
};

std::ostream &operator<<(std::ostream &os, const PensCase &c)
{
    return os << c.name;
}

class PensDown : public ::testing::TestWithParam<PensCase> {};

TEST_P(PensDown, BothFormsAnswerAlike)
{
    const PensCase &c = GetParam();
    EXPECT_EQ(AnyOtherPenDownPlain(c.released.data(), c.id), c.other);
    EXPECT_EQ(AnyOtherPenDown(c.released.data(), c.id), c.other);
}

// The edges of the four-lane blocks (1, 4, 5, 28) and the pen after them
// (29), pen 0 (never a pen: its flag must not count), and the reporting pen
// itself down or lifted.
INSTANTIATE_TEST_SUITE_P(
    Rows, PensDown,
    ::testing::Values(PensCase{"none down", Row({}), 5, false}, PensCase{"only the reporter", Row({5}), 5, false},
                      PensCase{"reporter lifted, pen 1", Row({1}), 5, true},
                      PensCase{"first block edge", Row({4, 7}), 7, true},
                      PensCase{"second block start", Row({5, 1}), 1, true},
                      PensCase{"last block end", Row({28}), 29, true}, PensCase{"pen 29 alone", Row({29}), 29, false},
                      PensCase{"pen 29 and another", Row({29, 3}), 29, true},
                      PensCase{"pen 29 beside the reporter", Row({29, 3}), 3, true},
                      PensCase{"pen 0 is no pen", Row({0, 12}), 12, false},
                      PensCase{"every pen down", Row({1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                                      16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}),
                               1, true},
                      PensCase{"odd lifted flags", Row({17}, 3), 17, false},
                      PensCase{"odd lifted flags, another down", Row({17, 26}, -1), 17, true}),
    [](const ::testing::TestParamInfo<PensCase> &info) {
        std::string n;
        for (const char *p = info.param.name; *p; ++p)
            n += (std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
        return n;
    });

// The four-lane form against the plain count over random rows: every
// reporting pen, from no pen down to most pens down, with odd flag values.
TEST(PensDownSweep, FourLaneFormMatchesThePlainCount)
{
    unsigned seed = 2024;
    const auto next = [&seed](unsigned span) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % span;
    };
    const int lifted[4] = {1, 1, 3, -1}; // anything but 0 is lifted
    int differ = 0, withOthers = 0, alone = 0;
    for (int round = 0; round < 20000; ++round) {
        std::array<int, PEN_ID_NUM> row;
        const unsigned downOdds = 1 + round % 40; // one in downOdds flags is 0
        for (int &f : row)
            f = next(downOdds) == 0 ? 0 : lifted[next(4)];
        for (int id = 1; id < PEN_ID_NUM; ++id) {
            const bool plain = AnyOtherPenDownPlain(row.data(), id);
            (plain ? withOthers : alone) += 1;
            if (AnyOtherPenDown(row.data(), id) != plain && ++differ <= 5)
                ADD_FAILURE() << "round " << round << ", pen " << id << ": plain says " << plain;
        }
    }
    EXPECT_EQ(differ, 0);
    // Both answers occurred often: the sweep saw rows of either kind.
    EXPECT_GT(withOthers, 10000);
    EXPECT_GT(alone, 10000);
}

} // namespace
