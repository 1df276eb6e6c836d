// Stand-ins for what the shell uses of other layers and that is not built
// yet. Each goes away when the real definition lands (the two then clash at
// link time).
#include "app/stand_ins.h"

// Stands in for board communication's NFC module kind, which its EM board
// handshake sets and its NFC thread clears. No module until then.
int g_com_nNFCDevType = 0;
