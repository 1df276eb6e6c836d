// Which HID boards are present: the accepted device paths, the device list
// slots that are ready for a connection, the other vendor's board watch and
// the per-index connection pass.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <atomic>

// Paths found by the last HID_FindAllDevice call, de-duplicated and sorted.
extern QStringList g_com_strlistHidDevName;
// Sightings per path (1 after the first); never cleared while the program runs.
extern QMap<QString, int> g_com_mapHidDevUsedTimes;
// 1 while the other vendor's HID board is present (the scan writes it, the
// tray menu reads it).
extern std::atomic<int> g_nOtherBrdType;

void HID_ResetDevList();
QStringList HID_FindAllDevice();
int HID_ScanDevToList();
// 0 when a present HID path contains pattern, else 1.
int HID_FindDeviceByVPID(const char *pattern);
void HIDOTHERDEV_Scan();
int OEMDEV_Scan();

// The connection pass over the device list shared by the HID and OEM scans:
// refreshes the list, applies the other-board, dual-mode and allowed-count
// rules and calls connect(index) for every index not connected yet. 0, or -1
// when the scan is being stopped or the pool is full.
int HID_ScanByIndex(const char *logName, int (*connect)(int index));
