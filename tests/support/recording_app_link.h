// Application-link double: a set of live windows, and every message posted,
// sent or copied to them, recorded in order. Sends are answered with a fixed
// reply. Windows made with createWindow get messages through deliver(), which
// answers like a send. Installed for the lifetime of the object.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/app_window_link.h"

namespace tavimo::test {

struct LinkMessage {
    enum Kind { Post, Send, CopyData } kind;
    platform::WindowId window;
    unsigned msg;
    std::int64_t wParam;
    std::int64_t lParam;
    std::string data; // copy-data bytes
};

class RecordingAppLink : public platform::AppWindowLink {
public:
    RecordingAppLink() : m_guard(this) {}

    // A window that exists (found by class and title).
    platform::WindowId addWindow(const std::string &windowClass = "", const std::string &title = "");
    void removeWindow(platform::WindowId w);

    platform::WindowId findWindow(const std::string &windowClass, const std::string &title) override;
    bool isWindow(platform::WindowId window) override;
    bool postMessage(platform::WindowId window, unsigned msg, std::int64_t wParam, std::int64_t lParam) override;
    bool sendMessage(platform::WindowId window, unsigned msg, std::int64_t wParam, std::int64_t lParam, int timeoutMs,
                     std::int64_t *reply) override;
    bool copyData(platform::WindowId window, std::int64_t wParam, unsigned kind, const std::string &data) override;
    platform::WindowId createWindow(const std::string &windowClass, const std::string &title,
                                    platform::WindowMessageHandler handler) override;
    void destroyWindow(platform::WindowId window) override;
    bool replyMessage(std::int64_t result) override;

    // Sends {msg, wParam, lParam} to a window made with createWindow and
    // returns its reply (0 when it gave none); *replied tells whether the
    // handler answered.
    std::int64_t deliver(platform::WindowId window, unsigned msg, std::int64_t wParam, std::int64_t lParam,
                         bool *replied = nullptr);

    std::vector<LinkMessage> messages() const;
    // Messages with this number only.
    std::vector<LinkMessage> messages(unsigned msg) const;
    void clear();

    std::int64_t reply = 0;

private:
    struct Window {
        platform::WindowId id;
        std::string cls;
        std::string title;
        platform::WindowMessageHandler handler;
    };
    mutable std::mutex m_lock;
    std::vector<Window> m_windows;
    std::vector<LinkMessage> m_messages;
    platform::WindowId m_next = 0x1000;
    platform::ScopedService<platform::AppWindowLink> m_guard;
};

} // namespace tavimo::test
