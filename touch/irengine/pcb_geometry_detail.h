// Internals of the design computation, shared by its source files.
#pragma once

#include "touch/irengine/pcb_types.h"

namespace pcbgeo {

struct EdgeDef {
    int code;     // edge code
    bool tb;      // along x (a tb edge) or along y
    int startSel; // which start point, see EdgeStart
    int sg;       // +1 toward increasing coordinate
};

// Blocks in chain order for each way round the frame (index 1: the chain
// laid the other way).
extern const EdgeDef kEdges[2][4];

void EdgeStart(const PCBDESIGNINFO &d, int sel, double *x, double *y);
double FixedCoord(const PCBDESIGNINFO &d, int code);

// Working values of one computation.
struct Params {
    int cp1;           // 1 when laid the other way round the frame
    double p, f, h, g; // pitch, receiver pitch, half of it, 2f - p
    double fl;         // failedlen
    double Lc, Ls;     // common and short PCB lengths
    int s;             // senders per receiver group
    int mode;          // g_nPcbMode
    int adm;           // AD modulus
    int Ss, Sr;        // senders and receivers of the short PCB
};

// trunc() into an int, refusing what an int cannot hold.
bool TruncToInt(double v, int *out);

// The steps of the computation. Each returns nullptr when done, else the
// reason the design is refused.
const char *LayChain(PCBDESIGNINFO &d, const PCBINFO &C, const Params &k);
const char *PlaceTubes(PCBDESIGNINFO &d, const Params &k);
const char *PairReceivers(PCBDESIGNINFO &d, const Params &k);
// Every sender and receiver inside the frame, and the senders of each edge
// strictly in the order the chain runs along it.
bool PositionsSound(const PCBDESIGNINFO &d, int cp1);

} // namespace pcbgeo
