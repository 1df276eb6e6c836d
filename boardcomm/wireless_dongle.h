// The wireless dongle that carries boards over RF.
#pragma once

class PZNWireless {
public:
    // 1 when a dongle is present and has an active node, else 0.
    int GetDongleInfo(int *comNo, int *firstActiveNode);
    // Probes the RF module on that port again.
    int CheckIfSupportRF(int comNo);
};
extern PZNWireless g_cWireless;
