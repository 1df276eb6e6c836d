// Hotkey strips, board buttons, pen trays and the keys of the simulated-
// hotkey tool: where a raw point lies on the strips, the press of a key and
// its action at the lift, by the board's solution of UnifiedDevice.xml.
#pragma once

#include <cstdint>

#include "foundation/board_records.h"
#include "foundation/connect_info.h"

// Sides of a key (posFlag).
enum : int { KEY_SIDE_LEFT = 0, KEY_SIDE_RIGHT = 1, KEY_SIDE_LEVEL = 2, KEY_SIDE_NONE = 3 };

// The key a pen is pressing (performed at the lift) and the last key
// performed. A restart assigns a fresh object.
struct HotkeyPressState {
    int buttonNo = -1; // pending key, -1 none
    int side = KEY_SIDE_NONE;
    int pixX = 0;
    int pixY = 0;
    int lastKeyNo = -1; // last performed key and when (monotonic ms)
    std::int64_t lastKeyTime = 0;
};
extern HotkeyPressState hotkeyPress;
extern int &g_nPreButtonNo; // hotkeyPress.buttonNo
void ResetHotkeyState();

// Whether a point of a board with these records can be on a hotkey strip at
// all (strips on, of a kind the hit test knows, board calibrated): a cheap
// test before the records are copied for the hit test.
bool HotkeysMayHit(const HOTKEYINFO &hk, const CALIBRATEINFO &c);

// The side of the strip the raw point lies on (3 none); key, offsets inside
// the key and the key's absolute position are set when it is on one.
int HotkeyHitTest(int comNo, int x, int y, int *key, int *side, int *offX, int *offY, int *keyX, int *keyY);
int Pub_ProcessKeyPress(int comNo, int penID, int penType, int key, int side, int offX, int offY, int keyX, int keyY);
int DoKeyPress(int comNo, int key);
void Pub_ProcessButtonData(int comNo, int buttonNo);
void Pub_ProcessPentrayData(int comNo, int pen, int parm1);
// 0 when the key went to the application or is the driver's own; -1 for an
// unknown solution or button (and while the application does not run).
int Pub_SimulateKeyPress(int solutionID, int buttonID);
int KeyIdToVirtualKey(int keyId);
