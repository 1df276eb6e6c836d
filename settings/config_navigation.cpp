#include "settings/config_navigation.h"

#include <algorithm>

namespace {

struct Group {
    const char *box;
    int position; // -1: decided by the state
    int height;
};

const Group kPage0[] = {
    {"testGroupBox", 0, 84},
    {"spacialGroupBox", 105, 61},
    {"algParmGroupBox", 180, 61},
    {"keyParamGroupBox", 255, 87},
    {"cloudGroupBox", 360, 89},
    {"reverFuncGroupBox", 465, 108},
    {"advanceParamGroupBox", 582, 130},
    {"shortcutKeyGroupBox", -1, 61},
    {"otherGroupBox", 806, 80},
};
const Group kPage1[] = {
    {"useParamGroupBox", 0, 105},   {"infraredBoardGroupBox", 120, 105},
    {"netBoardGroupBox", 240, 130}, {"emirGroupBox", 390, 61},
    {"psGroupBox", 465, 61},        {"emGroupBox", 540, 60},
    {"capGroupBox", 612, 60},       {"writeBoardGroupBox", 684, 83},
    {"mtGroupBox", 792, 134},       {"scanSettingGroupBox", -1, 105},
    {"tuioGroupBox", 1032, 105},
};
// The production and factory pages are never offered; their groups only
// keep their places.
const Group kPage2[] = {{"burningGroupBox", 0, 90}, {"showMenuGroupBox", 105, 71}, {"internalTestGroupBox", 191, 90}};
const Group kPage3[] = {
    {"firmSettingGroupBox", 0, 120},   {"softwareSettingGroupBox", 135, 75}, {"shortcutSettingGroupBox", 225, 150},
    {"otherSettingGroupBox", 390, 75}, {"languageSettingGroupBox", 480, 60}, {"hotkeyModeGroupBox", 555, 60},
};

struct Page {
    const Group *groups;
    int count;
};

Page PageOf(int page)
{
    switch (page) {
    case 0: return {kPage0, 9};
    case 1: return {kPage1, 11};
    case 2: return {kPage2, 3};
    case 3: return {kPage3, 6};
    default: return {nullptr, 0};
    }
}

const Group *GroupOf(int page, int child)
{
    const Page p = PageOf(page);
    return child >= 0 && child < p.count ? &p.groups[child] : nullptr;
}

// Sections by upper bounds, each bound included.
int ByBounds(int value, const int *bounds, int count)
{
    for (int i = 0; i < count; ++i)
        if (value <= bounds[i])
            return i;
    return -1;
}

} // namespace

int NavChildCount(int page)
{
    return PageOf(page).count;
}

const char *NavGroupBox(int page, int child)
{
    const Group *g = GroupOf(page, child);
    return g ? g->box : nullptr;
}

int NavGroupHeight(int page, int child)
{
    const Group *g = GroupOf(page, child);
    return g ? g->height : 0;
}

namespace {

// The gap the pages keep between two groups at the least (the Scan group's
// below the multi-touch group).
constexpr int kGroupGap = 10;

bool Shown(int page, int child, const NavState &state)
{
    if (page == 0 && child == 6)
        return state.advancedVisible;
    if (page == 0 && child == 7)
        return state.shortcutVisible;
    if (page == 1 && child == 8)
        return state.mtVisible;
    return true;
}

// The table's position, or the one the state decides.
int TablePosition(int page, int child, const NavState &state)
{
    const Group *g = GroupOf(page, child);
    if (!g)
        return -1;
    if (g->position >= 0)
        return g->position;
    if (page == 0)
        return state.slot0MultiIR ? 731 : 590;
    return state.mtVisible ? 936 : 781;
}

// How far a group stands below its table position.
int Moved(int page, int child, const NavState &state)
{
    return NavPosition(page, child, state) - TablePosition(page, child, state);
}

} // namespace

int NavPosition(int page, int child, const NavState &state)
{
    const int table = TablePosition(page, child, state);
    if (table < 0)
        return -1;
    // A group keeps its table position unless the group shown above it
    // reaches that far (the Scan group, below the multi-touch group, reaches
    // the TUIO group's): then it stands just below that one.
    for (int above = child - 1; above >= 0; --above) {
        if (Shown(page, above, state))
            return std::max(table, NavPosition(page, above, state) + NavGroupHeight(page, above) + kGroupGap);
    }
    return table;
}

int NavSection(int page, int value, const NavState &state)
{
    switch (page) {
    case 0: {
        static const int bounds[] = {75, 150, 225, 315, 420, 540};
        const int s = ByBounds(value, bounds, 6);
        if (s >= 0)
            return s;
        if (state.advancedVisible && value <= 681)
            return 6;
        if (state.shortcutVisible)
            return value <= (state.slot0MultiIR ? 762 : 620) ? 7 : 8;
        return 8;
    }
    case 1: {
        static const int bounds[] = {75, 190, 330, 435, 511, 579, 646, 742};
        const int s = ByBounds(value, bounds, 8);
        if (s >= 0)
            return s;
        // The TUIO group's bounds move with it.
        const int tuio = Moved(1, 10, state);
        if (state.mtVisible) {
            const int upper[] = {886, 998 + tuio, 1052 + tuio};
            const int u = ByBounds(value, upper, 3);
            return u < 0 ? -1 : 8 + u;
        }
        const int upper[] = {848, 1000 + tuio};
        const int u = ByBounds(value, upper, 2);
        return u < 0 ? -1 : 9 + u;
    }
    case 2: {
        static const int bounds[] = {60, 150};
        const int s = ByBounds(value, bounds, 2);
        return s < 0 ? 2 : s;
    }
    case 3: {
        static const int bounds[] = {75, 180, 330, 435, 525};
        const int s = ByBounds(value, bounds, 5);
        return s < 0 ? 5 : s;
    }
    default: return -1;
    }
}
