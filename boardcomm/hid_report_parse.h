// Input reports of IR HID boards (touch points of one or two pens, heartbeats,
// rover mode, pen tray), the pen-tray flags and the remote-control command of
// multi-point IR boards.
#pragma once

#include "touch/cursor_data.h"

// Pen state of IR HID boards, program-wide (one IR HID board at a time):
// 0 none / 1 record A / 2 record B carries the main pen; 1 one pen / 2 two pens.
extern int mainPenNo;
extern int DoublePen;
// 0x30 while rover mode is on, else 0.
extern int g_com_nRoverFlag;

// Results of IRHID_PressXYPos.
enum : int {
    IRHID_BAD_ARGS = -1,
    IRHID_NOTHING = 0,
    IRHID_CONTACT = 1,
    IRHID_RELEASE = 3,
    IRHID_ROVER_OR_TRAY = 8,
    IRHID_HEARTBEAT = 10,
    IRHID_HEARTBEAT_REPLY = 11,
};

int IRHID_PressXYPos(int comNo, const unsigned char *report, int len, float *x, float *y, const void *flag,
                     unsigned char *rover);
int IRHID_SinglePenXYPos(int comNo, const unsigned char *report, float *x, float *y, unsigned char rover);
int IRHID_DualPenXYPos(int comNo, const unsigned char *report, float *x, float *y);

// Lowest set bit of byte 2 of report 03 0E: pen 4..1 with colour 13..10; 0, 0 for none.
void IRMULTHID_GetPentraySelection(const unsigned char *report, int *pen, int *colour);

// The remote-control report 03 0A of multi-point IR boards (64 bytes).
int ScreenRemoteControlProcess(const unsigned char *report);
// Index into the resolution list the next-resolution command reached.
int ScreenRemoteControlIndex();
// The control reports (03 ..) of multi-point IR boards that both reader
// formats serve alike: the pen-tray selection (03 0E) and the remote-control
// command (03 0A). Other control reports are left to the caller. fn names the
// caller in the log.
void HID_ServeControlReport(int comNo, const unsigned char *report, const char *fn);

// Where parsed points go: the pointer pipeline, unless a test puts a
// recorder in its place (null restores the pipeline).
struct HidReportSink {
    void (*cursor)(CURSORDATA data);
    void (*pentray)(int comNo, int pen, int code);
};
void HID_SetReportSink(const HidReportSink *sink);
// Hands one parsed point / pen-tray event to the current sink.
void HID_DeliverCursor(CURSORDATA data);
void HID_DeliverPentray(int comNo, int pen, int code);
