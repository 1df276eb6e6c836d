// Plain stand-ins for board-communication functions that are not built yet.
// Each says once in the log that it is not supported yet and answers as a
// board that is absent or empty would, so the callers take their failure
// paths. The real definition clashes with its stand-in at link time: delete
// the stand-in when it lands.
#include <atomic>

#include "boardcomm/em_board.h"
#include "boardcomm/fu_bootloader.h"
#include "boardcomm/fw_bootloader.h"
#include "boardcomm/hid_flash_info.h"
#include "boardcomm/hid_report_parse.h"
#include "boardcomm/ir_board.h"
#include "boardcomm/lan_board.h"
#include "boardcomm/serial_scan.h"
#include "boardcomm/wireless_dongle.h"
#include "foundation/debug_log.h"

// Stands in for the scan of the LAN: each pass finds nothing.
int LANDEV_Scan()
{
    NOT_SUPPORTED_YET(LOG_COM);
    return 0;
}

// Stands in for the NFC module's channel: it ends at once; the module stays
// known, so its port is not taken for a board.
int NFCCOM_ProcThread()
{
    NOT_SUPPORTED_YET(LOG_COM);
    return 0;
}

// Stands in for the wireless dongle: none is present.
PZNWireless g_cWireless;

int PZNWireless::GetDongleInfo(int *comNo, int *firstActiveNode)
{
    NOT_SUPPORTED_YET(LOG_COM);
    if (comNo)
        *comNo = 0;
    if (firstActiveNode)
        *firstActiveNode = 0;
    return 0;
}

int PZNWireless::CheckIfSupportRF(int)
{
    NOT_SUPPORTED_YET(LOG_COM);
    return 0;
}

int PZNWireless::IfDongleExist(int *comNo, int *nodeId)
{
    NOT_SUPPORTED_YET(LOG_COM);
    if (comNo)
        *comNo = 0;
    if (nodeId)
        *nodeId = -1;
    return 0;
}

void PZNWireless::ClearDongle()
{
    NOT_SUPPORTED_YET(LOG_COM);
}
