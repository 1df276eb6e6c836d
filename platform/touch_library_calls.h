// The calls of the multi-touch and virtual-mouse library, by export name.
// Positions are virtual-desktop pixels.
#pragma once

namespace tavimo::platform {

using TouchInitFn = int (*)(void *buffer); // > 0 success
using TouchEndFn = void (*)();
using TouchButtonFn = void (*)(int flag);   // LeftDown, LeftUp, RightDown, RightUp
using TouchVoidFn = void (*)();             // LeftDoubleClick, MiddleClick
using TouchMoveFn = void (*)(int x, int y); // MoveTo_Ex
using TouchContactFn = void (*)(int id, int x, int y, int pressure, int width, int height);
using TouchLiftoffFn = void (*)(int id);
using TouchCountFn = int (*)();           // GetDriverDeviceCount
using TouchWheelFn = void (*)(int delta); // MouseWheel

// The 13 exports the injection binds, in the order it resolves them.
constexpr const char *kTouchLibraryExports[13] = {"Init",
                                                  "End",
                                                  "LeftDown",
                                                  "LeftUp",
                                                  "RightDown",
                                                  "RightUp",
                                                  "LeftDoubleClick",
                                                  "MoveTo_Ex",
                                                  "Mt_Contact",
                                                  "Mt_Liftoff",
                                                  "GetDriverDeviceCount",
                                                  "MouseWheel",
                                                  "MiddleClick"};

} // namespace tavimo::platform
