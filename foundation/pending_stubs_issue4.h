// Stand-ins for calls of the start-up services into subsystems that are not
// built yet: the pointer layer and the device scan. Removed when the real
// functions land.
#pragma once

// Pointer layer.
extern int g_nSubScreenX;
extern int g_nSubScreenY;
extern int g_nSubStartX;
extern int g_nSubStartY;
void PubInit();
void Pub_FreshScreenInfo();
void EndSocketThread();

// Device scan (the HID device list is real now).
#include "boardcomm/hid_enum.h"
int DeviceScan_Stop();
void Threads_Stop();
