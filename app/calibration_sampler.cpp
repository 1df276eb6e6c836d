/*
 * Turns raw pen samples into calibration points and walks the user through the targets of each
 * calibration kind. CalibrationSampler keeps a running mean of the samples that stay within a
 * window around it, and reports a point once enough samples are counted. CalibrationSequence takes
 * a target list built by CalTargets from the kind and board, and stores each accepted point in its
 * slot. It also hands that point to the sampler as the new reference that the pen must move away
 * from, and keeps the old references so back() can undo a step. The geometry and picture helpers
 * give the page its target rectangles, label positions, progress width and hotkey image paths.
 */
#include "app/calibration_sampler.h"

#include <cstdlib>

#include "foundation/board_records.h"

const char *const kCalDefaultBasicPic = ":/images/basicCal.png";
const char *const kCalDefaultLUpPic = ":/images/calLUp.png";
const char *const kCalDefaultLDownPic = ":/images/calLDown.png";
const char *const kCalDefaultRUpPic = ":/images/calRUp.png";
const char *const kCalDefaultRDownPic = ":/images/calRDown.png";
const char *const kCalDefaultBLeftPic = ":/images/calBottomL.png";
const char *const kCalDefaultBRightPic = ":/images/calBottomR.png";
const char *const kCalCenterHotkeyPic = ":/images/centerHotkey.png";

namespace {

// Resource folder prefixed to every path that CalHotkeyPictures builds.
const char *const kHotkeyFolder = ":/images/hotkey/";

// Grid numbers of the 21-target kind that also fill a calibration slot.
int GridSlot(int n)
{
    // Maps the grid numbers that sit on one of the nine standard positions to that standard slot,
    // and all other grid numbers to -1. Example: 1 is the top-left corner (slot 1) and 11 is the
    // centre (slot 0).
    switch (n) {
    case 1: return 1;
    case 3: return 2;
    case 5: return 3;
    case 10: return 8;
    case 11: return 0;
    case 12: return 4;
    case 17: return 7;
    case 19: return 6;
    case 21: return 5;
    default: return -1;
    }
}

// Columns (0..4) of each grid row, top to bottom.
const std::vector<std::vector<int>> kGridRows = {
    {0, 1, 2, 3, 4}, {0, 1, 3, 4}, {0, 2, 4}, {0, 1, 3, 4}, {0, 1, 2, 3, 4},
};

int GridCoord(int extent, int index)
{
    // Column or row index 0 to 4 to pixel position. Example: extent 1920 gives 60, 510, 960, 1410
    // and 1860. Index 2 uses the same formula as the centre target of CalStandardRects, so both
    // put it on the same pixel.
    switch (index) {
    case 0: return extent / 32;
    case 1: return extent * 17 / 64;
    case 2: return static_cast<int>((extent - 20) * 0.5) + 10;
    case 3: return extent * 47 / 64;
    default: return extent * 31 / 32;
    }
}

CALPOINT Mid(CALPOINT a, CALPOINT b)
{
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

} // namespace

// --- sampling --------------------------------------------------------------

void CalibrationSampler::restart()
{
    // Sets a fresh start reference and clears the effective point, so the next sample opens a new
    // run.
    m_ref = {CAL_JUMP_START, CAL_JUMP_START};
    m_effX = m_effY = 0;
    clearRun();
}

void CalibrationSampler::clearRun()
{
    // m_preX == 0 marks "no run in progress" for sample().
    m_preX = m_preY = 0;
    m_count = 0;
    m_sumX = m_sumY = 0;
}

void CalibrationSampler::penUp()
{
    clearRun();
}

CalibrationSampler::Outcome CalibrationSampler::sample(int x, int y, const CalLimits &limits, CALPOINT *accepted)
{
    // The first sample of a run seeds the mean with itself, so it is always inside the offset
    // window when limits.offset is above zero.
    if (m_preX == 0) {
        m_preX = m_effX = x;
        m_preY = m_effY = y;
        m_sumX = m_sumY = 0;
        m_count = 0;
    }
    // The pen has not yet left the previous target.
    if (m_preX != 0 && m_preY != 0 &&
        std::llabs(static_cast<long long>(y) - m_ref.y) + std::llabs(static_cast<long long>(x) - m_ref.x) <
            limits.jump) {
        m_preX = x;
        m_preY = y;
        return StillOnLastTarget;
    }
    if (std::llabs(static_cast<long long>(x) - m_effX) < limits.offset &&
        std::llabs(static_cast<long long>(y) - m_effY) < limits.offset) {
        m_sumX += x;
        m_sumY += y;
        ++m_count;
        m_preX = x;
        m_preY = y;
        // The effective point is the integer mean of every sample in the run. Each new sample must
        // lie within limits.offset of that mean on both axes.
        m_effX = static_cast<int>(m_sumX / m_count);
        m_effY = static_cast<int>(m_sumY / m_count);
        // The sample that brings the count to limits.points + 1 accepts the point. Example: with
        // points = 3, samples 1 to 3 return Counted and the 4th returns Accepted.
        if (m_count <= limits.points)
            return Counted;
        if (accepted)
            *accepted = {m_effX, m_effY};
        clearRun();
        return Accepted;
    }
    // One sample outside the window throws away the whole run.
    clearRun();
    return OutsideWindow;
}

// --- target sequences ------------------------------------------------------

bool IsBrandEdition(int manufacture)
{
    return manufacture == 22 || manufacture == 23;
}

CalKind CalKindFor(int calibrateMode, bool brandEdition)
{
    // Mode 1 selects the 21-point grid and mode 2 the four corners. Any other value falls back to
    // the brand or standard kind, depending on the edition.
    switch (calibrateMode) {
    case 1: return CalKind::Grid21;
    case 2: return CalKind::FourCorner;
    default: return brandEdition ? CalKind::Brand : CalKind::Standard;
    }
}

bool CalHotkeyCondition(const CalBoard &b)
{
    // Strip targets are added only when all three values are nonzero and expressKey is not 16.
    return b.hotkeyFlag != 0 && b.expressKey != 0 && b.checkKey != 0 && b.expressKey != 16;
}

bool CalHasMiddleKeys(const CalBoard &b)
{
    return b.boardType == BOARD_TYPE_EM_PRESSURE && b.expressKey == 3;
}

std::vector<CalTarget> CalTargets(CalKind kind, const CalBoard &b)
{
    // Each entry holds the paint number, the slot in the points array (or -1) and the grid number
    // (or 0, meaning no raw entry).
    std::vector<CalTarget> t;
    switch (kind) {
    case CalKind::Standard:
        for (int i = 0; i <= 8; ++i)
            t.push_back({i, i, 0});
        if (b.boardType == BOARD_TYPE_CCD) {
            t.push_back({9, 15, 0});
            t.push_back({10, 16, 0});
        }
        break;
    case CalKind::Brand:
        // Brand targets use the standard slots but in this fixed order, with the paint number
        // equal to the slot.
        for (int i : {1, 8, 7, 2, 0, 6, 3, 4, 5})
            t.push_back({i, i, 0});
        break;
    case CalKind::Grid21:
        for (int n = 1; n <= CAL_GRID_TARGETS; ++n)
            t.push_back({n - 1, GridSlot(n), n});
        break;
    case CalKind::FourCorner:
        for (int i : {1, 3, 5, 7})
            t.push_back({i, i, 0});
        break;
    }
    if (!CalHotkeyCondition(b))
        return t;
    // Strip targets add two entries per present strip. Paint numbers are 11 and 12 (left), 13 and
    // 14 (right) or 15 and 16 (level), shifted by 10 for the grid. Slots are 9 and 10, 11 and 12,
    // or 13 and 14.
    const int shift = kind == CalKind::Grid21 ? 10 : 0;
    const int strips[3] = {b.hasLeft, b.hasRight, b.hasLevel};
    for (int s = 0; s < 3; ++s) {
        if (strips[s] == 0)
            continue;
        t.push_back({11 + 2 * s + shift, 9 + 2 * s, 0});
        t.push_back({12 + 2 * s + shift, 10 + 2 * s, 0});
    }
    // Middle-key targets reuse slots 15 and 16, the same slots the CCD extras use.
    if (kind == CalKind::Standard && CalHasMiddleKeys(b)) {
        if (b.hasLeft != 0)
            t.push_back({17, 15, 0});
        if (b.hasRight != 0)
            t.push_back({18, 16, 0});
    }
    return t;
}

int CalEndPaint(CalKind kind, const CalBoard &b)
{
    // Paint number reported once every target is done. It is one past the last paint number that
    // DrawCurrentTarget handles for that kind.
    if (kind == CalKind::Grid21)
        return 28;
    if (kind == CalKind::Standard && CalHasMiddleKeys(b))
        return 20;
    return 18;
}

void CalibrationSequence::start(CalKind kind, const CalBoard &board)
{
    m_kind = kind;
    m_board = board;
    m_targets = CalTargets(kind, board);
    // Clears history, position and both point arrays, so calling start() again restarts the
    // sequence from scratch.
    m_history.clear();
    m_pos = 0;
    m_finished = false;
    m_points = {};
    m_raw = {};
}

int CalibrationSequence::paintCount() const
{
    if (m_finished || m_pos >= static_cast<int>(m_targets.size()))
        return CalEndPaint(m_kind, m_board);
    return m_targets[m_pos].paint;
}

bool CalibrationSequence::advance(CALPOINT p, CalibrationSampler &sampler)
{
    if (m_finished || m_pos >= static_cast<int>(m_targets.size()))
        return false;
    // The previous reference is kept so that back() can restore it.
    m_history.push_back(sampler.reference());
    sampler.setReference(p);
    const CalTarget &t = m_targets[m_pos];
    // A grid target that is not on a standard position has slot -1 and only fills the raw array.
    if (t.slot >= 0)
        m_points[t.slot] = p;
    if (t.grid > 0)
        m_raw[t.grid] = p;
    ++m_pos;
    // Returns true only for the acceptance that completes the last target.
    if (m_pos < static_cast<int>(m_targets.size()))
        return false;
    finish();
    return true;
}

void CalibrationSequence::finish()
{
    m_finished = true;
    const int strips[3] = {m_board.hasLeft, m_board.hasRight, m_board.hasLevel};
    // Slots of absent strips are zeroed, whatever they held.
    for (int s = 0; s < 3; ++s)
        if (strips[s] == 0)
            m_points[9 + 2 * s] = m_points[10 + 2 * s] = CALPOINT{};
    if (m_kind == CalKind::FourCorner) {
        // The four corners give the edge midpoints and the centre. Example: top-left (100,100) and
        // top-right (900,100) give top centre (500,100).
        const CALPOINT p1 = m_points[1], p3 = m_points[3], p5 = m_points[5], p7 = m_points[7];
        m_points[2] = Mid(p1, p3);
        m_points[4] = Mid(p3, p5);
        m_points[6] = Mid(p5, p7);
        m_points[8] = Mid(p1, p7);
        m_points[0] = {(p1.x + p3.x + p5.x + p7.x) / 4, (p1.y + p3.y + p5.y + p7.y) / 4};
    }
}

bool CalibrationSequence::back(CalibrationSampler &sampler)
{
    // Brand calibration, a finished sequence and the first target cannot be undone.
    if (m_kind == CalKind::Brand || m_finished || m_pos == 0)
        return false;
    // The reference the undone acceptance replaced: the point of the target
    // before the one done again, which the pen must leave first.
    sampler.setReference(m_history.back());
    m_history.pop_back();
    --m_pos;
    const CalTarget &t = m_targets[m_pos];
    // Only the raw grid entry is cleared. The slot keeps its old point until the target is
    // accepted again.
    if (t.grid > 0)
        m_raw[t.grid] = CALPOINT{};
    // Also ends any run that was in progress, so the repeated target starts sampling from zero.
    sampler.penUp();
    return true;
}

// --- geometry --------------------------------------------------------------

QRect CalTargetRectAt(int x, int y)
{
    // Square of side CAL_TARGET_SIZE centred on (x, y).
    return QRect(QPoint(x - CAL_TARGET_SIZE / 2, y - CAL_TARGET_SIZE / 2), QSize(CAL_TARGET_SIZE, CAL_TARGET_SIZE));
}

std::array<QRect, 11> CalStandardRects(int w, int h)
{
    // Example: w = 1920 gives columns at 60, 960 and 1860.
    const int l = w / 32, c = w / 2, r = w * 31 / 32;
    const int t = h / 32, m = h / 2, b = h * 31 / 32;
    // Order: centre, then top-left, top-centre, top-right, right-middle, bottom-right,
    // bottom-centre, bottom-left and left-middle, clockwise, then the two top quarter points.
    std::array<QRect, 11> rects = {
        CalTargetRectAt(c, m), CalTargetRectAt(l, t),     CalTargetRectAt(c, t),         CalTargetRectAt(r, t),
        CalTargetRectAt(r, m), CalTargetRectAt(r, b),     CalTargetRectAt(c, b),         CalTargetRectAt(l, b),
        CalTargetRectAt(l, m), CalTargetRectAt(w / 4, t), CalTargetRectAt(w * 3 / 4, t),
    };
    // The centre's edges are half the page less half the target, truncated.
    rects[0].moveTopLeft(QPoint(static_cast<int>((w - 20) * 0.5), static_cast<int>((h - 20) * 0.5)));
    return rects;
}

std::array<QRect, CAL_GRID_TARGETS> CalGridRects(int w, int h)
{
    std::array<QRect, CAL_GRID_TARGETS> rects{};
    int n = 0;
    for (int row = 0; row < 5; ++row)
        for (int col : kGridRows[row])
            rects[n++] = CalTargetRectAt(GridCoord(w, col), GridCoord(h, row));
    return rects;
}

int CalCrossArm(CalKind kind)
{
    switch (kind) {
    case CalKind::Brand: return CAL_TARGET_SIZE / 2;
    case CalKind::Grid21: return CAL_TARGET_SIZE + 5;
    default: return CAL_TARGET_SIZE;
    }
}

QPoint CalLabelPos(CalKind kind, int entry, int w, int h)
{
    const bool grid = kind == CalKind::Grid21;
    // Strip entries have fixed positions near the screen edges. Grid strip entries 21 and up are
    // shifted down by 10 to share the same cases.
    const int fixed = grid ? entry - 10 : entry;
    if ((grid && entry >= 21) || (!grid && entry >= 11)) {
        switch (fixed) {
        case 11: return {30, h / 4 - 25};
        case 12: return {30, h - 110};
        case 13: return {w - 90, h / 4 - 25};
        case 14: return {w - 90, h - 110};
        case 15: return {250, h - 25};
        case 16: return {w - 310, h - 25};
        case 17: return {30, h / 2 - 55};
        case 18: return {w - 90, h / 2 - 55};
        default: return {0, 0};
        }
    }
    if (entry < 0)
        return {0, 0};
    if (grid) {
        // Grid labels sit below and left of the target. Left-column labels are pulled right, and
        // the bottom-row labels go above the target.
        const QRect r = CalGridRects(w, h)[entry];
        QPoint p(r.left() - 35, r.bottom() + 37);
        if (entry == 0 || entry == 5 || entry == 9 || entry == 12)
            p.setX(r.left() - 15);
        if (entry == 16)
            p = {r.left() - 15, r.top() - 37};
        if (entry >= 17 && entry <= 20)
            p.setY(r.top() - 37);
        return p;
    }
    const int a = CalCrossArm(kind);
    const QRect r = CalStandardRects(w, h)[entry];
    // Standard labels sit below and left of the target, clear of its cross arm. Left-column labels
    // are moved right and bottom-row labels above the target.
    QPoint p(r.left() - a - 10, r.bottom() + a + 12);
    if (entry == 1 || entry == 8)
        p.setX(r.left() - a + 10);
    if (entry == 5 || entry == 6)
        p.setY(r.top() - a - 12);
    if (entry == 7)
        p = {r.left() - a + 10, r.top() - a - 12};
    return p;
}

QString CalLabelText(CALPOINT p, int frequenceTimes)
{
    // Coordinates are widened to long long before they are multiplied by the frequency factor.
    const long long x = static_cast<long long>(p.x) * frequenceTimes + 1;
    const long long y = static_cast<long long>(p.y) * frequenceTimes + 7;
    return QStringLiteral("[%1,%2]").arg(x).arg(y);
}

int CalProgressWidth(int count, int need)
{
    // No points yet gives an empty bar. An unknown need of zero or less gives a full bar.
    if (count <= 0)
        return 0;
    if (need <= 0)
        return CAL_PROGRESS_W;
    // Example: 30 of 60 points fills half of CAL_PROGRESS_W, and counts above need are capped at
    // the full width.
    const int w = static_cast<int>(static_cast<double>(count) / need * CAL_PROGRESS_W);
    return w > CAL_PROGRESS_W ? CAL_PROGRESS_W : w;
}

// --- hotkey pictures -------------------------------------------------------

HotkeyPictureSet CalHotkeyPictures(int expressKey, int manufacture, int hasLeft, int hasRight, int hasLevel)
{
    HotkeyPictureSet s;
    // The only-flags are set when exactly one strip is present.
    const int present = (hasLeft != 0) + (hasRight != 0) + (hasLevel != 0);
    if (present == 1) {
        s.onlyLeft = hasLeft != 0;
        s.onlyRight = hasRight != 0;
        s.onlyLevel = hasLevel != 0;
    }
    const QString f = QString::fromLatin1(kHotkeyFolder);
    // Every path starts as the bare folder. Paths not set below stay as the folder, including all
    // of them for an unknown expressKey.
    s.basic = s.lUp = s.lDown = s.rUp = s.rDown = s.bLeft = s.bRight = f;

    QString prefix;
    bool wholeBoard = false;
    switch (expressKey) {
    case 2: prefix = manufacture == 14 ? "Brevhall" : "ZUVA12"; break;
    case 3: prefix = "VEXO25"; break;
    case 4: prefix = "sel23"; break;
    case 6: prefix = manufacture == 12 ? "TIRK15" : "MaroVision15"; break;
    case 9:
        s.basic = f + "KM13.png";
        s.bLeft = f + "KM13BLeft.png";
        s.bRight = f + "KM13BRight.png";
        return s;
    case 13:
        prefix = "Varka15";
        wholeBoard = true;
        break;
    case 18: prefix = "VantrelBoard10"; break;
    case 104:
        s.basic = f + "child.png";
        s.lUp = f + "childLUp.png";
        s.lDown = f + "childLDown.png";
        s.rUp = f + "childRUp.png";
        s.rDown = f + "childRDown.png";
        s.bLeft = f + "childBLeft.png";
        s.bRight = f + "childBRight.png";
        return s;
    default: return s;
    }
    const QString p = f + prefix;
    // A board with only a left or only a right strip gets the single-side pictures, unless the
    // whole-board pictures are forced. Every other case, including level-only boards, uses the All
    // set.
    if (!wholeBoard && s.onlyLeft) {
        s.basic = p + "Left.png";
        s.lUp = p + "LeftLUp.png";
        s.lDown = p + "LeftLDown.png";
    } else if (!wholeBoard && s.onlyRight) {
        s.basic = p + "Right.png";
        s.rUp = p + "RightRUp.png";
        s.rDown = p + "RightRDown.png";
    } else {
        s.basic = p + "All.png";
        s.lUp = p + "AllLUp.png";
        s.lDown = p + "AllLDown.png";
        s.rUp = p + "AllRUp.png";
        s.rDown = p + "AllRDown.png";
    }
    return s;
}

std::vector<QString> CalAllHotkeyPictureNames()
{
    std::vector<QString> names;
    // Lists every file name CalHotkeyPictures can build, without the folder: 77 prefix names, 5
    // whole-board names and 10 fixed names, 92 in all.
    for (const char *p : {"ZUVA12", "Brevhall", "VEXO25", "sel23", "TIRK15", "MaroVision15", "VantrelBoard10"})
        for (const char *tail :
             {"Left.png", "LeftLUp.png", "LeftLDown.png", "Right.png", "RightRUp.png", "RightRDown.png", "All.png",
              "AllLUp.png", "AllLDown.png", "AllRUp.png", "AllRDown.png"})
            names.push_back(QString::fromLatin1(p) + tail);
    for (const char *tail : {"All.png", "AllLUp.png", "AllLDown.png", "AllRUp.png", "AllRDown.png"})
        names.push_back(QStringLiteral("Varka15") + tail);
    for (const char *n : {"KM13.png", "KM13BLeft.png", "KM13BRight.png", "child.png", "childLUp.png", "childLDown.png",
                          "childRUp.png", "childRDown.png", "childBLeft.png", "childBRight.png"})
        names.push_back(QString::fromLatin1(n));
    return names;
}
