// Stand-ins for calls of the start-up services into subsystems that are not
// built yet: the pointer layer and the device scan. Removed when the real
// functions land.
#pragma once

// Pointer layer.
void EndSocketThread();

// Device scan.
#include "boardcomm/device_scan.h"
#include "boardcomm/hid_enum.h"
