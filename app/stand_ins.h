// Declarations of what the shell uses of other layers and that is not built
// yet; the definitions are in stand_ins.cpp.
#pragma once

// Board communication: the NFC module found by a board handshake (0 none,
// 1 or 2); the tray offers the projector entry for kind 2.
extern int g_com_nNFCDevType;
