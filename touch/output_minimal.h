// Kept for code written against the first form of the output stage; new code
// includes the headers below directly.
#pragma once

#include "touch/app_link.h"
#include "touch/hotkeys.h"
#include "touch/input_injection.h"
#include "touch/pen_emulation.h"
