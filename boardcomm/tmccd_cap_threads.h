// Reader threads of the camera-based TMCCD frames and of the capacitive
// boards; both speak the multi-point IR contact report.
#pragma once

#include "foundation/connect_info.h"

// 1 when they could not start, else 0.
int TMCCDHID_ThreadFn(CONNECTINFO *conn);
int CAPHID_ThreadFn(CONNECTINFO *conn);
