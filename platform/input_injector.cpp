// Until the X session injection and the uinput device are in place, the
// program injects nothing and reports no touch device.
#include "platform/input_injector.h"

namespace tavimo::platform {

namespace {

class NoInjector : public InputInjector {
public:
    void moveCursor(int, int) override {}
    void mouseButton(MouseButton, bool) override {}
    void mouseWheel(int) override {}
    void key(int, bool) override {}
};

class NoTouchDevice : public TouchDevice {
public:
    bool open() override { return false; }
    void close() override {}
    void contact(int, int, int, int, int, int) override {}
    void liftoff(int) override {}
};

} // namespace

template <>
InputInjector *linuxService<InputInjector>()
{
    static NoInjector i;
    return &i;
}

template <>
TouchDevice *linuxService<TouchDevice>()
{
    static NoTouchDevice d;
    return &d;
}

} // namespace tavimo::platform
