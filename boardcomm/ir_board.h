// IR boards on serial ports and on the USB interrupt library: connecting one
// candidate port. Like every connect function of the device layer: 0 when
// the board was connected, else non-zero.
#pragma once

int IRUSB_Scan(int index);
int IRCOM_Scan(int port, const char *path, int connectType, int base, int flag);
