// Injection doubles: every mouse, key, library and touch-contact call is
// recorded in order as one event, so a test compares the whole sequence with
// a golden one. The same object stands in for the multi-touch library: it
// loads when `libraryPresent`, lacks the exports named in `missingExports`,
// answers Init with `initResult` and the device count with `deviceCount`.
// Installed for the lifetime of the object.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/input_injector.h"

namespace tavimo::test {

struct InjectedEvent {
    enum Kind {
        Move,
        ButtonDown,
        ButtonUp,
        Wheel,
        KeyDown,
        KeyUp,
        TouchContact,
        TouchLiftoff,
        LibMove,
        LibButtonDown,
        LibButtonUp,
        LibWheel
    } kind;
    int a = 0; // x, button (0 left, 1 right, 2 middle), notches, key, touch id
    int b = 0; // y (moves)
    int c = 0; // contact x (touch: a is the id)
    int d = 0; // contact y
    bool operator==(const InjectedEvent &o) const
    {
        return kind == o.kind && a == o.a && b == o.b && c == o.c && d == o.d;
    }
};

std::string ToString(const InjectedEvent &e);
std::string ToString(const std::vector<InjectedEvent> &events);

class RecordingInjector : public platform::InputInjector, public platform::TouchLibrary {
public:
    RecordingInjector();
    ~RecordingInjector() override;

    void moveCursor(int x, int y) override;
    void mouseButton(platform::MouseButton button, bool down) override;
    void mouseWheel(int notches) override;
    void key(int virtualKey, bool down) override;

    bool load(const std::string &path) override;
    void unload() override;
    void *resolve(const char *name) override;

    std::vector<InjectedEvent> events() const;
    std::string golden() const { return ToString(events()); }
    void clear();

    // The library double.
    bool libraryPresent = false;
    std::set<std::string> missingExports;
    int initResult = 1;
    int deviceCount = 1;
    int loads = 0;
    int unloads = 0;

    void add(InjectedEvent e);

private:
    mutable std::mutex m_lock;
    std::vector<InjectedEvent> m_events;
    platform::InputInjector *m_prevInjector;
    platform::TouchLibrary *m_prevLibrary;
};

} // namespace tavimo::test
