#include "platform/instance_lock.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <memory>
#include <mutex>

namespace tavimo::platform {
namespace {

class LockFileInstance final : public InstanceLock {
public:
    Result acquire(const QString &dir, const QString &name) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_file)
            return Acquired;
        const bool existed = QDir(dir).exists();
        if (!QDir().mkpath(dir))
            return Failed;
        // A folder made here holds the user's endpoints too: the user's alone.
        if (!existed)
            QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        auto file = std::make_unique<QLockFile>(dir + '/' + name + QStringLiteral(".lock"));
        // The program stays resident for days: a lock is stale only when its
        // owner process is gone, never because of its age.
        file->setStaleLockTime(0);
        if (file->tryLock(0)) {
            m_file = std::move(file);
            return Acquired;
        }
        return file->error() == QLockFile::LockFailedError ? AlreadyRunning : Failed;
    }

    void release() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_file.reset();
    }

private:
    std::mutex m_lock;
    std::unique_ptr<QLockFile> m_file;
};

} // namespace

template <>
InstanceLock *linuxService<InstanceLock>()
{
    static LockFileInstance instance;
    return &instance;
}

} // namespace tavimo::platform
