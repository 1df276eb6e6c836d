// Reader threads of the flash-protocol IR boards (single and dual pen) and of
// the EM pen boards with every other class that has no reader of its own.
#pragma once

#include "foundation/connect_info.h"

// 1 when it could not start, else 0.
int IRHID_ThreadFn(CONNECTINFO *conn);
// Always 0.
int EMHID_ThreadFn(CONNECTINFO *conn);
