// The USB interrupt device of older IR boards, reached through a closed
// run-time library loaded from the program's folder. The library exports
// four C calls, resolved by name on its handle; the program is never linked
// against it.
#pragma once

#include <QLibrary>

#include "foundation/connect_info.h"

// The library's file name when the setting names none.
constexpr const char *IRUSB_DEFAULT_LIBRARY = "Relvik.dll";

// The board's receiver counts along x and y, from the last detect reply.
extern int g_nIRUSBReadXCount;
extern int g_nIRUSBReadYCount;

class USBDevice : public QLibrary {
public:
    USBDevice();
    ~USBDevice() override;

    // 1 open; 0 a call is missing or usb_open failed; -1 the library cannot
    // be loaded (or its configured name is not a plain file name). A file
    // that failed to load is not tried again (nor logged again) until it
    // appears or changes.
    int OpenUSB();
    // usb_close, a 500 ms pause, unload. 1.
    int CloseUSB();
    bool IsOpenUSB() const { return m_bOpen == 1; }

    int ReadUSB(unsigned char *buffer, int length);
    int WriteUSB(const unsigned char *buffer, int length);

    // 0 acknowledged, 1 failed.
    int CMD_Stop();
    int CMD_GetVer(CONNECTINFO *conn);
    int CMD_Detect();
    int CMD_Start();

private:
    using OpenFn = int (*)();
    using CloseFn = int (*)();
    using IoFn = int (*)(char *, int);

    int Resolve(); // the rest of OpenUSB once the library is loaded
    int Exchange(const char *fn, unsigned char code, bool (*accept)(const unsigned char *reply), unsigned char *reply);

    int m_bOpen = 0;
    OpenFn m_usbOpen = nullptr;
    IoFn m_usbRead = nullptr;
    IoFn m_usbWrite = nullptr;
    CloseFn m_usbClose = nullptr;
};
