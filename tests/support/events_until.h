// Runs the Qt event loop until a condition holds: for tests whose program
// side answers through queued signals and timers.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace tavimo::test {

// True once cond holds; false when ms of real time pass first.
inline bool EventsUntil(const std::function<bool()> &cond, int ms = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace tavimo::test
