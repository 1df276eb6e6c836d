#include "support/recording_app_link.h"

#include <algorithm>

namespace tavimo::test {

platform::WindowId RecordingAppLink::addWindow(const std::string &windowClass, const std::string &title)
{
    std::lock_guard<std::mutex> g(m_lock);
    const platform::WindowId id = m_next++;
    m_windows.push_back({id, windowClass, title});
    return id;
}

void RecordingAppLink::removeWindow(platform::WindowId w)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_windows.erase(std::remove_if(m_windows.begin(), m_windows.end(), [w](const Window &x) { return x.id == w; }),
                    m_windows.end());
}

platform::WindowId RecordingAppLink::findWindow(const std::string &windowClass, const std::string &title)
{
    std::lock_guard<std::mutex> g(m_lock);
    for (const Window &w : m_windows)
        if ((windowClass.empty() || w.cls == windowClass) && (title.empty() || w.title == title))
            return w.id;
    return 0;
}

bool RecordingAppLink::isWindow(platform::WindowId window)
{
    std::lock_guard<std::mutex> g(m_lock);
    return std::any_of(m_windows.begin(), m_windows.end(), [window](const Window &w) { return w.id == window; });
}

bool RecordingAppLink::postMessage(platform::WindowId window, unsigned msg, std::int64_t wParam, std::int64_t lParam)
{
    const bool live = isWindow(window);
    std::lock_guard<std::mutex> g(m_lock);
    m_messages.push_back({LinkMessage::Post, window, msg, wParam, lParam, {}});
    return live;
}

bool RecordingAppLink::sendMessage(platform::WindowId window, unsigned msg, std::int64_t wParam, std::int64_t lParam,
                                   int, std::int64_t *out)
{
    const bool live = isWindow(window);
    std::lock_guard<std::mutex> g(m_lock);
    m_messages.push_back({LinkMessage::Send, window, msg, wParam, lParam, {}});
    if (out)
        *out = live ? reply : 0;
    return live;
}

bool RecordingAppLink::copyData(platform::WindowId window, std::int64_t wParam, unsigned, const std::string &data)
{
    const bool live = isWindow(window);
    std::lock_guard<std::mutex> g(m_lock);
    m_messages.push_back({LinkMessage::CopyData, window, 0x4A, wParam, 0, data});
    return live;
}

std::vector<LinkMessage> RecordingAppLink::messages() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_messages;
}

std::vector<LinkMessage> RecordingAppLink::messages(unsigned msg) const
{
    std::vector<LinkMessage> out;
    for (const LinkMessage &m : messages())
        if (m.msg == msg)
            out.push_back(m);
    return out;
}

void RecordingAppLink::clear()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_messages.clear();
}

} // namespace tavimo::test
