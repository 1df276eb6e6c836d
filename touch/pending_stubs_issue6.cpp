/*
 * Gives fixed answers: board variant 2, no dongle with port and node set to 0, and no RF support.
 */
#include "touch/pending_stubs_issue6.h"

int COM_GetEMIRBoardVariant() { return 2; }

PZNWireless g_cWireless;

int PZNWireless::GetDongleInfo(int *comNo, int *firstActiveNode)
{
    if (comNo)
        *comNo = 0;
    if (firstActiveNode)
        *firstActiveNode = 0;
    return 0;
}

int PZNWireless::CheckIfSupportRF(int) { return 0; }
