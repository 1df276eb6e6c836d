// Records of the IR frame design catalogue: common PCBs, placed PCBs, the
// design's receivers and sections, and one whole frame design.
//
// Lengths and coordinates are in the unit of the design files. The frame's
// corner is the origin; edge codes: 3 is y = maxy, 2 is x = maxx, 1 is y = 0,
// 0 is x = 0.
#pragma once

constexpr int PCB_NAME_LEN = 20;         // name slots, NUL-terminated (19 characters)
constexpr int PCB_MAX_RCV_PER_PCB = 10;  // rcvPos entries of one PCB
constexpr int PCB_MAX_SND_PER_PCB = 100; // sndPos entries of one PCB
constexpr int PCB_MAX_PLACED = 60;       // PCBs of one design
constexpr int PCB_MAX_RCV = 90;          // receiver and section records of one design
constexpr int PCB_MAX_SND = 1200;        // sender records of one design
constexpr int PCB_MAX_COMMON = 20;       // common PCBs in the catalogue
constexpr int PCB_MAX_DESIGNS = 200;     // designs in the catalogue

// One PCB: a common PCB of the catalogue, or a PCB placed in a design (which
// starts as a copy of its common PCB).
struct PCBINFO {
    double interval; // sender pitch
    int rcvnum;
    int sndnum;
    double rcvPitch; // receiver to neighbouring sender
    double len;
    int sub;  // senders per receiver group
    int side; // edge code of a placed PCB
    double rcvPos[PCB_MAX_RCV_PER_PCB];
    double sndPos[PCB_MAX_SND_PER_PCB];
    int dir;  // 0 chain laid one way round the frame, 1 the other
    int type; // 0 regular or short, 1 tail of a tb edge, 2 tail of an rl edge
    double x1, y1, x2, y2;
    int firstSnd, lastSnd;
    int firstRcv;
};

// One receiver of a design. (The IR engine keeps receivers in a record of its
// own, RCVINFO, with its baseline tables; this is the design's view.)
struct PCBRCVINFO {
    int minSnd;
    int maxSnd;
    int rangeA[2]; // first and last sender of the first sub-range, -1 unset
    int rangeB[2];
    double x, y;
    int pos; // 1 low-coordinate end of its edge, 2 high-coordinate end, else 0
    int sndCount;
    int side;
    int L;          // neighbouring sender at the lower coordinate, -1 none
    int R;          // neighbouring sender at the higher coordinate, -1 none
    int LRcv, RRcv; // ends of the window of facing receivers
    int oppRcv;
    int nearSnd;
    int AD;
};

// The gap between two neighbouring receivers of an edge.
struct SECINFO {
    int mirror;
    int side;
    int sndFirst, sndLast;
    int rcvEnd1, rcvEnd2;
    int oppRcv;
    int interFlag; // 1 first section of the edge, 2 last, else 0
};

struct PCBDESIGNINFO {
    // As read from pcbdesign.dat.
    double maxx;
    double maxy;
    double offsetx;
    double offsety;
    char commonpcb[PCB_NAME_LEN];
    int pcbflag; // 0 four edges, 1 only the two tb edges
    int pcbcombine;
    int startpos;
    int scandir; // 0 or 1: which way round the frame the chain is laid
    double failedlen;
    int algmethod;
    int leftjump;
    int rightjump;
    // Computed.
    int tbShortLast;
    int rlShortLast;
    // Scan order, as read.
    int sndScanSide[4];
    int sndScandir[4];
    int rcvScanSide[4];
    int rcvScandir[4];
    int hardwaretype;
    double pcblenlimit;
    int specialsndrate;
    int configdatatype;
    // Computed.
    int rcvNum;
    int sndNum;
    int tbrcvnum;
    int rlrcvnum;
    int tbsndnum;
    int rlsndnum;
    int tbpcbnum;
    int rlpcbnum;
    int tbsecnum;
    int rlsecnum;
    PCBRCVINFO rcvInfo[PCB_MAX_RCV];
    double sndX[PCB_MAX_SND];
    double sndY[PCB_MAX_SND];
    double maxAngle;
    int maxAngleSndSeq;
    int maxAngleRcvSeq;
    double maxLen;
    double tbTailGap;
    double rlTailGap;
    int pcbNum;
    PCBINFO pcbInfo[PCB_MAX_PLACED];
    int secNum;
    SECINFO secInfo[PCB_MAX_RCV];
    char finishdt[PCB_NAME_LEN]; // as read
    int pcbMap[PCB_MAX_PLACED];
    int rcvMap[PCB_MAX_RCV];
    int sndMap[PCB_MAX_SND];
    int secMap[PCB_MAX_RCV];
    // As read.
    int pcbmode;
    int minsignal;
    int maxsignal;
};
