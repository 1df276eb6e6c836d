// Input injection services: the desktop's mouse and keyboard, and the
// multi-touch device that gives every pen a contact of its own.
#pragma once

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
    // A key by its internal (virtual-key) code.
    virtual void key(int virtualKey, bool down) = 0;
};

// The multi-touch and virtual-mouse device.
class TouchDevice {
public:
    virtual ~TouchDevice() = default;
    // Opens the device; false when there is none (injection then uses the
    // plain mouse).
    virtual bool open() = 0;
    virtual void close() = 0;
    // Down or move of contact id at a virtual-desktop pixel.
    virtual void contact(int id, int x, int y, int pressure, int width, int height) = 0;
    virtual void liftoff(int id) = 0;
};

template <>
InputInjector *linuxService<InputInjector>();
template <>
TouchDevice *linuxService<TouchDevice>();

inline InputInjector &injector() { return service<InputInjector>(); }
inline TouchDevice &touchDevice() { return service<TouchDevice>(); }

} // namespace tavimo::platform
