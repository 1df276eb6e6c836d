// Where the multi-point IR frame test draws things: the receiver grid and
// the sender grid around the frame for every side and mirroring, and the
// geometry of the signal image. Free of widgets.
#pragma once

#include <QLine>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>

#include "foundation/multi_ir_info.h"

// Side of receiver or sender index i when the sides hold these counts in
// the order bottom, right, top, left (whatever is left after the first
// three is the left side); k is its place on the side, from 1.
struct SidePlace {
    int side = MULTIIR_BOTTOM;
    int k = 1;
};
SidePlace PlaceOnSide(int index, const int counts[3]);

// Mirroring outside 0..3 is taken as 0.
int ValidMirroring(int mirroring);

// The box a tube's number takes written at a point size: its advance by its
// font's ascent and descent.
using NumberSize = std::function<QSize(const QString &number, int pointSize)>;

// The size the grids write tube numbers in, and the least a crowded receiver
// grid shrinks them to.
constexpr int TUBE_NUMBER_PT = 15;
constexpr int TUBE_NUMBER_MIN_PT = 8;
// Pixels between a number and anything else drawn.
constexpr int TUBE_NUMBER_GAP = 2;

// The receiver grid, a 400 x 300 picture of cells of up to 50 receivers.
constexpr int RECV_GRID_W = 400;
constexpr int RECV_GRID_H = 300;
constexpr int RECV_GRID_CELLS = 50;
struct RecvGridLayout {
    int xUnit = 0; // cell size of bottom and top receivers
    int yUnit = 0; // of right and left receivers
    int cells = 0; // receivers laid out (at most RECV_GRID_CELLS)
    QRect cell[RECV_GRID_CELLS];
    // Where each receiver's number is written (its box), at numberPt; empty
    // for a number that finds no free place even at the least size.
    QRect label[RECV_GRID_CELLS];
    int numberPt = TUBE_NUMBER_PT;
};
// Each number goes beside its circle on the side facing the middle of the
// grid, centred on it, TUBE_NUMBER_GAP clear of it, inside the frame lines.
// Where a circle or another number (which it keeps a space from) is in the
// way, it moves to the nearest free place from which no other circle is
// nearer than its own: at most half the way to the next receiver along its
// side, and at most one number further in, so that crowded neighbours take
// turns. Where that leaves some number without a place, all are written a
// point smaller, down to TUBE_NUMBER_MIN_PT, where they may go as deep as
// the grid. Measured with `numberSize`; without it no number is laid out.
RecvGridLayout LayOutReceivers(const MULTIIRINFO &m, int mirroring, const NumberSize &numberSize);

// The sender grid over a desktop of w x h: cells of up to 1000 senders and
// the PCB boundary markers of each side.
constexpr int SEND_GRID_CELLS = 1000;
struct SendGridLayout {
    QRect area; // the desktop the grid covers
    int xUnit = 0;
    int yUnit = 0;
    int sideCount[4] = {}; // senders per side
    int cells = 0;
    QRect cell[SEND_GRID_CELLS];
    int cellSide[SEND_GRID_CELLS] = {};
    QLine marker[4][MULTIIR_MAX_SIDE_PCB]; // zero lines where no cell matches
    int markers[4] = {};                   // PCBs per side, bounded by 10
};
SendGridLayout LayOutSenders(const MULTIIRINFO &m, int mirroring, int w, int h);
// The box the hovered sender's number (of size `number`) is written in: at
// the corner of its cell, TUBE_NUMBER_GAP beyond it on the side facing the
// middle of the desktop, or the nearest place from there that stays on the
// desktop and clear of every side's cells. Empty for an index without a
// cell.
QRect SenderHoverLabel(const SendGridLayout &l, int index, int mirroring, const QSize &number);

// A cell holds (x, y) when x1 < x <= x2 and y1 < y <= y2, with (x2, y2) the
// corner opposite the top-left one; among overlapping cells the highest
// index wins. -1 when none does.
int CellAt(const QRect *cells, int count, int x, int y);

// Beams of the first and second half of the tested receivers: the normal
// view draws one pixel column per beam, so its images must be as wide as the
// longer half (the loader's nHalfRcvSndNum counts the first half only, and
// of all the record's receivers, not just the tested ones).
struct HalfBeams {
    int firstReceivers = 0; // receivers 0 .. firstReceivers - 1 form the first half
    int receivers = 0;      // tested receivers
    int first = 0;
    int second = 0;
    int width() const { return first > second ? first : second; }
};
HalfBeams SplitHalves(const MULTIIRINFO &m);

// Receiver hit by a double click at (x, y) in the normal view, -1 for none.
int ReceiverAtNormalView(const MULTIIRINFO &m, int x, int y);
