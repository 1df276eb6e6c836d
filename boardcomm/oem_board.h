// The OEM HID board protocol.
#pragma once

// Connects the OEM board at that index of the HID device list: 0 connected.
int OEM_Scan(int index);
