#include "tools/frame_layout.h"

#include <algorithm>
#include <cmath>

#include "tools/beam_evaluation.h"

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

QPoint ReceiverLabelCorner(int side, QPoint cell, int mirroring, int xu, int yu)
{
    switch (side) {
    case MULTIIR_BOTTOM:
        return VerticalReversed(mirroring) ? QPoint(cell.x(), cell.y() + xu) : QPoint(cell.x(), cell.y() - 20);
    case MULTIIR_TOP:
        return VerticalReversed(mirroring) ? QPoint(cell.x(), cell.y() - 20) : QPoint(cell.x(), cell.y() + xu);
    case MULTIIR_RIGHT:
        return HorizontalReversed(mirroring) ? QPoint(cell.x() + yu, cell.y()) : QPoint(cell.x() - 20, cell.y());
    default: return HorizontalReversed(mirroring) ? QPoint(cell.x() - 20, cell.y()) : QPoint(cell.x() + yu, cell.y());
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

RecvGridLayout LayOutReceivers(const MULTIIRINFO &m, int mirroring)
{
    RecvGridLayout l;
    mirroring = ValidMirroring(mirroring);
    const int counts[3] = {NonNegative(m.sideRecvNum[MULTIIR_BOTTOM]), NonNegative(m.sideRecvNum[MULTIIR_RIGHT]),
                           NonNegative(m.sideRecvNum[MULTIIR_TOP])};
    l.xUnit = 380 / (2 * counts[0] + 2);
    l.yUnit = 280 / (2 * counts[1] + 2);
    l.cells = std::min(std::max(m.nTotalRecvNum, 0), RECV_GRID_CELLS);
    for (int i = 0; i < l.cells; ++i) {
        const SidePlace p = PlaceOnSide(i, counts);
        const int size = p.side == MULTIIR_BOTTOM || p.side == MULTIIR_TOP ? l.xUnit : l.yUnit;
        const QPoint corner = ReceiverCorner(p.side, p.k, mirroring, l.xUnit, l.yUnit);
        l.cell[i] = QRect(corner, QSize(size, size));
        l.label[i] = QRect(ReceiverLabelCorner(p.side, corner, mirroring, l.xUnit, l.yUnit), QSize(400, 200));
    }
    return l;
}

SendGridLayout LayOutSenders(const MULTIIRINFO &m, int mirroring, int w, int h)
{
    SendGridLayout l;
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

QRect SenderHoverLabel(const SendGridLayout &l, int index, int mirroring)
{
    if (index < 0 || index >= l.cells)
        return QRect();
    mirroring = ValidMirroring(mirroring);
    const QRect &c = l.cell[index];
    QPoint p;
    switch (l.cellSide[index]) {
    case MULTIIR_BOTTOM:
        p = VerticalReversed(mirroring) ? c.topLeft() + QPoint(0, 20) : c.topLeft() - QPoint(0, 20);
        break;
    case MULTIIR_TOP:
        p = VerticalReversed(mirroring) ? c.topLeft() - QPoint(0, 20) : c.topLeft() + QPoint(0, 20);
        break;
    case MULTIIR_RIGHT:
        p = HorizontalReversed(mirroring) ? c.topLeft() + QPoint(20, 0) : c.topLeft() - QPoint(40, 0);
        break;
    default: p = HorizontalReversed(mirroring) ? c.topLeft() - QPoint(40, 0) : c.topLeft() + QPoint(20, 0); break;
    }
    return QRect(p, QSize(40, 20));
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
