#include "tools/frame_layout.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "tools/beam_evaluation.h"
#include "tools/label_place.h"

namespace {

int NonNegative(int v)
{
    return v > 0 ? v : 0;
}

bool HorizontalReversed(int mirroring)
{
    return mirroring == 1 || mirroring == 3;
}

bool VerticalReversed(int mirroring)
{
    return mirroring == 2 || mirroring == 3;
}

QPoint ReceiverCorner(int side, int k, int mirroring, int xu, int yu)
{
    const int w = RECV_GRID_W, h = RECV_GRID_H, c = k - 1;
    switch (side) {
    case MULTIIR_BOTTOM: {
        const QPoint t[4] = {{(2 * c + 1) * xu, h - xu - 10},
                             {w - 2 * k * xu - 10, h - xu - 10},
                             {(2 * c + 1) * xu, 10},
                             {w - 2 * k * xu, 10}};
        return t[mirroring];
    }
    case MULTIIR_RIGHT: {
        const QPoint t[4] = {{w - yu - 10, h - 2 * k * yu},
                             {10, h - 2 * k * yu},
                             {w - yu - 10, (2 * c + 1) * yu},
                             {10, (2 * c + 1) * yu}};
        return t[mirroring];
    }
    case MULTIIR_TOP: {
        const QPoint t[4] = {
            {w - 2 * k * xu, 10}, {(2 * c + 1) * xu, 10}, {w - 2 * k * xu, h - xu - 10}, {2 * k * xu, h - xu - 10}};
        return t[mirroring];
    }
    default: {
        const QPoint t[4] = {{10, (2 * c + 1) * yu},
                             {w - yu - 10, (2 * c + 1) * yu},
                             {10, h - 2 * k * yu},
                             {w - yu - 10, h - 2 * k * yu}};
        return t[mirroring];
    }
    }
}

enum class Inward { Up, Down, Left, Right };

// The way from a tube on `side` to the middle of the picture.
Inward Towards(int side, int mirroring)
{
    switch (side) {
    case MULTIIR_BOTTOM: return VerticalReversed(mirroring) ? Inward::Down : Inward::Up;
    case MULTIIR_TOP: return VerticalReversed(mirroring) ? Inward::Up : Inward::Down;
    case MULTIIR_RIGHT: return HorizontalReversed(mirroring) ? Inward::Right : Inward::Left;
    default: return HorizontalReversed(mirroring) ? Inward::Left : Inward::Right;
    }
}

// What the circle drawn into `cell` covers: its outline runs on the cell's
// right and bottom edges too.
QRect CircleArea(const QRect &cell)
{
    return QRect(cell.x(), cell.y(), cell.width() + 1, cell.height() + 1);
}

// A box of `size` just beyond `circle` on the `in` side.
QRect Beyond(const QRect &circle, Inward in, const QSize &size)
{
    QRect box(QPoint(), size);
    box.moveCenter(circle.center());
    const int g = TUBE_NUMBER_GAP;
    switch (in) {
    case Inward::Up: box.moveBottom(circle.top() - g - 1); break;
    case Inward::Down: box.moveTop(circle.bottom() + g + 1); break;
    case Inward::Left: box.moveRight(circle.left() - g - 1); break;
    case Inward::Right: box.moveLeft(circle.right() + g + 1); break;
    }
    return box;
}

// How far `box` stands from the circle drawn into `cell`, 0 where they meet.
// A pixel at x covers x .. x + 1, and the outline covers the cell's right and
// bottom edges.
double FromCircle(const QRect &box, const QRect &cell)
{
    const double r = (cell.width() + 1) / 2.0;
    const double cx = cell.x() + r, cy = cell.y() + (cell.height() + 1) / 2.0;
    const double dx = std::max({0.0, box.left() - cx, cx - (box.right() + 1)});
    const double dy = std::max({0.0, box.top() - cy, cy - (box.bottom() + 1)});
    return std::max(0.0, std::hypot(dx, dy) - r);
}

// The corners a number's box may move to from `box`: `along` either way
// along its side and up to `depth` further in.
QRect NumberCorners(const QRect &box, Inward in, int along, int depth)
{
    const QPoint c = box.topLeft();
    switch (in) {
    case Inward::Up: return QRect(QPoint(c.x() - along, c.y() - depth), QPoint(c.x() + along, c.y()));
    case Inward::Down: return QRect(QPoint(c.x() - along, c.y()), QPoint(c.x() + along, c.y() + depth));
    case Inward::Left: return QRect(QPoint(c.x() - depth, c.y() - along), QPoint(c.x(), c.y() + along));
    default: return QRect(QPoint(c.x(), c.y() - along), QPoint(c.x() + depth, c.y() + along));
    }
}

QPoint SenderCorner(int side, int k, int mirroring, int xi, int yi, int w, int h)
{
    switch (side) {
    case MULTIIR_BOTTOM: {
        const QPoint t[4] = {
            {50 + k * xi, h - xi - 20}, {w - 50 - k * xi, h - xi - 20}, {50 + k * xi, 20}, {w - 50 - k * xi, xi + 20}};
        return t[mirroring];
    }
    case MULTIIR_RIGHT: {
        const QPoint t[4] = {
            {w - yi - 20, h - 50 - k * yi}, {20, h - 50 - k * yi}, {w - yi - 20, 50 + k * yi}, {yi + 20, 50 + k * yi}};
        return t[mirroring];
    }
    case MULTIIR_TOP: {
        const QPoint t[4] = {
            {w - 50 - k * xi, 20}, {50 + k * xi, 20}, {w - 50 - k * xi, h - xi - 20}, {50 + k * xi, h - xi - 20}};
        return t[mirroring];
    }
    default: {
        const QPoint t[4] = {
            {20, 50 + k * yi}, {w - yi - 20, 50 + k * yi}, {20, h - 50 - k * yi}, {w - yi - 20, h - 50 - k * yi}};
        return t[mirroring];
    }
    }
}

// The PCB boundary marker at the edge of `cell` that faces the next sender
// index, on the window edge along which the side's cells lie.
QLine Marker(int side, const QRect &cell, int mirroring, int xi, int yi, int w, int h)
{
    const bool hRev = HorizontalReversed(mirroring), vRev = VerticalReversed(mirroring);
    if (side == MULTIIR_BOTTOM || side == MULTIIR_TOP) {
        // Bottom moves right and top left unless mirrored left to right.
        const bool right = (side == MULTIIR_BOTTOM) != hRev;
        const int x = right ? cell.x() + xi : cell.x();
        const bool onBottomEdge = (side == MULTIIR_BOTTOM) != vRev;
        return onBottomEdge ? QLine(x, h - 5, x, h - 50) : QLine(x, 5, x, 50);
    }
    // Right moves up and left down unless mirrored top to bottom.
    const bool up = (side == MULTIIR_RIGHT) != vRev;
    const int y = up ? cell.y() : cell.y() + yi;
    const bool onRightEdge = (side == MULTIIR_RIGHT) != hRev;
    return onRightEdge ? QLine(w - 5, y, w - 50, y) : QLine(5, y, 50, y);
}

} // namespace

int ValidMirroring(int mirroring)
{
    return mirroring >= 0 && mirroring <= 3 ? mirroring : 0;
}

SidePlace PlaceOnSide(int index, const int counts[3])
{
    SidePlace p;
    int start = 0;
    for (int side = 0; side < 3; ++side) {
        const int n = NonNegative(counts[side]);
        if (index < start + n) {
            p.side = side;
            p.k = index - start + 1;
            return p;
        }
        start += n;
    }
    p.side = MULTIIR_LEFT;
    p.k = index - start + 1;
    return p;
}

namespace {

// One try at writing the receivers' numbers at one size.
struct NumberTry {
    int pt = TUBE_NUMBER_PT;
    QRect label[RECV_GRID_CELLS];
    std::vector<int> unplaced; // found no free place
    std::vector<int> astray;   // found one only nearer another circle than their own
    bool betterThan(const NumberTry &o) const
    {
        return unplaced.size() != o.unplaced.size() ? unplaced.size() < o.unplaced.size()
                                                    : astray.size() < o.astray.size();
    }
};

NumberTry TryNumbers(const RecvGridLayout &l, const int side[], int mirroring, const NumberSize &numberSize,
                     const std::vector<int> &order, int pt)
{
    // Inside the frame lines drawn 5 pixels in from each edge.
    const QRect inside(QPoint(6, 6), QPoint(RECV_GRID_W - 6, RECV_GRID_H - 6));
    std::vector<QRect> taken;
    for (int i = 0; i < l.cells; ++i)
        taken.push_back(CircleArea(l.cell[i]));
    // No other circle is nearer the number than its own.
    auto ownCircleNearest = [&](int i, const QRect &box) {
        const double own = FromCircle(box, l.cell[i]);
        for (int j = 0; j < l.cells; ++j)
            if (j != i && FromCircle(box, l.cell[j]) <= own)
                return false;
        return true;
    };
    const int spacing = std::max(numberSize(QStringLiteral(" "), pt).width() - TUBE_NUMBER_GAP, 0);
    NumberTry t;
    t.pt = pt;
    for (const int i : order) {
        const Inward in = Towards(side[i], mirroring);
        const bool across = in == Inward::Up || in == Inward::Down;
        const QSize size = numberSize(QString::number(i), pt);
        QRect box = Beyond(taken[static_cast<size_t>(i)], in, size);
        // A circle at the very end of a side may lie past the frame line.
        box.moveLeft(std::max(inside.left(), std::min(box.left(), inside.right() - box.width() + 1)));
        box.moveTop(std::max(inside.top(), std::min(box.top(), inside.bottom() - box.height() + 1)));
        // Half the way to the next receiver along the side at most.
        const int along = across ? l.xUnit : l.yUnit;
        // One number further in, a space from the one nearer; at the least
        // size as deep as it takes.
        const int depth = pt > TUBE_NUMBER_MIN_PT ? (across ? size.height() : size.width()) + TUBE_NUMBER_GAP + spacing
                                                  : std::max(RECV_GRID_W, RECV_GRID_H);
        const QRect corners = NumberCorners(box, in, along, depth);
        QRect &label = t.label[i];
        label = NearestClearPlace(box, corners, inside, taken, TUBE_NUMBER_GAP,
                                  [&](const QRect &place) { return ownCircleNearest(i, place); });
        if (label.isEmpty()) {
            label = NearestClearPlace(box, corners, inside, taken, TUBE_NUMBER_GAP);
            (label.isEmpty() ? t.unplaced : t.astray).push_back(i);
        }
        // Numbers stand a space apart, so that two read as two.
        if (!label.isEmpty())
            taken.push_back(label.adjusted(-spacing, -spacing, spacing, spacing));
    }
    return t;
}

// Where two sides meet, a number has the least room: the first and last of
// each side go first, then the rest in turn, so that crowded neighbours
// along a side take turns nearer and further in. What finds no place, or
// none nearer its own circle, goes first in the next try; after three tries
// the numbers are tried a point smaller. The first try that places every
// number beside its own circle is taken, else the best one.
void PlaceNumbers(RecvGridLayout &l, const int side[], int mirroring, const NumberSize &numberSize)
{
    std::vector<int> first;
    for (int i = 0; i < l.cells; ++i)
        if (i == 0 || i == l.cells - 1 || side[i] != side[i - 1] || side[i] != side[i + 1])
            first.push_back(i);
    std::optional<NumberTry> best;
    for (int pt = TUBE_NUMBER_PT; pt >= TUBE_NUMBER_MIN_PT; --pt) {
        std::vector<int> order = first;
        for (int attempt = 0; attempt < 3; ++attempt) {
            for (int i = 0; i < l.cells; ++i)
                if (std::find(order.begin(), order.end(), i) == order.end())
                    order.push_back(i);
            NumberTry t = TryNumbers(l, side, mirroring, numberSize, order, pt);
            std::vector<int> ahead = t.unplaced;
            ahead.insert(ahead.end(), t.astray.begin(), t.astray.end());
            if (!best || t.betterThan(*best))
                best = std::move(t);
            if (ahead.empty())
                break;
            std::stable_partition(order.begin(), order.end(),
                                  [&](int i) { return std::find(ahead.begin(), ahead.end(), i) != ahead.end(); });
        }
        if (best->unplaced.empty() && best->astray.empty())
            break;
    }
    l.numberPt = best->pt;
    std::copy(std::begin(best->label), std::end(best->label), std::begin(l.label));
}

} // namespace

RecvGridLayout LayOutReceivers(const MULTIIRINFO &m, int mirroring, const NumberSize &numberSize)
{
    RecvGridLayout l;
    mirroring = ValidMirroring(mirroring);
    const int counts[3] = {NonNegative(m.sideRecvNum[MULTIIR_BOTTOM]), NonNegative(m.sideRecvNum[MULTIIR_RIGHT]),
                           NonNegative(m.sideRecvNum[MULTIIR_TOP])};
    l.xUnit = 380 / (2 * counts[0] + 2);
    l.yUnit = 280 / (2 * counts[1] + 2);
    l.cells = std::min(std::max(m.nTotalRecvNum, 0), RECV_GRID_CELLS);
    int side[RECV_GRID_CELLS] = {};
    for (int i = 0; i < l.cells; ++i) {
        const SidePlace p = PlaceOnSide(i, counts);
        const int size = p.side == MULTIIR_BOTTOM || p.side == MULTIIR_TOP ? l.xUnit : l.yUnit;
        l.cell[i] = QRect(ReceiverCorner(p.side, p.k, mirroring, l.xUnit, l.yUnit), QSize(size, size));
        side[i] = p.side;
    }
    if (numberSize)
        PlaceNumbers(l, side, mirroring, numberSize);
    return l;
}

SendGridLayout LayOutSenders(const MULTIIRINFO &m, int mirroring, int w, int h)
{
    SendGridLayout l;
    l.area = QRect(0, 0, w, h);
    mirroring = ValidMirroring(mirroring);
    for (int side = 0; side < 4; ++side)
        l.sideCount[side] = NonNegative(m.sideEnd[side] - m.sideStart[side] + 1);
    l.xUnit = static_cast<int>(std::trunc((w - 20) / static_cast<double>(l.sideCount[MULTIIR_BOTTOM] + 10)));
    l.yUnit = static_cast<int>(std::trunc((h - 20) / static_cast<double>(l.sideCount[MULTIIR_RIGHT] + 10)));
    l.cells = std::min(std::max(m.nTotalSendNum, 0), SEND_GRID_CELLS);
    for (int i = 0; i < l.cells; ++i) {
        const SidePlace p = PlaceOnSide(i, l.sideCount);
        const QPoint corner = SenderCorner(p.side, p.k, mirroring, l.xUnit, l.yUnit, w, h);
        const bool across = p.side == MULTIIR_BOTTOM || p.side == MULTIIR_TOP;
        l.cell[i] = across ? QRect(corner, QSize(l.xUnit, 2 * l.xUnit)) : QRect(corner, QSize(2 * l.yUnit, l.yUnit));
        l.cellSide[i] = p.side;
    }
    for (int side = 0; side < 4; ++side) {
        l.markers[side] = std::min(NonNegative(m.sidePcbNum[side]), MULTIIR_MAX_SIDE_PCB);
        for (int pcb = 0; pcb < l.markers[side]; ++pcb) {
            const int end = m.pcbEnd[side][pcb];
            if (end >= 0 && end < l.cells && l.cellSide[end] == side)
                l.marker[side][pcb] = Marker(side, l.cell[end], mirroring, l.xUnit, l.yUnit, w, h);
        }
    }
    return l;
}

QRect SenderHoverLabel(const SendGridLayout &l, int index, int mirroring, const QSize &number)
{
    if (index < 0 || index >= l.cells || number.isEmpty())
        return QRect();
    mirroring = ValidMirroring(mirroring);
    const int side = l.cellSide[index];
    const bool across = side == MULTIIR_BOTTOM || side == MULTIIR_TOP;
    const QRect circle = CircleArea(l.cell[index]);
    QRect box = Beyond(circle, Towards(side, mirroring), number);
    // Written from the cell's corner, not centred on it.
    if (across)
        box.moveLeft(circle.left());
    else
        box.moveTop(circle.top());
    // Near a corner the cells of the next side may be in the way, or the
    // edge of the desktop: each side's cells lie in a band, and the number
    // moves to the nearest place clear of all four.
    std::vector<QRect> bands(4);
    for (int i = 0; i < l.cells; ++i)
        bands[static_cast<size_t>(l.cellSide[i])] |= CircleArea(l.cell[i]);
    return NearestClearPlace(box, l.area, l.area, bands, TUBE_NUMBER_GAP);
}

int CellAt(const QRect *cells, int count, int x, int y)
{
    int hit = -1;
    for (int i = 0; i < count; ++i) {
        const QRect &c = cells[i];
        if (c.x() < x && x <= c.x() + c.width() && c.y() < y && y <= c.y() + c.height())
            hit = i;
    }
    return hit;
}

HalfBeams SplitHalves(const MULTIIRINFO &m)
{
    HalfBeams h;
    h.receivers = TestedReceiverCount(m);
    h.firstReceivers = h.receivers / 2;
    for (int r = 0; r < h.receivers; ++r)
        (r < h.firstReceivers ? h.first : h.second) += ReceiverBeamCount(m, r);
    return h;
}

int ReceiverAtNormalView(const MULTIIRINFO &m, int x, int y)
{
    const HalfBeams h = SplitHalves(m);
    const bool inFirst = y >= 1 && y <= 199, inSecond = y >= 241 && y <= 439;
    if (!inFirst && !inSecond)
        return -1;
    const int from = inFirst ? 0 : h.firstReceivers;
    const int to = inFirst ? h.firstReceivers : h.receivers;
    int c = 0;
    for (int j = from; j < to; ++j) {
        const int n = ReceiverBeamCount(m, j);
        if (c + 20 < x && x < c + 20 + n)
            return j;
        c += n;
    }
    return -1;
}
