// Marks the one running instance of the program. The Linux implementation is
// a lock file in the folder the caller names (the runtime folder); the
// owner's death frees it.
#pragma once

#include <QString>

#include "platform/service_registry.h"

namespace tavimo::platform {

class InstanceLock {
public:
    enum Result { Acquired, AlreadyRunning, Failed };

    virtual ~InstanceLock() = default;
    // Takes the lock named name in folder dir (made, the user's alone, when
    // missing; Failed when it is not the user's alone, see
    // EnsurePrivateFolder) and keeps it until release() or the end of the
    // process.
    virtual Result acquire(const QString &dir, const QString &name) = 0;
    virtual void release() = 0;
};

template <>
InstanceLock *linuxService<InstanceLock>();

} // namespace tavimo::platform
