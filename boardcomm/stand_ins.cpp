// Plain stand-ins for board-communication functions that are not built yet.
// Each says once in the log that it is not supported yet and answers as a
// board that is absent or empty would, so the callers take their failure
// paths. The real definition clashes with its stand-in at link time: delete
// the stand-in when it lands.
#include <atomic>

#include "boardcomm/em_board.h"
#include "boardcomm/hid_flash_info.h"
#include "boardcomm/hid_report_parse.h"
#include "boardcomm/ir_board.h"
#include "boardcomm/lan_board.h"
#include "boardcomm/serial_scan.h"
#include "boardcomm/wireless_dongle.h"
#include "foundation/debug_log.h"

// Stands in for the EM board tables of serial EM boards: the subtype stays as
// the handshake left it, the frequency windows as the caller cleared them.
void EMCOM_SubTypeFromCode(CONNECTINFO *, int)
{
    NOT_SUPPORTED_YET(LOG_COM);
}

int EM_GetDefaultFreqInfo(CONNECTINFO *conn, FREQINFO *freq)
{
    NOT_SUPPORTED_YET(LOG_COM);
    return conn && freq ? 1 : 0;
}

int EM_GetDefaultHotkeyInfo(CONNECTINFO *, HOTKEYINFO *)
{
    NOT_SUPPORTED_YET(LOG_COM);
    return 0;
}

// Stands in for the EM report decoder: a packet is taken as data that
// reports nothing, so an EM board stays connected while it sends.
int EMCOM_PressXYPos(int, const unsigned char *, int, FREQINFO *, int)
{
    NOT_SUPPORTED_YET(LOG_COM);
    return 0;
}

// Stands in for the scan of the LAN: each pass finds nothing.
int LANDEV_Scan()
{
    NOT_SUPPORTED_YET(LOG_COM);
    return 0;
}

// Stands in for the connection of EM boards on serial ports (the framed
// family, the QX family and the early family): nothing connects.
int EMCOM_Scan(int, const char *, int, int)
{
    NOT_SUPPORTED_YET(LOG_COM);
    return 1;
}

int QXEMCOM_Scan(int, const char *, int, int)
{
    NOT_SUPPORTED_YET(LOG_COM);
    return 1;
}

int EMCOM_UvraScan(int, const char *, int)
{
    NOT_SUPPORTED_YET(LOG_COM);
    return 1;
}

// Stands in for the serial composite board's variant query: a composite board
// of neither named variant.
int COM_GetEMIRBoardVariant()
{
    NOT_SUPPORTED_YET(LOG_COM);
    return 2;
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
