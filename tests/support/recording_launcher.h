// Process-start double: records every program and argument list instead of
// starting it. Installed for the lifetime of the object.
#pragma once

#include <QString>
#include <QStringList>
#include <mutex>
#include <vector>

#include "platform/process_launcher.h"

namespace tavimo::test {

class RecordingLauncher : public platform::ProcessLauncher {
public:
    struct Start {
        QString program;
        QStringList arguments;
    };
    RecordingLauncher() : m_guard(this) {}
    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_starts.push_back({program, arguments});
        return true;
    }
    std::vector<Start> starts() const
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_starts;
    }

private:
    mutable std::mutex m_lock;
    std::vector<Start> m_starts;
    platform::ScopedService<platform::ProcessLauncher> m_guard;
};

} // namespace tavimo::test
