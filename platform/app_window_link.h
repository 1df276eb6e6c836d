// Window messages between the driver and the whiteboard application: find a
// window by class and title, post a message, send one and wait for the reply,
// and hand over a block of data.
#pragma once

#include <cstdint>
#include <string>

#include "platform/service_registry.h"

namespace tavimo::platform {

using WindowId = std::int64_t; // 0: no window

class AppWindowLink {
public:
    virtual ~AppWindowLink() = default;
    virtual WindowId findWindow(const std::string &windowClass, const std::string &title) = 0;
    virtual bool isWindow(WindowId window) = 0;
    // Queues {msg, wParam, lParam} for the window; false when it is gone.
    virtual bool postMessage(WindowId window, unsigned msg, std::int64_t wParam, std::int64_t lParam) = 0;
    // Delivers and waits up to timeoutMs for the reply; false on time-out or
    // when the window is gone (then *reply is 0).
    virtual bool sendMessage(WindowId window, unsigned msg, std::int64_t wParam, std::int64_t lParam, int timeoutMs,
                             std::int64_t *reply) = 0;
    // Copy-data message: a kind and a block of bytes.
    virtual bool copyData(WindowId window, std::int64_t wParam, unsigned kind, const std::string &data) = 0;
};

template <>
AppWindowLink *linuxService<AppWindowLink>();

inline AppWindowLink &appWindowLink()
{
    return service<AppWindowLink>();
}

} // namespace tavimo::platform
