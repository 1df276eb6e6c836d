// Hotkey strips, board buttons, pen trays and the keys of the simulated-
// hotkey tool: where a raw point lies on the strips, the press of a key and
// its action at the lift, by the board's solution of UnifiedDevice.xml.
#pragma once

#include <cstdint>

// Sides of a key (posFlag).
enum : int { KEY_SIDE_LEFT = 0, KEY_SIDE_RIGHT = 1, KEY_SIDE_LEVEL = 2, KEY_SIDE_NONE = 3 };

// Press state.
extern int g_nPreButtonNo;          // pending key, -1 none
extern int g_nPreButtonSide;
extern int g_nPreButtonPixX;
extern int g_nPreButtonPixY;
extern int g_nLastKeyNo;            // last performed key and when (monotonic ms)
extern std::int64_t g_nLastKeyTime;
void ResetHotkeyState();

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
