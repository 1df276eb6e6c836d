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
#include "boardcomm/serial_scan.h"
#include "foundation/debug_log.h"

// Stands in for the connection of EM boards on serial ports of the QX
// family and the early family: nothing connects.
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
