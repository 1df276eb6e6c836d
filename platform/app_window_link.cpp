// Until the socket endpoints are in place no application window exists.
#include "platform/app_window_link.h"

namespace tavimo::platform {

namespace {

class NoAppWindowLink : public AppWindowLink {
public:
    WindowId findWindow(const std::string &, const std::string &) override { return 0; }
    bool isWindow(WindowId) override { return false; }
    bool postMessage(WindowId, unsigned, std::int64_t, std::int64_t) override { return false; }
    bool sendMessage(WindowId, unsigned, std::int64_t, std::int64_t, int, std::int64_t *reply) override
    {
        if (reply)
            *reply = 0;
        return false;
    }
    bool copyData(WindowId, std::int64_t, unsigned, const std::string &) override { return false; }
};

} // namespace

template <>
AppWindowLink *linuxService<AppWindowLink>()
{
    static NoAppWindowLink l;
    return &l;
}

} // namespace tavimo::platform
