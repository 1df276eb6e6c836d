// The screen area every board drives, and the desktop's screens.
#pragma once

#include <atomic>

// Written only by Pub_FreshScreenInfo, on the user-interface thread; reader
// threads read them for every point.
extern std::atomic<int> g_nMainScreenX;
extern std::atomic<int> g_nMainScreenY;
extern std::atomic<int> g_nSubScreenX; // the second screen; all 0 when there is none
extern std::atomic<int> g_nSubScreenY;
extern std::atomic<int> g_nSubStartX;
extern std::atomic<int> g_nSubStartY;
extern std::atomic<int> g_nOneAdapterDual; // two monitors on one display adapter
extern std::atomic<double> g_fScreenAspect;

// Origin of the primary screen in desktop pixels. On X11 it is (0, 0) only
// while no monitor lies left of or above it.
int MainScreenStartX();
int MainScreenStartY();
// An area starting here is the primary screen's.
bool IsMainScreenOrigin(int startX, int startY);

void Pub_SetScreenParm(int comNo, int width, int height, int startX, int startY);
void Pub_FreshScreenInfo();

// g_nNeedCheckRightKey of a board driving an area that starts at (sx, sy):
// 0 only on the primary screen with the system's touch injection.
int NeedCheckRightKeyFor(int startX, int startY);
// The BoardScreen / BoardPosition entry that names this serial number: its
// serial number has more than 5 characters and is a prefix of sn. -1 none.
int FindBoardEntry(const struct BOARDPOSINFO *table, int count, const char *sn, int snLen);
