// Board communication's side of the pointer pipeline's hooks
// (touch/board_hooks.h).
#pragma once

// Installs the hooks: the composite board's working half, the IR HID pen
// state request and the wireless dongle's check when its board leaves. Start-up
// calls it before the first scan.
void BoardComm_InstallPointerHooks();
