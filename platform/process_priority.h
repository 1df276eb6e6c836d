// Scheduling class of the driver process. Readers deliver touches with the
// least delay when the process runs at a real-time priority; a desktop often
// refuses that to ordinary users, and the program then runs as it is.
#pragma once

#include <string>

#include "platform/service_registry.h"

namespace tavimo::platform {

class ProcessPriority {
public:
    virtual ~ProcessPriority() = default;
    // Raises the calling thread, and every thread it starts afterwards, to a
    // real-time priority. false (with the reason) when the system refuses.
    virtual bool raiseToRealtime(std::string *reason) = 0;
};

template <>
ProcessPriority *linuxService<ProcessPriority>();

inline ProcessPriority &processPriority()
{
    return service<ProcessPriority>();
}

} // namespace tavimo::platform
