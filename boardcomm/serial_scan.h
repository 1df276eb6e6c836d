// The device scan's passes over serial ports and the USB interrupt device,
// in the order of the scan pass.
#pragma once

int SpecialCOMDEV_Scan();
int COMDEV_Scan();
int TTYSDEV_Scan();
int USBDEV_Scan();

// Composite boards on a serial port: the variant the board reports
// (0, 1, or anything else).
int COM_GetEMIRBoardVariant();
