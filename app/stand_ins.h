// Declarations of what the shell uses of other layers and that is not built
// yet; the definitions are in stand_ins.cpp.
#pragma once

// Board communication's NFC module kind (g_com_nNFCDevType) is built now.
#include "boardcomm/em_board.h"
