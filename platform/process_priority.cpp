#include "platform/process_priority.h"

#include <cerrno>
#include <cstring>
#include <sched.h>

namespace tavimo::platform {
namespace {

class SchedPriority final : public ProcessPriority {
public:
    bool raiseToRealtime(std::string *reason) override
    {
        // The lowest round-robin priority is enough to be served before every
        // ordinary process; anything higher could starve the desktop itself.
        // Programs this process starts (the partner's program) go back to the
        // normal class.
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_RR);
        if (sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0)
            return true;
        if (reason)
            *reason = std::strerror(errno);
        return false;
    }
};

} // namespace

template <>
ProcessPriority *linuxService<ProcessPriority>()
{
    static SchedPriority p;
    return &p;
}

} // namespace tavimo::platform
