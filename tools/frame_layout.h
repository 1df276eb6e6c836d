// Where the multi-point IR frame test draws things: the receiver grid and
// the sender grid around the frame for every side and mirroring, and the
// geometry of the signal image. Free of widgets.
#pragma once

#include <QLine>
#include <QRect>
#include <QSize>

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

// The receiver grid, a 400 x 300 picture of cells of up to 50 receivers.
constexpr int RECV_GRID_W = 400;
constexpr int RECV_GRID_H = 300;
constexpr int RECV_GRID_CELLS = 50;
struct RecvGridLayout {
    int xUnit = 0; // cell size of bottom and top receivers
    int yUnit = 0; // of right and left receivers
    int cells = 0; // receivers laid out (at most RECV_GRID_CELLS)
    QRect cell[RECV_GRID_CELLS];
    QRect label[RECV_GRID_CELLS];
};
RecvGridLayout LayOutReceivers(const MULTIIRINFO &m, int mirroring);

// The sender grid over a desktop of w x h: cells of up to 1000 senders and
// the PCB boundary markers of each side.
constexpr int SEND_GRID_CELLS = 1000;
struct SendGridLayout {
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
// The 40 x 20 box the hovered sender's number is written in.
QRect SenderHoverLabel(const SendGridLayout &l, int index, int mirroring);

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
