// For a test that lets the real scan connect a board and then waits in real
// time on the auto-advancing test clock. A reader gives its board up after a
// few seconds of silence on that clock (6 s for most). Other threads' sleeps
// move the clock at once: the scan's pause between passes moves it 1 s at a
// time and each of its stop's polls moves it 50 ms. On a busy machine these
// can run past the limit in a few milliseconds of real time, before the
// reader has run, and the reader then rightly ends. So the clock may move
// only roomMs past the start of the first reader thread; from there it stands
// until the bound's scope ends or the test takes the clock over.
#pragma once

#include <cstdint>

#include "boardcomm/hid_reader_threads.h"
#include "support/fake_clock.h"

namespace tavimo::test {

// Half the silence limit of most readers.
constexpr int64_t kReaderClockRoomMs = 3000;

inline bool AnyReaderThreadStarted()
{
    for (const auto &id : g_com_anReaderThreadId)
        if (id.load() != 0)
            return true;
    return false;
}

// The reader thread's identity is stored before the thread may run, so the
// bound is placed before the reader first reads the clock.
[[nodiscard]] inline FakeClock::AutoBound BoundFromReaderStart(FakeClock &clock, int64_t roomMs = kReaderClockRoomMs)
{
    return FakeClock::AutoBound(clock, roomMs, &AnyReaderThreadStarted);
}

} // namespace tavimo::test
