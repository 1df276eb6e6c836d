/*
 * Records every injected input as an InjectedEvent in a mutex-guarded list, and stands in for the
 * touch library by handing out plain functions through resolve(). Those free functions cannot
 * reach an object, so the constructor publishes the instance in an atomic global for them to read.
 * Calls that arrive while no recorder exists are dropped. Construction installs the object as both
 * services and keeps the previous ones, which the destructor restores after clearing the global.
 */
#include "support/recording_injector.h"

#include <atomic>
#include <cstring>
#include <sstream>

#include "platform/touch_library_calls.h"

namespace tavimo::test {

// A touch contact prints a, c and d, and never b. Library calls get a v prefix to tell them apart
// from direct injector calls, so a library move to (10,20) prints vmove(10,20).
std::string ToString(const InjectedEvent &e)
{
    std::ostringstream s;
    switch (e.kind) {
    case InjectedEvent::Move: s << "move(" << e.a << "," << e.b << ")"; break;
    case InjectedEvent::ButtonDown: s << "down(" << e.a << ")"; break;
    case InjectedEvent::ButtonUp: s << "up(" << e.a << ")"; break;
    case InjectedEvent::Wheel: s << "wheel(" << e.a << ")"; break;
    case InjectedEvent::KeyDown: s << "keydown(" << e.a << ")"; break;
    case InjectedEvent::KeyUp: s << "keyup(" << e.a << ")"; break;
    case InjectedEvent::TouchContact: s << "contact(" << e.a << "," << e.c << "," << e.d << ")"; break;
    case InjectedEvent::TouchLiftoff: s << "liftoff(" << e.a << ")"; break;
    case InjectedEvent::LibMove: s << "vmove(" << e.a << "," << e.b << ")"; break;
    case InjectedEvent::LibButtonDown: s << "vdown(" << e.a << ")"; break;
    case InjectedEvent::LibButtonUp: s << "vup(" << e.a << ")"; break;
    case InjectedEvent::LibWheel: s << "vwheel(" << e.a << ")"; break;
    }
    return s.str();
}

// Events are joined by single spaces with none trailing, so an empty list gives an empty string.
std::string ToString(const std::vector<InjectedEvent> &events)
{
    std::string out;
    for (const auto &e : events) {
        if (!out.empty())
            out += " ";
        out += ToString(e);
    }
    return out;
}

namespace {

std::atomic<RecordingInjector *> g_current{nullptr};

void Add(InjectedEvent e)
{
    if (RecordingInjector *r = g_current.load())
        r->add(e);
}

// Init answers with initResult, or with 0 when no recorder is current.
int LibInit(void *)
{
    RecordingInjector *r = g_current.load();
    return r ? r->initResult : 0;
}
void LibEnd() {}
void LibLeftDown(int)
{
    // Left maps to button 0 and right to button 1, the same numbering the a field uses.
    Add({InjectedEvent::LibButtonDown, 0});
}
void LibLeftUp(int)
{
    Add({InjectedEvent::LibButtonUp, 0});
}
void LibRightDown(int)
{
    Add({InjectedEvent::LibButtonDown, 1});
}
void LibRightUp(int)
{
    Add({InjectedEvent::LibButtonUp, 1});
}
void LibVoid() {}
void LibMove(int x, int y)
{
    Add({InjectedEvent::LibMove, x, y});
}
// The three trailing arguments are dropped and b stays 0, so a golden contact compares on id and
// position only.
void LibContact(int id, int x, int y, int, int, int)
{
    Add({InjectedEvent::TouchContact, id, 0, x, y});
}
void LibLiftoff(int id)
{
    Add({InjectedEvent::TouchLiftoff, id});
}
// The device count comes from deviceCount, or 0 when no recorder is current.
int LibCount()
{
    RecordingInjector *r = g_current.load();
    return r ? r->deviceCount : 0;
}
void LibWheel(int d)
{
    Add({InjectedEvent::LibWheel, d});
}

} // namespace

RecordingInjector::RecordingInjector()
    : m_prevInjector(platform::installService<platform::InputInjector>(this)),
      m_prevLibrary(platform::installService<platform::TouchLibrary>(this))
{
    g_current.store(this);
}

RecordingInjector::~RecordingInjector()
{
    g_current.store(nullptr);
    platform::installService<platform::InputInjector>(m_prevInjector);
    platform::installService<platform::TouchLibrary>(m_prevLibrary);
}

void RecordingInjector::add(InjectedEvent e)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_events.push_back(e);
}

void RecordingInjector::moveCursor(int x, int y)
{
    add({InjectedEvent::Move, x, y});
}

void RecordingInjector::mouseButton(platform::MouseButton button, bool down)
{
    add({down ? InjectedEvent::ButtonDown : InjectedEvent::ButtonUp, static_cast<int>(button)});
}

void RecordingInjector::mouseWheel(int notches)
{
    add({InjectedEvent::Wheel, notches});
}

void RecordingInjector::key(int virtualKey, bool down)
{
    add({down ? InjectedEvent::KeyDown : InjectedEvent::KeyUp, virtualKey});
}

bool RecordingInjector::load(const std::string &)
{
    // Every attempt is counted whatever the path, and it succeeds only when libraryPresent is set.
    ++loads;
    return libraryPresent;
}

void RecordingInjector::unload()
{
    ++unloads;
}

void *RecordingInjector::resolve(const char *name)
{
    // A name listed in missingExports resolves to null even when the table has it, so a test can
    // take away single exports.
    if (name == nullptr || missingExports.count(name))
        return nullptr;
    struct Entry {
        const char *name;
        void *fn;
    };
    // LeftDoubleClick and MiddleClick resolve to a function that does nothing, so looking them up
    // succeeds without recording an event.
    static const Entry table[] = {
        {"Init", reinterpret_cast<void *>(&LibInit)},
        {"End", reinterpret_cast<void *>(&LibEnd)},
        {"LeftDown", reinterpret_cast<void *>(&LibLeftDown)},
        {"LeftUp", reinterpret_cast<void *>(&LibLeftUp)},
        {"RightDown", reinterpret_cast<void *>(&LibRightDown)},
        {"RightUp", reinterpret_cast<void *>(&LibRightUp)},
        {"LeftDoubleClick", reinterpret_cast<void *>(&LibVoid)},
        {"MoveTo_Ex", reinterpret_cast<void *>(&LibMove)},
        {"Mt_Contact", reinterpret_cast<void *>(&LibContact)},
        {"Mt_Liftoff", reinterpret_cast<void *>(&LibLiftoff)},
        {"GetDriverDeviceCount", reinterpret_cast<void *>(&LibCount)},
        {"MouseWheel", reinterpret_cast<void *>(&LibWheel)},
        {"MiddleClick", reinterpret_cast<void *>(&LibVoid)},
    };
    for (const auto &e : table)
        if (std::strcmp(e.name, name) == 0)
            return e.fn;
    // An unknown name gives null, the same as a missing export.
    return nullptr;
}

std::vector<InjectedEvent> RecordingInjector::events() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_events;
}

void RecordingInjector::clear()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_events.clear();
}

} // namespace tavimo::test
