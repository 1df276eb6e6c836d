// The bound calls of the multi-touch / virtual-mouse library; all null
// unless it is loaded and initialised.
#pragma once

#include "platform/touch_library_calls.h"

// Each member defaults to null, so a default-constructed table stands for the library being
// absent; a caller checks the member it needs before calling it, since any of them may still be
// null.
struct TouchLibraryCalls {
    tavimo::platform::TouchInitFn Init = nullptr;
    tavimo::platform::TouchEndFn End = nullptr;
    tavimo::platform::TouchButtonFn LeftDown = nullptr;
    tavimo::platform::TouchButtonFn LeftUp = nullptr;
    tavimo::platform::TouchButtonFn RightDown = nullptr;
    tavimo::platform::TouchButtonFn RightUp = nullptr;
    tavimo::platform::TouchVoidFn LeftDoubleClick = nullptr;
    tavimo::platform::TouchMoveFn MoveTo_Ex = nullptr;
    tavimo::platform::TouchContactFn Mt_Contact = nullptr;
    tavimo::platform::TouchLiftoffFn Mt_Liftoff = nullptr;
    tavimo::platform::TouchCountFn GetDriverDeviceCount = nullptr;
    tavimo::platform::TouchWheelFn MouseWheel = nullptr;
    tavimo::platform::TouchVoidFn MiddleClick = nullptr;
};

// Assigning a default-constructed TouchLibraryCalls to this shared table sets every member back to
// null.
extern TouchLibraryCalls g_stTouchCalls;
