// Injection doubles: every mouse, key and touch-contact call is recorded in
// order as one event, so a test compares the whole sequence with a golden
// one. Installed for the lifetime of the object.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/input_injector.h"

namespace tavimo::test {

struct InjectedEvent {
    enum Kind { Move, ButtonDown, ButtonUp, Wheel, KeyDown, KeyUp, TouchContact, TouchLiftoff } kind;
    int a = 0;   // x, button (0 left, 1 right, 2 middle), notches, key, touch id
    int b = 0;   // y (moves and contacts)
    int c = 0;   // contact x (touch: a is the id)
    int d = 0;   // contact y
    bool operator==(const InjectedEvent &o) const
    {
        return kind == o.kind && a == o.a && b == o.b && c == o.c && d == o.d;
    }
};

std::string ToString(const InjectedEvent &e);
std::string ToString(const std::vector<InjectedEvent> &events);

class RecordingInjector : public platform::InputInjector, public platform::TouchDevice {
public:
    RecordingInjector();
    ~RecordingInjector() override;

    void moveCursor(int x, int y) override;
    void mouseButton(platform::MouseButton button, bool down) override;
    void mouseWheel(int notches) override;
    void key(int virtualKey, bool down) override;

    bool open() override { return touchPresent; }
    void close() override {}
    void contact(int id, int x, int y, int pressure, int width, int height) override;
    void liftoff(int id) override;

    std::vector<InjectedEvent> events() const;
    void clear();

    bool touchPresent = false;

private:
    void add(InjectedEvent e);
    mutable std::mutex m_lock;
    std::vector<InjectedEvent> m_events;
    platform::InputInjector *m_prevInjector;
    platform::TouchDevice *m_prevTouch;
};

} // namespace tavimo::test
