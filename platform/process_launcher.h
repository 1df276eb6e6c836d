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
    // Starts the program detached with workingDir as its folder, and gives
    // its process id; false when it could not be started.
    virtual bool startDetachedIn(const QString &workingDir, const QString &program, const QStringList &arguments,
                                 qint64 *pid)
    {
        return false;
    }
    // Replaces the running program by workingDir/program, run in workingDir
    // with the argument list (the first being the name it is called by).
    // Returns only when that failed.
    virtual bool replaceProcess(const QString &workingDir, const QString &program, const QStringList &arguments)
    {
        return false;
    }
};

// Whether the process runs (a process that ended but was not yet collected
// does not).
bool ProcessRunning(qint64 pid);

template <>
ProcessLauncher *linuxService<ProcessLauncher>();

inline ProcessLauncher &processLauncher()
{
    return service<ProcessLauncher>();
}

} // namespace tavimo::platform
