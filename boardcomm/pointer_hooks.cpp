#include "boardcomm/pointer_hooks.h"

#include "boardcomm/device_requests.h"
#include "boardcomm/serial_scan.h"
#include "boardcomm/wireless_dongle.h"
#include "touch/board_hooks.h"
#include "touch/pub_com_class.h"

namespace {

void SwitchIRPenStatus(int status)
{
    if (status == 0)
        IRHIDSwitchPenStatus0_Start();
    else
        IRHIDSwitchPenStatus1_Start();
}

// A board behind the wireless dongle went: the dongle itself may be gone
// too. When it no longer answers it is forgotten and the menu drops it.
void CheckDongleAfterBoard(int comNo)
{
    int port = 0, node = 0;
    // The dongle answers with its COM number; its boards are connection COM + 1.
    if (g_cWireless.GetDongleInfo(&port, &node) == 1 && port + 1 == comNo) {
        g_cWireless.CheckIfSupportRF(port);
        if (g_cWireless.GetDongleInfo(&port, &node) == 0)
            g_cPubComClass.EmitRefreshMenu();
    }
}

} // namespace

void BoardComm_InstallPointerHooks()
{
    BoardHooks hooks;
    hooks.emirBoardVariant = COM_GetEMIRBoardVariant;
    hooks.switchIRPenStatus = SwitchIRPenStatus;
    hooks.boardLeft = CheckDongleAfterBoard;
    Pub_InstallBoardHooks(hooks);
}
