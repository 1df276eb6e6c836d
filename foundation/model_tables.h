// Board model tables of the configuration folder.
#pragma once

// ir_usb.dat: hotkey layouts of the IR boards on the USB interrupt transport.
int ReadIRUSBDat();
// multi_ir.dat: the geometry of every multi-point IR frame model.
int ReadMultiIRDat();
