#include "foundation/pending_stubs_issue4.h"

int g_nSubScreenX = 0;
int g_nSubScreenY = 0;
int g_nSubStartX = 0;
int g_nSubStartY = 0;

void PubInit() {}
void Pub_FreshScreenInfo() {}
void EndSocketThread() {}
int DeviceScan_Stop() { return 0; }
void Threads_Stop() {}
