// Input injection services: the desktop's mouse and keyboard (keys by their
// virtual-key code), and the multi-touch / virtual-mouse library that gives
// every pen a contact of its own.
#pragma once

#include <string>

#include "platform/service_registry.h"

namespace tavimo::platform {

enum class MouseButton { Left, Right, Middle };

class InputInjector {
public:
    virtual ~InputInjector() = default;
    // Puts the cursor on a virtual-desktop pixel.
    virtual void moveCursor(int x, int y) = 0;
    virtual void mouseButton(MouseButton button, bool down) = 0;
    // Wheel notches; positive turns away from the user.
    virtual void mouseWheel(int notches) = 0;
    // A key by its virtual-key code.
    virtual void key(int virtualKey, bool down) = 0;
};

// The multi-touch and virtual-mouse library: loaded by path, its calls
// resolved by export name (null when the library lacks one). The calls have
// the types of touch_library_calls.h.
class TouchLibrary {
public:
    virtual ~TouchLibrary() = default;
    virtual bool load(const std::string &path) = 0;
    virtual void unload() = 0;
    virtual void *resolve(const char *name) = 0;
};

template <>
InputInjector *linuxService<InputInjector>();
template <>
TouchLibrary *linuxService<TouchLibrary>();

inline InputInjector &injector()
{
    return service<InputInjector>();
}
inline TouchLibrary &touchLibrary()
{
    return service<TouchLibrary>();
}

} // namespace tavimo::platform
