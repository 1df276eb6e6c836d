// The screen area every board drives, and the desktop's screens.
#pragma once

// Written only by Pub_FreshScreenInfo.
extern int g_nMainScreenX;
extern int g_nMainScreenY;
extern int g_nSubScreenX;     // the second screen; all 0 when there is none
extern int g_nSubScreenY;
extern int g_nSubStartX;
extern int g_nSubStartY;
extern int g_nOneAdapterDual; // two monitors on one display adapter
extern double g_fScreenAspect;

void Pub_SetScreenParm(int comNo, int width, int height, int startX, int startY);
void Pub_FreshScreenInfo();

// g_nNeedCheckRightKey of a board driving an area that starts at (sx, sy).
int NeedCheckRightKeyFor(int startX, int startY);
// The BoardScreen / BoardPosition entry that names this serial number: its
// serial number has more than 5 characters and is a prefix of sn. -1 none.
int FindBoardEntry(const struct BOARDPOSINFO *table, int count, const char *sn, int snLen);
