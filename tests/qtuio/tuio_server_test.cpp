// The TUIO sender: cursor ids, removal and packet splitting.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "qtuio/tuio_server.h"
#include "support/fake_clock.h"
#include "support/tuio_receiver.h"

using tavimo::test::FakeClock;
using tavimo::test::TuioBundle;
using tavimo::test::TuioReceiver;
using TUIO::TuioCursor;
using TUIO::TuioServer;
using TUIO::TuioTime;

namespace {

// Members are built in declaration order, so rx already has its port when server is constructed.
// The server's two-bundle start announcement is drained in SetUp.
class TuioSenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(rx.skip(2), 2); // the announcement
    }

    // Each frame moves the clock 10 ms first, so every frame has a later time. An update within
    // the same frame is ignored.
    void frame()
    {
        clock.advance(10);
        server.initFrame(TuioTime::sessionTime());
    }

    FakeClock clock;
    TuioReceiver rx;
    TuioServer server{"127.0.0.1", rx.port(), 1500};
};

TEST_F(TuioSenderTest, FirstCursorsGetSessionAndCursorIdsFromZero)
{
    frame();
    TuioCursor *a = server.addTuioCursor(0.1f, 0.1f);
    TuioCursor *b = server.addTuioCursor(0.9f, 0.9f);
    EXPECT_EQ(a->getSessionID(), 0);
    EXPECT_EQ(a->getCursorID(), 0);
    EXPECT_EQ(b->getSessionID(), 1);
    EXPECT_EQ(b->getCursorID(), 1);
}

TEST_F(TuioSenderTest, FreedIdBelowTheHighestIsReused)
{
    frame();
    TuioCursor *a = server.addTuioCursor(0.1f, 0.1f);
    server.addTuioCursor(0.9f, 0.9f);
    frame();
    server.removeTuioCursor(a);
    EXPECT_EQ(server.freeCursorCount(), 1);
    frame();
    TuioCursor *c = server.addTuioCursor(0.8f, 0.8f);
    EXPECT_EQ(c->getCursorID(), 0);
    EXPECT_EQ(c->getSessionID(), 2); // sessions are never reused
    EXPECT_EQ(server.freeCursorCount(), 0);
}

// The new cursors are all at 0.45. B was at 0.5, a distance of 0.05, and A at 0.1, a distance of
// 0.35, so id 1 goes first, then 0. Id 2 is still in use, so the third cursor gets the new id 3.
TEST_F(TuioSenderTest, FreeIdsAreReusedNearestFirst)
{
    frame();
    TuioCursor *a = server.addTuioCursor(0.1f, 0.1f);
    TuioCursor *b = server.addTuioCursor(0.5f, 0.5f);
    server.addTuioCursor(0.9f, 0.9f);
    frame();
    server.removeTuioCursor(a);
    server.removeTuioCursor(b);
    frame();
    EXPECT_EQ(server.addTuioCursor(0.45f, 0.5f)->getCursorID(), 1); // B's place
    EXPECT_EQ(server.addTuioCursor(0.45f, 0.5f)->getCursorID(), 0); // the one left
    EXPECT_EQ(server.addTuioCursor(0.45f, 0.5f)->getCursorID(), 3); // none free
    EXPECT_EQ(server.maxCursorId(), 3);
}

// From 0.5, A at 0.25 and B at 0.75 are both 0.25 away. B was freed first, so its id 1 is taken.
TEST_F(TuioSenderTest, EqualDistanceTakesTheFirstFreed)
{
    frame();
    TuioCursor *a = server.addTuioCursor(0.25f, 0.5f);
    TuioCursor *b = server.addTuioCursor(0.75f, 0.5f);
    server.addTuioCursor(0.9f, 0.9f);
    frame();
    server.removeTuioCursor(b);
    server.removeTuioCursor(a);
    frame();
    EXPECT_EQ(server.addTuioCursor(0.5f, 0.5f)->getCursorID(), 1);
}

TEST_F(TuioSenderTest, RemovingTheHighestDropsFreeIdsAboveTheNewHighest)
{
    frame();
    TuioCursor *c0 = server.addTuioCursor(0.1f, 0.1f);
    TuioCursor *c1 = server.addTuioCursor(0.2f, 0.2f);
    TuioCursor *c2 = server.addTuioCursor(0.3f, 0.3f);
    frame();
    server.removeTuioCursor(c1); // below the highest: kept free
    EXPECT_EQ(server.freeCursorCount(), 1);
    server.removeTuioCursor(c2); // the highest: 0 is now highest, 1 is dropped
    EXPECT_EQ(server.maxCursorId(), 0);
    EXPECT_EQ(server.freeCursorCount(), 0);
    frame();
    // No id is free and the highest is 0, so the new cursor gets 1. Removing c0 then frees 0,
    // which lies below the new highest.
    EXPECT_EQ(server.addTuioCursor(0.2f, 0.2f)->getCursorID(), 1);
    frame();
    server.removeTuioCursor(c0);
    EXPECT_EQ(server.freeCursorCount(), 1);
}

TEST_F(TuioSenderTest, LastCursorGoneClearsEveryId)
{
    frame();
    TuioCursor *a = server.addTuioCursor(0.1f, 0.1f);
    TuioCursor *b = server.addTuioCursor(0.2f, 0.2f);
    frame();
    server.removeTuioCursor(a);
    server.removeTuioCursor(b);
    EXPECT_EQ(server.cursorCount(), 0);
    EXPECT_EQ(server.freeCursorCount(), 0);
    EXPECT_EQ(server.maxCursorId(), -1);
    frame();
    EXPECT_EQ(server.addTuioCursor(0.9f, 0.9f)->getCursorID(), 0);
}

TEST_F(TuioSenderTest, UpdateWithinTheSameFrameIsIgnored)
{
    frame();
    TuioCursor *a = server.addTuioCursor(0.1f, 0.1f);
    server.updateTuioCursor(a, 0.7f, 0.7f);
    EXPECT_FLOAT_EQ(a->getX(), 0.1f);
    frame();
    server.updateTuioCursor(a, 0.7f, 0.7f);
    EXPECT_FLOAT_EQ(a->getX(), 0.7f);
    EXPECT_EQ(a->getPath().size(), 2u);
}

// A request of 1500 bundles up to 1500 bytes and splits 60 cursors. A request of 100 is checked
// against 576 and still splits. A request of 1 MiB is checked against 65536, and all 60 cursors
// fit one bundle.
TEST(TuioSenderSplit, ManyCursorsAreSplitIntoBundlesThatFitThePacket)
{
    struct Case {
        int requested;
        size_t limit;
        bool split;
    };
    const Case cases[] = {{1500, 1500, true}, {100, 576, true}, {1 << 20, 65536, false}};
    const int kCursors = 60;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.requested);
        FakeClock clock;
        TuioReceiver rx;
        TuioServer server("127.0.0.1", rx.port(), c.requested);
        ASSERT_EQ(rx.skip(2), 2);
        clock.advance(10);
        server.initFrame(TuioTime::sessionTime());
        std::vector<int> sessions;
        for (int i = 0; i < kCursors; i++)
            sessions.push_back(server.addTuioCursor(i / 60.0f, 0.5f)->getSessionID());
        server.commitFrame();

        std::multiset<int> setSessions;
        int bundles = 0;
        // Bundles are read until 60 sets have arrived. The multiset keeps duplicates, so a cursor
        // sent twice fails the final comparison.
        while (setSessions.size() < static_cast<size_t>(kCursors)) {
            auto b = rx.next();
            ASSERT_TRUE(b) << "after " << setSessions.size() << " set messages";
            EXPECT_EQ(b->error, "");
            EXPECT_LE(b->bytes, c.limit);
            EXPECT_EQ(b->alive, sessions); // every bundle lists the whole set
            EXPECT_EQ(b->fseq, 0);
            EXPECT_FALSE(b->sets.empty());
            for (const auto &s : b->sets)
                setSessions.insert(s.sessionId);
            bundles++;
        }
        EXPECT_EQ(setSessions, std::multiset<int>(sessions.begin(), sessions.end()));
        EXPECT_EQ(bundles > 1, c.split);
        // Nothing may follow the frame's bundles.
        EXPECT_TRUE(rx.quiet());
    }
}

TEST(TuioSenderSocket, InvalidTargetSendsNothing)
{
    struct Case {
        const char *host;
        int port;
    };
    // The targets are port 0, port 65536, a null host and an empty host. None of them yields a
    // socket.
    const Case cases[] = {{"127.0.0.1", 0}, {"127.0.0.1", 65536}, {nullptr, 3333}, {"", 3333}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.port);
        TuioServer server(c.host, c.port, 1500);
        EXPECT_FALSE(server.hasSocket());
        server.initFrame(TuioTime::sessionTime());
        server.addTuioCursor(0.5f, 0.5f);
        server.commitFrame(); // harmless without a socket
    }
}

// A contact held for hours is updated every frame: its path keeps only the
// newest positions, oldest first, so its memory stays flat.
TEST(TuioSenderPath, HeldContactKeepsOnlyTheNewestPositions)
{
    FakeClock clock;
    TuioServer server("127.0.0.1", 0, 1500); // no socket: only the cursor is looked at
    constexpr int kFrames = 100000;
    constexpr int kKept = 128;
    // x cycles through 0 to 0.999 every 1000 frames, so the 128 kept positions all differ and
    // their order can be checked.
    auto xOf = [](int frame) { return static_cast<float>(frame % 1000) / 1000.0f; };
    server.initFrame(TuioTime::sessionTime());
    TuioCursor *c = server.addTuioCursor(xOf(0), 0.5f);
    server.commitFrame();

    size_t longest = c->getPath().size();
    for (int f = 1; f <= kFrames; ++f) {
        clock.advance(1);
        server.initFrame(TuioTime::sessionTime());
        server.updateTuioCursor(c, xOf(f), 0.5f);
        server.commitFrame();
        longest = std::max(longest, c->getPath().size());
        // At frame 64 the path holds 65 points: the first position plus one per update.
        if (f == kKept / 2) {
            EXPECT_EQ(c->getPath().size(), static_cast<size_t>(f + 1)) << "a short path keeps every point";
        }
    }
    EXPECT_EQ(longest, static_cast<size_t>(kKept));
    // After 100000 frames, the path must hold frames 99873 to 100000, oldest first. The loop ends
    // with f equal to 100001.
    int f = kFrames - kKept + 1;
    for (const TUIO::TuioPoint &p : c->getPath())
        EXPECT_FLOAT_EQ(p.getX(), xOf(f++));
    EXPECT_EQ(f, kFrames + 1);
}

} // namespace
