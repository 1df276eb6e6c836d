// Process-wide registry of platform services.
//
// Each service is an interface with a Linux implementation that is used by
// default; a test installs a double for the time it runs. Lookups are lock
// free so hot paths (the clock, injection) can ask for the service every time.
#pragma once

#include <atomic>

namespace tavimo::platform {

// Returns the Linux implementation of service I. Every service header declares
// the specialisation and its source file defines it.
template <class I>
I *linuxService();

template <class I>
std::atomic<I *> &serviceOverride()
{
    static std::atomic<I *> slot{nullptr};
    return slot;
}

// The implementation in force: an installed double, else the Linux one.
template <class I>
I &service()
{
    I *p = serviceOverride<I>().load(std::memory_order_acquire);
    return p ? *p : *linuxService<I>();
}

// Installs impl (nullptr restores the Linux implementation); returns the
// previous override.
template <class I>
I *installService(I *impl)
{
    return serviceOverride<I>().exchange(impl, std::memory_order_acq_rel);
}

// Installs a double for the lifetime of the guard.
template <class I>
class ScopedService {
public:
    explicit ScopedService(I *impl) : m_previous(installService<I>(impl)) {}
    ~ScopedService() { installService<I>(m_previous); }
    ScopedService(const ScopedService &) = delete;
    ScopedService &operator=(const ScopedService &) = delete;

private:
    I *m_previous;
};

} // namespace tavimo::platform
