/*
 * Storage for the frame-under-test model, zero-initialised, and its mirroring setting.
 */
#include "foundation/multi_ir_info.h"

MULTIIRINFO g_stMultiIRInfo{};
int g_nMultiIRMirroring = 0;
