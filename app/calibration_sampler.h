// What the calibration pages decide, without a screen: the samples of one
// contact at a target, the target sequences of the four page kinds with their
// back step, the target and label geometry, the hotkey picture set of a board
// and the progress bar's width. The pages only draw and route.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <array>
#include <vector>

#include "foundation/cal_point.h"

constexpr int CAL_POINTS = 17;
constexpr int CAL_GRID_TARGETS = 21;
constexpr int CAL_JUMP_START = 0xFFFF;
constexpr int CAL_TARGET_SIZE = 20;
constexpr int CAL_PROGRESS_W = 60;
constexpr int CAL_PROGRESS_H = 10;

// The sampling limits of the board being calibrated (its connection record).
struct CalLimits {
    int points = 0; // samples per target beyond the first
    int offset = 0; // window around the running mean, both axes
    int jump = 0;   // distance (sum of both axes) from the last target
};

// The samples of one contact at one target and the jump reference (the last
// accepted target point).
class CalibrationSampler {
public:
    enum Outcome {
        StillOnLastTarget, // within the jump distance of the last target
        OutsideWindow,     // the run was started again
        Counted,           // one more sample of the run
        Accepted,          // the run's mean is the target's point
    };

    CalibrationSampler() { restart(); }
    // Start values: no run, the reference far from any target.
    void restart();
    Outcome sample(int x, int y, const CalLimits &limits, CALPOINT *accepted);
    // Pen up: the partial run is discarded.
    void penUp();

    CALPOINT reference() const { return m_ref; }
    void setReference(CALPOINT p) { m_ref = p; }
    int effectivePoints() const { return m_count; }
    CALPOINT mean() const { return {m_effX, m_effY}; }
    CALPOINT previous() const { return {m_preX, m_preY}; }

private:
    void clearRun();

    CALPOINT m_ref{};
    int m_preX = 0, m_preY = 0;
    int m_effX = 0, m_effY = 0;
    int m_count = 0;
    long long m_sumX = 0, m_sumY = 0;
};

enum class CalKind { Standard, Brand, Grid21, FourCorner };
// The page kind for COMMON calibration mode (0 standard, 1 21 targets, 2 four
// corners) and the brand editions.
CalKind CalKindFor(int calibrateMode, bool brandEdition);
// The brand editions: COMMON/manufacture 22 or 23.
bool IsBrandEdition(int manufacture);

// The board being calibrated, as far as its target sequence depends on it.
struct CalBoard {
    int boardType = 0;
    int expressKey = 0;
    int checkKey = 0;
    int hasLeft = 0; // key counts of the strips
    int hasRight = 0;
    int hasLevel = 0;
    int hotkeyFlag = 0; // HOTKEYSET/hotkeyflag
};

// One target: the drawing index (selects position, picture and texts), the
// calibration point slot it fills (-1: the 21-target kind's own points only)
// and its grid number (1..21, 0 outside the grid).
struct CalTarget {
    int paint;
    int slot;
    int grid;
};

// Whether the strips are calibrated at all.
bool CalHotkeyCondition(const CalBoard &b);
// The board has middle keys on its side strips (type 2, layout 3).
bool CalHasMiddleKeys(const CalBoard &b);
std::vector<CalTarget> CalTargets(CalKind kind, const CalBoard &b);
// The drawing index once the sequence has ended.
int CalEndPaint(CalKind kind, const CalBoard &b);

// The target sequence of one page: accepted points go into their slots, the
// sequence advances, the back step returns to the previous target.
class CalibrationSequence {
public:
    void start(CalKind kind, const CalBoard &board);

    CalKind kind() const { return m_kind; }
    const CalBoard &board() const { return m_board; }
    // Targets done (the position in the sequence).
    int adjustCount() const { return m_pos; }
    int paintCount() const;
    bool finished() const { return m_finished; }
    const std::vector<CalTarget> &targets() const { return m_targets; }

    // Stores the accepted point for the current target and moves on; the
    // sampler's reference becomes the point. True when this was the last.
    bool advance(CALPOINT p, CalibrationSampler &sampler);
    // Backspace: returns to the previous target (nothing on the first one,
    // after the end or in the brand kind). True when it moved.
    bool back(CalibrationSampler &sampler);

    const std::array<CALPOINT, CAL_POINTS> &points() const { return m_points; }
    // The 21-target kind's accepted points by grid number (index 0 unused).
    const std::array<CALPOINT, CAL_GRID_TARGETS + 1> &rawPoints() const { return m_raw; }

private:
    void finish();

    CalKind m_kind = CalKind::Standard;
    CalBoard m_board;
    std::vector<CalTarget> m_targets;
    std::vector<CALPOINT> m_history; // the reference each acceptance replaced
    int m_pos = 0;
    bool m_finished = false;
    std::array<CALPOINT, CAL_POINTS> m_points{};
    std::array<CALPOINT, CAL_GRID_TARGETS + 1> m_raw{};
};

// The rectangle of a target centred at (x, y).
QRect CalTargetRectAt(int x, int y);
// The 11 standard targets of a page of w x h pixels.
std::array<QRect, 11> CalStandardRects(int w, int h);
// The 21 grid targets, by grid number - 1.
std::array<QRect, CAL_GRID_TARGETS> CalGridRects(int w, int h);
// The cross arm of a kind's targets.
int CalCrossArm(CalKind kind);
// Label position (also the progress bar's corner) of drawing index `entry`.
QPoint CalLabelPos(CalKind kind, int entry, int w, int h);

// The coordinate label of an accepted point, scaled by COMMON/frequencetimes.
QString CalLabelText(CALPOINT p, int frequenceTimes);

// Progress bar fill for count samples of a run that needs `need`; a board
// that needs none shows a full bar as soon as a sample arrived.
int CalProgressWidth(int count, int need);

// The hotkey pictures of a board: the strip picture without highlight and
// with the first or last key of a strip highlighted.
struct HotkeyPictureSet {
    int onlyLeft = 0, onlyRight = 0, onlyLevel = 0;
    QString basic, lUp, lDown, rUp, rDown, bLeft, bRight;
};
HotkeyPictureSet CalHotkeyPictures(int expressKey, int manufacture, int hasLeft, int hasRight, int hasLevel);
// The pictures drawn when a board's own cannot be loaded.
extern const char *const kCalDefaultBasicPic;
extern const char *const kCalDefaultLUpPic;
extern const char *const kCalDefaultLDownPic;
extern const char *const kCalDefaultRUpPic;
extern const char *const kCalDefaultRDownPic;
extern const char *const kCalDefaultBLeftPic;
extern const char *const kCalDefaultBRightPic;
extern const char *const kCalCenterHotkeyPic;

// Every file name under ":/images/hotkey/" that a picture set can name.
std::vector<QString> CalAllHotkeyPictureNames();
