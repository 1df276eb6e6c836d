// Stand-ins for calls of the start-up services into subsystems that are not
// built yet: the pointer layer and the device scan. Removed when the real
// functions land.
#pragma once

// Pointer layer.
void EndSocketThread();

// Device scan (the HID device list is real now).
#include "boardcomm/hid_enum.h"
int DeviceScan_Stop();
void Threads_Stop();
