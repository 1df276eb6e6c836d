// Virtual-key codes are the internal key code of the driver (the key tables
// of the hotkeys and the OEM maps use them); the desktop injector turns them
// into X keysyms with this one table.
#pragma once

namespace tavimo::platform {

// The X keysym of a virtual-key code; 0 for a code without one.
unsigned long VirtualKeyToKeysym(int virtualKey);

} // namespace tavimo::platform
