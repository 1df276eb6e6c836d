// Stand-ins for calls of board communication that the touch core uses and
// that are not built yet. Each has the signature the real one will have; this
// pair goes away when they land.
#pragma once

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
