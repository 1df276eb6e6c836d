#include "platform/instance_lock.h"

#include <QLockFile>
#include <memory>
#include <mutex>

#include "platform/private_folder.h"

namespace tavimo::platform {
namespace {

class LockFileInstance final : public InstanceLock {
public:
    Result acquire(const QString &dir, const QString &name) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_file)
            return Acquired;
        // Anyone who may write into the folder could plant the lock and keep
        // the program from ever starting.
        if (!EnsurePrivateFolder(dir))
            return Failed;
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
