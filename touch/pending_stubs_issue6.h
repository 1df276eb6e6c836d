// Stand-ins for calls of board communication and the foundation that the
// touch core uses and that are not built yet. Each has the signature the real
// one will have; this pair goes away when they land.
#pragma once

#include <cstdint>

// Board communication: composite-board variant reported by the board
// (0, 1, or anything else).
int COM_GetEMIRBoardVariant();

// Board communication: the wireless dongle.
class PZNWireless {
public:
    // 1 when a dongle is present and has an active node, else 0.
    int GetDongleInfo(int *comNo, int *firstActiveNode);
    // Probes the RF module on that port again.
    int CheckIfSupportRF(int comNo);
};
extern PZNWireless g_cWireless;

// Foundation: operating-system capabilities.
extern int g_nMTSupport;
extern int g_nIsWin8;
void GetOSVersion();
const char *GetOSVersionText();
// Foundation: 2 when two monitors share one display adapter.
int GetDisplayMonitorMode();

// Foundation: Gauss-Jordan inversion in place of an n x n matrix stored row
// by row; 0, or -1 when the matrix is singular (then it is left unchanged).
int MatrixInverse(double *rows, int n);
// out (rows x cols) = A (rows x inner) x B (inner x cols), row by row.
void MatrixMultiply(const double *A, const double *B, double *out, int rows, int cols, int inner);
