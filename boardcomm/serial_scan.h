// The device scan's passes over serial ports and the USB interrupt device,
// in the order of the scan pass.
#pragma once

// The path of the port the wireless dongle answered on (the dongle package
// test reads it).
extern char g_com_szDongleComName[256];

// Fills g_com_anValidWBCom with the COM numbers of the serial ports on
// the USB-to-serial bridges the boards use, at most 8, by COM number. The
// number found (0 on failure).
int COM_GetValidWBCom();
// Whether a serial port's friendly name names one of those bridges; its COM
// number in *port when it does.
bool COM_IsBoardBridgeName(const char *friendlyName, int *port);

// The owner of the device monitor says whether it follows the kernel's tty
// events (true once it watches them, false when it stops); while it does,
// the serial ports are enumerated again only after COM_PortsChanged.
void COM_FollowPortChanges(bool following);
void COM_PortsChanged();
int SpecialCOMDEV_Scan();
int COMDEV_Scan();
int TTYSDEV_Scan();
int USBDEV_Scan();

// The composite EM+IR board's variant: which of its halves still works
// (0 the IR half only, 1 the EM half only, anything else both or none).
int COM_GetEMIRBoardVariant();
