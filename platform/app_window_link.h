// Window messages between the driver and the whiteboard application: find a
// window by class and title, post a message, send one and wait for the reply,
// and hand over a block of data. A program that receives messages registers a
// window of its own and dispatches what arrives on the thread of its choice.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/service_registry.h"

namespace tavimo::platform {

using WindowId = std::int64_t; // 0: no window; a valid id fits in 31 bits

// The copy-data message number; its lParam is the data kind.
constexpr unsigned COPY_DATA_MSG = 0x4A;

// One received message: {msg, wParam, lParam}, and the bytes of a copy-data
// message. Returns true when handled.
using WindowMessageHandler =
    std::function<bool(unsigned msg, std::int64_t wParam, std::int64_t lParam, const std::string &data)>;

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
    // Copy-data message: a kind and a block of bytes, sent and waited for.
    virtual bool copyData(WindowId window, std::int64_t wParam, unsigned kind, const std::string &data) = 0;

    // A window of this process that others find by class and title; its
    // messages reach handler from dispatchMessages. 0 when it cannot be made.
    virtual WindowId createWindow(const std::string &windowClass, const std::string &title,
                                  WindowMessageHandler handler)
    {
        (void)windowClass;
        (void)title;
        (void)handler;
        return 0;
    }
    virtual void destroyWindow(WindowId window) { (void)window; }
    // A descriptor that becomes readable when messages for the window wait;
    // -1 when there is none.
    virtual int messageHandle(WindowId window)
    {
        (void)window;
        return -1;
    }
    // Runs the handler on the calling thread for every message waiting;
    // returns how many were handled.
    virtual int dispatchMessages(WindowId window)
    {
        (void)window;
        return 0;
    }
    // Inside a handler: answers the message being handled at once, when it
    // was sent (not posted) and is not answered yet. A sent message the
    // handler does not answer is answered 0 when the handler returns.
    virtual bool replyMessage(std::int64_t result)
    {
        (void)result;
        return false;
    }
};

template <>
AppWindowLink *linuxService<AppWindowLink>();

inline AppWindowLink &appWindowLink()
{
    return service<AppWindowLink>();
}

// The folder every program of the user keeps its window endpoints in:
// "tavimo-windows" under $XDG_RUNTIME_DIR (else under /tmp, per user).
std::string DefaultAppWindowFolder();

// The socket implementation over the endpoints in folder (made private when
// missing); tests give each run a folder of its own.
std::unique_ptr<AppWindowLink> MakeSocketAppWindowLink(const std::string &folder);

} // namespace tavimo::platform
