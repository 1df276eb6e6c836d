// What the pop-up tests share: a driver that walks a widget's timers tick by
// tick without waiting, and what of a message a user can read.
#pragma once

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>
#include <QTimerEvent>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

class MessageWidget;

namespace tavimo::test {

// Stands in for the event loop: fires whichever of the widget's timers runs,
// after its interval, so a test walks through the timings without waiting.
class TimerDriver {
public:
    explicit TimerDriver(std::vector<QTimer *> timers) : m_timers(std::move(timers)) {}

    QTimer *active() const
    {
        for (QTimer *t : m_timers)
            if (t->isActive())
                return t;
        return nullptr;
    }
    // One timeout of the running timer; false when none runs.
    bool tick()
    {
        QTimer *t = active();
        if (!t)
            return false;
        m_now += t->interval();
        QTimerEvent ev(t->timerId());
        QCoreApplication::sendEvent(t, &ev);
        return true;
    }
    // Ticks while `t` runs; returns the number of its timeouts.
    int runWhile(QTimer *t, int limit = 100000)
    {
        int n = 0;
        while (t->isActive() && n < limit) {
            EXPECT_EQ(active(), t) << "two pop-up timers run at once";
            tick();
            ++n;
        }
        return n;
    }
    // Ticks until the time is at least ms; false when no timer runs first.
    bool runUntil(int64_t ms)
    {
        while (m_now < ms)
            if (!tick())
                return false;
        return true;
    }
    int64_t now() const { return m_now; }

private:
    std::vector<QTimer *> m_timers;
    int64_t m_now = 0;
};

// The message's move, stay and close timers.
TimerDriver Driver(MessageWidget &w);

// The runs of a message's text the user cannot read whole where it is
// scrolled to: a run is readable when its glyphs lie inside the window's
// 3-pixel border, below the title bar and inside the view that clips them.
QStringList CutRuns(MessageWidget &m);

} // namespace tavimo::test
