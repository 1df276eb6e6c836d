// The board-information records live with the configuration store, whose
// board-information file reader fills them; board communication burns them.
#pragma once

#include "foundation/board_info.h"
