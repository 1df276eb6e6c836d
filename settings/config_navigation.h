// The configuration editor's navigation without widgets: which group box
// each tree child stands for, the scroll position that brings it to the top
// of its page, and the section a scroll position falls in.
#pragma once

constexpr int NAV_PAGE_NUM = 4;

// What the positions and sections depend on.
struct NavState {
    bool slot0MultiIR = false;    // the board in pool slot 0 is a multi-point IR frame (type 8 or 13)
    bool advancedVisible = false; // page 0, child 6
    bool shortcutVisible = false; // page 0, child 7
    bool mtVisible = true;        // page 1, child 8
};

// Children of a page's tree entry (9, 11, 3, 6); 0 for another page.
int NavChildCount(int page);
// The object name of the group box of a page's child; nullptr when none.
const char *NavGroupBox(int page, int child);
// Its fixed height in pixels.
int NavGroupHeight(int page, int child);
// The scroll position that brings the child's group to the top of its page;
// the group box also sits there in the page's column: its table position, or
// just below the group shown above it where that one reaches further. -1
// when none.
int NavPosition(int page, int child, const NavState &state);
// The child a page's scroll position falls in; -1 for none.
int NavSection(int page, int value, const NavState &state);
