// The wireless dongle that carries boards over RF.
#pragma once

class PZNWireless {
public:
    // 1 when a dongle is present and has an active node, else 0.
    int GetDongleInfo(int *comNo, int *firstActiveNode);
    // Probes the RF module on that port again.
    int CheckIfSupportRF(int comNo);
    // 1 when a dongle is known, with its COM number and the node id of its
    // first bound node (-1 without bound nodes); else 0.
    int IfDongleExist(int *comNo, int *nodeId);
    // Forgets a known dongle and has the menu refreshed.
    void ClearDongle();
};
extern PZNWireless g_cWireless;
