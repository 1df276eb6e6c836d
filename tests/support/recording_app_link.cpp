/*
 * Keeps the double's windows and message log under one mutex. Both window-making calls draw ids
 * from one counter, and the post, send and copy calls check liveness and then append to the log.
 * deliver() copies a created window's handler out under the lock and calls it with the lock
 * released. While the handler runs, a thread-local Delivery points at a slot that replyMessage()
 * fills, so the handler's answer reaches deliver's caller.
 */
#include "support/recording_app_link.h"

#include <algorithm>

namespace {
// The reply of the message a handler on this thread is working on.
struct Delivery {
    std::int64_t reply = 0;
    bool replied = false;
};
// Null outside any deliver() on this thread, so a replyMessage() made there returns false.
thread_local Delivery *t_delivery = nullptr;
} // namespace

namespace tavimo::test {

platform::WindowId RecordingAppLink::addWindow(const std::string &windowClass, const std::string &title)
{
    std::lock_guard<std::mutex> g(m_lock);
    // addWindow's windows carry no handler, so deliver() to them returns 0 and reports no reply.
    const platform::WindowId id = m_next++;
    m_windows.push_back({id, windowClass, title, {}});
    return id;
}

platform::WindowId RecordingAppLink::createWindow(const std::string &windowClass, const std::string &title,
                                                  platform::WindowMessageHandler handler)
{
    std::lock_guard<std::mutex> g(m_lock);
    const platform::WindowId id = m_next++;
    m_windows.push_back({id, windowClass, title, std::move(handler)});
    return id;
}

void RecordingAppLink::destroyWindow(platform::WindowId window)
{
    removeWindow(window);
}

bool RecordingAppLink::replyMessage(std::int64_t result)
{
    // Only the first reply in one delivery counts: a second call returns false and leaves the
    // stored reply as it was.
    if (t_delivery == nullptr || t_delivery->replied)
        return false;
    t_delivery->reply = result;
    t_delivery->replied = true;
    return true;
}

std::int64_t RecordingAppLink::deliver(platform::WindowId window, unsigned msg, std::int64_t wParam,
                                       std::int64_t lParam, bool *replied)
{
    // The handler is copied out so it runs without the mutex held, which lets it call methods here
    // that lock it again.
    platform::WindowMessageHandler h;
    {
        std::lock_guard<std::mutex> g(m_lock);
        for (const Window &w : m_windows)
            if (w.id == window)
                h = w.handler;
    }
    if (replied)
        *replied = false;
    if (!h)
        return 0;
    Delivery d;
    // Saving the outer slot lets a handler call deliver() itself: the inner reply lands in its own
    // Delivery, and the outer slot is then put back.
    Delivery *outer = t_delivery;
    t_delivery = &d;
    h(msg, wParam, lParam, {});
    t_delivery = outer;
    if (replied)
        *replied = d.replied;
    return d.reply;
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
    // isWindow() takes the same mutex, so liveness is read before locking. A message to a removed
    // or unknown window is still logged, and only the return value shows it.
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
    // A live window answers with the public reply field, and a dead one with 0.
    if (out)
        *out = live ? reply : 0;
    return live;
}

bool RecordingAppLink::copyData(platform::WindowId window, std::int64_t wParam, unsigned, const std::string &data)
{
    const bool live = isWindow(window);
    std::lock_guard<std::mutex> g(m_lock);
    // The kind argument is not recorded, and lParam is logged as 0.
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
    // messages() returns a locked copy, so the filtering runs without the lock.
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
