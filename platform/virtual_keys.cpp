/*
 * Turns the driver's virtual-key codes into X keysyms: digits, letters and codes 112 to 123 by
 * offset from XK_0, XK_a and XK_F1, the rest through a fixed table, and 0 for any code the table
 * does not cover.
 */
#include "platform/virtual_keys.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

namespace tavimo::platform {

unsigned long VirtualKeyToKeysym(int vk)
{
    if (vk >= '0' && vk <= '9')
        return XK_0 + (vk - '0');
    // Letters as the unshifted keysym, so a combination with Ctrl stays Ctrl+letter.
    if (vk >= 'A' && vk <= 'Z')
        return XK_a + (vk - 'A');
    // Example: 115 gives XK_F1 + 3, which is XK_F4.
    if (vk >= 112 && vk <= 123) // F1..F12
        return XK_F1 + (vk - 112);
    switch (vk) {
    case 8: return XK_BackSpace;
    case 9: return XK_Tab;
    case 13: return XK_Return;
    case 16: return XK_Shift_L;
    case 17: return XK_Control_L;
    case 18: return XK_Alt_L;
    case 27: return XK_Escape;
    case 32: return XK_space;
    case 33: return XK_Prior;
    case 34: return XK_Next;
    case 35: return XK_End;
    case 36: return XK_Home;
    case 37: return XK_Left;
    case 38: return XK_Up;
    case 39: return XK_Right;
    case 40: return XK_Down;
    case 45: return XK_Insert;
    case 46: return XK_Delete;
    case 91: return XK_Super_L;
    case 92: return XK_Super_R;
    // Codes 160 to 165 name the left or right modifier, while 16 to 18 above always give the left
    // one.
    case 160: return XK_Shift_L;
    case 161: return XK_Shift_R;
    case 162: return XK_Control_L;
    case 163: return XK_Control_R;
    case 164: return XK_Alt_L;
    case 165: return XK_Alt_R;
    case 173: return XF86XK_AudioMute;
    case 174: return XF86XK_AudioLowerVolume;
    case 175: return XF86XK_AudioRaiseVolume;
    default: return 0;
    }
}

} // namespace tavimo::platform
