// Switching the global TUIO server on and off.
#include <gtest/gtest.h>

#include "boardcomm/tuio_switch.h"
#include "qtuio/qtuio_server.h"
#include "support/fake_clock.h"
#include "support/tuio_receiver.h"

using tavimo::test::FakeClock;
using tavimo::test::TuioReceiver;

namespace {

// Stops the global TUIO server before and after each test, so a server left running by one test
// cannot send to another test's receivers.
class TuioSwitchTest : public ::testing::Test {
protected:
    void SetUp() override { TUIO_Stop(); }
    void TearDown() override { TUIO_Stop(); }

    // Moves the fake clock on 10 ms, then hands the server one report holding a single contact, id
    // 1, at (x, 0.5).
    void touch(float x)
    {
        clock.advance(10);
        TUIOTOUCHREPORT r;
        TUIO_ClearReport(&r);
        TUIO_AddContact(&r, 1, x, 0.5f);
        g_cTuioServer.updateTouchPoints(r.astPoint, r.nCount);
    }

    // True when the next datagram on rx is a cursor frame with a set at x.
    static bool framed(TuioReceiver &rx, float x)
    {
        // The x check is an exact float comparison; the values the tests use (0.25, 0.5, 0.75) are
        // exactly representable.
        auto b = rx.next("/tuio/2Dcur");
        return b && b->error.empty() && b->sets.size() == 1 && b->sets[0].x == x;
    }

    FakeClock clock;
    TuioReceiver first;
    TuioReceiver second;
};

TEST_F(TuioSwitchTest, RefusedArgumentsLeaveTheServerAsItWas)
{
    struct Case {
        const char *host;
        int port;
    };
    // Every case is refused: port 0, a negative port, a null or empty host, and a port past 65535.
    const Case cases[] = {{"127.0.0.1", 0}, {"127.0.0.1", -1}, {nullptr, 3333}, {"", 3333}, {"127.0.0.1", 65536}};
    // Runs the cases once stopped and once started; a refusal must never change whether the server
    // runs, and afterwards a touch still reaches the first receiver.
    for (bool running : {false, true}) {
        if (running) {
            ASSERT_EQ(TUIO_Start("127.0.0.1", first.port()), 0);
            ASSERT_EQ(first.skip(2), 2); // the new sender's announcement
        }
        for (const Case &c : cases) {
            SCOPED_TRACE(c.port);
            EXPECT_EQ(TUIO_Start(c.host, c.port), -1);
            EXPECT_EQ(g_cTuioServer.isStarted(), running);
        }
        if (running) {
            touch(0.25f);
            EXPECT_TRUE(framed(first, 0.25f));
        }
    }
}

TEST_F(TuioSwitchTest, SecondStartKeepsTheFirstPortUntilStopped)
{
    EXPECT_EQ(TUIO_Start("127.0.0.1", first.port()), 0);
    // The second start returns 0 but sending stays on the first port, as the quiet second receiver
    // shows.
    EXPECT_EQ(TUIO_Start("127.0.0.1", second.port()), 0);
    EXPECT_EQ(first.skip(2), 2); // the new sender's announcement
    touch(0.25f);
    EXPECT_TRUE(framed(first, 0.25f));
    EXPECT_TRUE(second.quiet());

    // Stopping sends a last cursor frame with fseq -1 and no alive ids, then one more message.
    EXPECT_EQ(TUIO_Stop(), 0);
    EXPECT_FALSE(g_cTuioServer.isStarted());
    auto stopped = first.next("/tuio/2Dcur");
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->fseq, -1);
    EXPECT_TRUE(stopped->alive.empty());
    EXPECT_EQ(first.skip(1), 1); // the empty object set

    EXPECT_EQ(TUIO_Start("127.0.0.1", second.port()), 0);
    EXPECT_EQ(second.skip(2), 2);
    touch(0.75f);
    EXPECT_TRUE(framed(second, 0.75f));
    touch(0.5f);
    EXPECT_TRUE(framed(second, 0.5f));
    EXPECT_TRUE(first.quiet());
}

TEST_F(TuioSwitchTest, StopWhenStoppedIsHarmless)
{
    // Two stops in a row both return 0, and a touch afterwards sends nothing.
    EXPECT_EQ(TUIO_Stop(), 0);
    EXPECT_EQ(TUIO_Stop(), 0);
    touch(0.5f);
    EXPECT_TRUE(first.quiet());
}

} // namespace
