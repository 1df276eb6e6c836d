// The composite EM+IR board's variant, as the pool's board description and
// the key handling ask for it: the half of the two-interface board that
// still works, kept by its reader threads.
#include "boardcomm/emir_hid_threads.h"
#include "boardcomm/serial_scan.h"

int COM_GetEMIRBoardVariant()
{
    return g_com_nNewEMIRHalf.load();
}
