// Starting programs: a program and its argument list, never through a shell.
#pragma once

#include <QString>
#include <QStringList>

#include "platform/service_registry.h"

namespace tavimo::platform {

class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    // Starts the program detached; false when it could not be started.
    virtual bool startDetached(const QString &program, const QStringList &arguments) = 0;
};

template <>
ProcessLauncher *linuxService<ProcessLauncher>();

inline ProcessLauncher &processLauncher() { return service<ProcessLauncher>(); }

} // namespace tavimo::platform
