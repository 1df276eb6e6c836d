#include "support/recording_injector.h"

#include <sstream>

namespace tavimo::test {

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
    }
    return s.str();
}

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

RecordingInjector::RecordingInjector()
    : m_prevInjector(platform::installService<platform::InputInjector>(this)),
      m_prevTouch(platform::installService<platform::TouchDevice>(this))
{
}

RecordingInjector::~RecordingInjector()
{
    platform::installService<platform::InputInjector>(m_prevInjector);
    platform::installService<platform::TouchDevice>(m_prevTouch);
}

void RecordingInjector::add(InjectedEvent e)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_events.push_back(e);
}

void RecordingInjector::moveCursor(int x, int y) { add({InjectedEvent::Move, x, y}); }

void RecordingInjector::mouseButton(platform::MouseButton button, bool down)
{
    add({down ? InjectedEvent::ButtonDown : InjectedEvent::ButtonUp, static_cast<int>(button)});
}

void RecordingInjector::mouseWheel(int notches) { add({InjectedEvent::Wheel, notches}); }

void RecordingInjector::key(int virtualKey, bool down)
{
    add({down ? InjectedEvent::KeyDown : InjectedEvent::KeyUp, virtualKey});
}

void RecordingInjector::contact(int id, int x, int y, int, int, int) { add({InjectedEvent::TouchContact, id, 0, x, y}); }

void RecordingInjector::liftoff(int id) { add({InjectedEvent::TouchLiftoff, id}); }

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
