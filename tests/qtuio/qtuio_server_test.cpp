// The program's TUIO server against a real UDP receiver on loopback.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "qtuio/qtuio_server.h"
#include "support/fake_clock.h"
#include "support/tuio_receiver.h"

using tavimo::test::FakeClock;
using tavimo::test::TuioBundle;
using tavimo::test::TuioReceiver;

namespace {

const char *const kCur = "/tuio/2Dcur";
const char *const kObj = "/tuio/2Dobj";

struct Contact {
    int id;
    float x;
    float y;
};

void ExpectEmptySet(const std::optional<TuioBundle> &b, const char *profile)
{
    ASSERT_TRUE(b) << "no " << profile << " bundle";
    EXPECT_EQ(b->error, "");
    EXPECT_EQ(b->profile, profile);
    EXPECT_TRUE(b->alive.empty());
    EXPECT_TRUE(b->sets.empty());
    EXPECT_EQ(b->fseq, -1);
}

class QTuioServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = std::make_unique<QTuioServer>("127.0.0.1", base.port());
        server->start("127.0.0.1", rx.port());
        ASSERT_TRUE(server->isStarted());
        // The new sender announces an empty cursor set and an empty object set.
        ExpectEmptySet(rx.next(), kCur);
        ExpectEmptySet(rx.next(), kObj);
    }

    // One report, 10 ms after the previous one, as a board sends them.
    void report(const std::vector<Contact> &contacts)
    {
        clock.advance(10);
        TUIOTOUCHREPORT r;
        TUIO_ClearReport(&r);
        for (const Contact &c : contacts)
            TUIO_AddContact(&r, c.id, c.x, c.y);
        server->updateTouchPoints(r.astPoint, r.nCount);
    }

    TuioBundle nextCursorBundle()
    {
        auto b = rx.next(kCur);
        EXPECT_TRUE(b) << "no cursor bundle";
        if (!b)
            return TuioBundle{};
        EXPECT_EQ(b->error, "");
        return *b;
    }

    FakeClock clock;
    TuioReceiver base;
    TuioReceiver rx;
    std::unique_ptr<QTuioServer> server;
};

TEST_F(QTuioServerTest, FirstTouchesGetSessionsFromZeroWithTheirPositions)
{
    report({{1, 0.25f, 0.75f}});
    TuioBundle b = nextCursorBundle();
    EXPECT_EQ(b.alive, std::vector<int>{0});
    ASSERT_EQ(b.sets.size(), 1u);
    EXPECT_EQ(b.sets[0].sessionId, 0);
    EXPECT_FLOAT_EQ(b.sets[0].x, 0.25f);
    EXPECT_FLOAT_EQ(b.sets[0].y, 0.75f);
    EXPECT_EQ(b.fseq, 0);

    // A second finger joins: a new session, and only the new cursor is set
    // because the first did not move.
    report({{1, 0.25f, 0.75f}, {2, 0.5f, 0.5f}});
    b = nextCursorBundle();
    EXPECT_EQ(b.alive, (std::vector<int>{0, 1}));
    ASSERT_EQ(b.sets.size(), 1u);
    EXPECT_EQ(b.sets[0].sessionId, 1);
    EXPECT_EQ(b.fseq, 1);
}

TEST_F(QTuioServerTest, SetCarriesSpeedsAndAccelerationPerSecond)
{
    report({{1, 0.1f, 0.1f}});
    nextCursorBundle();
    clock.advance(90); // the next report is 100 ms later
    report({{1, 0.4f, 0.5f}});
    TuioBundle b = nextCursorBundle();
    ASSERT_EQ(b.sets.size(), 1u);
    const auto &s = b.sets[0];
    EXPECT_FLOAT_EQ(s.x, 0.4f);
    EXPECT_FLOAT_EQ(s.y, 0.5f);
    EXPECT_NEAR(s.xSpeed, 3.0f, 1e-4);
    EXPECT_NEAR(s.ySpeed, 4.0f, 1e-4);
    EXPECT_NEAR(s.accel, 50.0f, 1e-3); // from rest to 5 units/s in 0.1 s
}

TEST_F(QTuioServerTest, MovesWithinTheThresholdSendNoSetMessage)
{
    struct Case {
        float dx;
        bool sent;
    };
    // The threshold is a squared distance of 0.00001, about 0.0032 units.
    const Case cases[] = {{0.0f, false}, {0.003f, false}, {0.0032f, true}, {0.01f, true}};
    float x = 0.2f;
    report({{1, x, 0.2f}});
    nextCursorBundle();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dx);
        report({{1, x + c.dx, 0.2f}});
        // A far move after it shows whether the small one went out first.
        report({{1, x + 0.1f, 0.2f}});
        if (c.sent) {
            TuioBundle small = nextCursorBundle();
            ASSERT_EQ(small.sets.size(), 1u);
            EXPECT_FLOAT_EQ(small.sets[0].x, x + c.dx);
        }
        TuioBundle far = nextCursorBundle();
        ASSERT_EQ(far.sets.size(), 1u);
        EXPECT_FLOAT_EQ(far.sets[0].x, x + 0.1f);
        x += 0.1f;
    }
}

TEST_F(QTuioServerTest, SmallMovesMeasureFromTheLastSentPosition)
{
    // Creeping by 0.002 per report: each step is below the threshold, but the
    // distance from the last sent position crosses it on the second step.
    report({{1, 0.5f, 0.5f}});
    nextCursorBundle();
    report({{1, 0.502f, 0.5f}});
    report({{1, 0.504f, 0.5f}});
    TuioBundle b = nextCursorBundle();
    ASSERT_EQ(b.sets.size(), 1u);
    EXPECT_FLOAT_EQ(b.sets[0].x, 0.504f);
    EXPECT_EQ(b.fseq, 2);
}

TEST_F(QTuioServerTest, StillTouchIsKeptAliveOncePerSecond)
{
    report({{1, 0.3f, 0.3f}, {2, 0.6f, 0.6f}});
    nextCursorBundle();
    clock.advance(1000);
    report({{1, 0.3f, 0.3f}, {2, 0.6f, 0.6f}});
    TuioBundle keepAlive = nextCursorBundle();
    EXPECT_EQ(keepAlive.alive, (std::vector<int>{0, 1}));
    EXPECT_TRUE(keepAlive.sets.empty());
    EXPECT_EQ(keepAlive.fseq, 1);
    auto objects = rx.next();
    ASSERT_TRUE(objects);
    EXPECT_EQ(objects->profile, kObj);
    EXPECT_TRUE(objects->alive.empty());
    EXPECT_EQ(objects->fseq, 1);

    // Within the same second a still frame sends nothing at all.
    report({{1, 0.3f, 0.3f}, {2, 0.6f, 0.6f}});
    report({{1, 0.3f, 0.3f}, {2, 0.9f, 0.6f}});
    auto b = rx.next();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->profile, kCur);
    EXPECT_EQ(b->fseq, 3);
    ASSERT_EQ(b->sets.size(), 1u);
    EXPECT_EQ(b->sets[0].sessionId, 1);
}

TEST_F(QTuioServerTest, EmptyReportEndsEveryCursor)
{
    report({{1, 0.1f, 0.1f}, {2, 0.2f, 0.2f}, {3, 0.3f, 0.3f}});
    nextCursorBundle();
    report({});
    TuioBundle b = nextCursorBundle();
    EXPECT_TRUE(b.alive.empty());
    EXPECT_TRUE(b.sets.empty());
    EXPECT_EQ(b.fseq, 1);

    // The next touch is a new session.
    report({{1, 0.1f, 0.1f}});
    b = nextCursorBundle();
    EXPECT_EQ(b.alive, std::vector<int>{3});
}

TEST_F(QTuioServerTest, ContactMissingFromAReportEndsOnlyItsOwnCursor)
{
    report({{1, 0.1f, 0.1f}, {2, 0.2f, 0.2f}, {3, 0.3f, 0.3f}});
    nextCursorBundle();
    // Contact 2 lifted: the parser packs 1 and 3 to the front.
    report({{1, 0.1f, 0.1f}, {3, 0.35f, 0.3f}});
    TuioBundle b = nextCursorBundle();
    EXPECT_EQ(b.alive, (std::vector<int>{0, 2}));
    ASSERT_EQ(b.sets.size(), 1u);
    EXPECT_EQ(b.sets[0].sessionId, 2);
}

TEST_F(QTuioServerTest, RepeatedTouchIdInOneReportIsOneCursor)
{
    report({{4, 0.1f, 0.1f}, {4, 0.9f, 0.9f}, {5, 0.5f, 0.5f}});
    TuioBundle b = nextCursorBundle();
    EXPECT_EQ(b.alive, (std::vector<int>{0, 1}));
    ASSERT_EQ(b.sets.size(), 2u);
    EXPECT_FLOAT_EQ(b.set(0)->x, 0.1f);

    report({{4, 0.1f, 0.1f}, {4, 0.9f, 0.9f}});
    b = nextCursorBundle();
    EXPECT_EQ(b.alive, std::vector<int>{0});

    // Nothing is left behind once the contact lifts.
    report({});
    b = nextCursorBundle();
    EXPECT_TRUE(b.alive.empty());
}

TEST_F(QTuioServerTest, EntryCountIsBoundedByTheRecord)
{
    std::vector<TUIOTOUCHPOINT> points(12);
    for (int i = 0; i < 12; i++) {
        points[i] = TUIOTOUCHPOINT{};
        points[i].nTouchId = i + 1;
        points[i].fX = 0.05f * i;
        points[i].fY = 0.5f;
    }
    struct Case {
        const TUIOTOUCHPOINT *points;
        int count;
        size_t alive;
    };
    const Case cases[] = {
        {points.data(), 12, 10},                         // more than the record holds: the first ten
        {points.data(), 3, 3},   {points.data(), -1, 0}, // a negative count reads nothing
        {points.data(), 2, 2},   {nullptr, 5, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        clock.advance(10);
        server->updateTouchPoints(c.points, c.count);
        TuioBundle b = nextCursorBundle();
        EXPECT_EQ(b.alive.size(), c.alive);
    }
}

TEST_F(QTuioServerTest, StopAnnouncesAnEmptySetAndFramesStop)
{
    report({{1, 0.5f, 0.5f}});
    nextCursorBundle();
    server->stop();
    EXPECT_FALSE(server->isStarted());
    ExpectEmptySet(rx.next(), kCur);
    ExpectEmptySet(rx.next(), kObj);

    report({{1, 0.6f, 0.6f}});
    server->start("127.0.0.1", rx.port());
    // Nothing came between the stop and the new sender's announcement.
    ExpectEmptySet(rx.next(), kCur);
    ExpectEmptySet(rx.next(), kObj);

    // A touch held across the restart starts afresh on the new sender.
    report({{1, 0.6f, 0.6f}});
    TuioBundle b = nextCursorBundle();
    EXPECT_EQ(b.alive, std::vector<int>{0});
    ASSERT_EQ(b.sets.size(), 1u);
    EXPECT_FLOAT_EQ(b.sets[0].x, 0.6f);
    EXPECT_EQ(b.fseq, 0);
}

TEST_F(QTuioServerTest, SecondStartKeepsTheFirstTarget)
{
    TuioReceiver other;
    server->start("127.0.0.1", other.port());
    report({{1, 0.5f, 0.5f}});
    nextCursorBundle();
    EXPECT_TRUE(other.quiet());
}

TEST(QTuioServerBase, AnnouncesAnEmptySetWhenBuiltAndWhenDestroyed)
{
    FakeClock clock;
    TuioReceiver base;
    auto server = std::make_unique<QTuioServer>("127.0.0.1", base.port());
    ExpectEmptySet(base.next(), kCur);
    ExpectEmptySet(base.next(), kObj);

    // Frames never go through the base, started or not.
    TuioReceiver frames;
    server->start("127.0.0.1", frames.port());
    clock.advance(10);
    TUIOTOUCHPOINT p{};
    p.nTouchId = 1;
    server->updateTouchPoints(&p, 1);
    server.reset();
    ExpectEmptySet(base.next(), kCur);
    ExpectEmptySet(base.next(), kObj);
    EXPECT_TRUE(base.quiet());
}

TEST(TuioTouchReport, ContactsArePackedFromTheFrontUpToTen)
{
    TUIOTOUCHREPORT r;
    TUIO_ClearReport(&r);
    EXPECT_EQ(r.nCount, 0);
    for (int i = 0; i < TUIO_MAX_TOUCH_POINTS; i++)
        EXPECT_EQ(TUIO_AddContact(&r, 10 - i, 0.1f * i, 0.2f), 0);
    EXPECT_EQ(TUIO_AddContact(&r, 42, 0.0f, 0.0f), -1);
    EXPECT_EQ(TUIO_AddContact(nullptr, 1, 0.0f, 0.0f), -1);
    ASSERT_EQ(r.nCount, TUIO_MAX_TOUCH_POINTS);
    EXPECT_EQ(r.astPoint[0].nTouchId, 10);
    EXPECT_EQ(r.astPoint[9].nTouchId, 1);
    EXPECT_EQ(r.astPoint[3].nState, TUIO_TOUCH_CONTACT);
    EXPECT_FLOAT_EQ(r.astPoint[3].fX, 0.3f);
    EXPECT_FLOAT_EQ(r.astPoint[3].fY, 0.2f);
}

} // namespace
