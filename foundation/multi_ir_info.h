// The geometry of one multi-point IR frame model (multi_ir.dat) and the model
// of the frame under test.
#pragma once

#include <QStringList>

constexpr int MULTIIR_MAX_RECV = 90;
constexpr int MULTIIR_MAX_SIDE_PCB = 10;
// Senders of one frame model, numbered 0 .. MULTIIR_MAX_SEND - 1 around the
// frame: as many as the frame test's sender grid shows.
constexpr int MULTIIR_MAX_SEND = 1000;

enum MultiIRSide { MULTIIR_BOTTOM = 0, MULTIIR_RIGHT = 1, MULTIIR_TOP = 2, MULTIIR_LEFT = 3 };

struct MULTIIRINFO {
    char acSubType[20];
    QStringList supportlist;
    int nTotalRecvNum;
    int nTotalSendNum;
    int nHalfRcvSndNum;
    int nMirroring;
    int nSendNum[MULTIIR_MAX_RECV];
    int startid[MULTIIR_MAX_RECV];
    int endid[MULTIIR_MAX_RECV];
    int sideStart[4]; // bottom, right, top, left
    int sideEnd[4];
    int sidePcbNum[4];
    int sideRecvNum[4];
    int pcbStart[4][MULTIIR_MAX_SIDE_PCB];
    int pcbEnd[4][MULTIIR_MAX_SIDE_PCB];
};

// The model of the frame under test.
extern MULTIIRINFO g_stMultiIRInfo;
// Mirroring of the frame under test: 0 none, 1 left to right, 2 top to
// bottom, 3 both.
extern int g_nMultiIRMirroring;

// The models of multi_ir.dat in file order and their number.
constexpr int MULTIIR_MODEL_NUM = 50;
extern MULTIIRINFO g_astMultiIRModel[MULTIIR_MODEL_NUM];
extern int g_nMultiIRModelNum;

// Beams of the first half of the model's receivers (receivers 0 ..
// nTotalRecvNum / 2 - 1), counting only the record's receivers.
int MultiIRHalfBeams(const MULTIIRINFO &m);
