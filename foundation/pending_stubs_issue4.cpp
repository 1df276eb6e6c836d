/*
 * Empty bodies for the stop calls of the start-up services; DeviceScan_Stop always reports 0.
 */
#include "foundation/pending_stubs_issue4.h"

void EndSocketThread() {}
int DeviceScan_Stop() { return 0; }
void Threads_Stop() {}
