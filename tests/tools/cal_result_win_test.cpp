// The draw-line result window: the line-test report parser, scaling,
// strokes by touch id, the idle clear, and reports handed over from the
// board layer's thread.
#include "tools/cal_result_win.h"

#include <QCoreApplication>
#include <QRegion>
#include <QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

#include "support/paint_spy.h"
#include <thread>

#include "boardcomm/irmult_frame_test.h"
#include "support/events_until.h"
#include "support/fake_display.h"

using namespace tavimo::test;

namespace {

// One touch record as the tests write it into a report: id and state go in as single bytes, x and
// y as 16-bit values.
struct Rec {
    int id, state, x, y;
};

// Builds a line-test report of len zeroed bytes. Bytes 2 and 3 hold the 0 and 1 that the parser
// checks, and byte 4 holds the record count. Records of 7 bytes follow from byte 5: id, the flag
// 0x11, state, then x and y, each low byte first. A count of -1000 means "use recs.size()". Any
// other count is written as given, so a test can claim more or fewer records than it writes.
QByteArray Report(const std::vector<Rec> &recs, int len = 64, int count = -1000)
{
    QByteArray r(len, '\0');
    r[2] = 0;
    r[3] = 1;
    // The count is cut to one byte, so 0x80 goes in as the raw byte 0x80.
    r[4] = static_cast<char>(count == -1000 ? static_cast<int>(recs.size()) : count);
    for (size_t k = 0; k < recs.size(); ++k) {
        // Record k starts at 5 + 7k; with eight records the last starts at 54 and ends at byte 60.
        const int at = 5 + 7 * static_cast<int>(k);
        r[at] = static_cast<char>(recs[k].id);
        r[at + 1] = 0x11;
        r[at + 2] = static_cast<char>(recs[k].state);
        r[at + 3] = static_cast<char>(recs[k].x & 0xFF);
        r[at + 4] = static_cast<char>((recs[k].x >> 8) & 0xFF);
        r[at + 5] = static_cast<char>(recs[k].y & 0xFF);
        r[at + 6] = static_cast<char>((recs[k].y >> 8) & 0xFF);
    }
    return r;
}

// The cases show the rules: a report needs at least 62 bytes and the exact header bytes, a count
// of 9 is refused, and a count of 0x80 is accepted with no points.
TEST(LineReport, TheParserTakesOnlyWellFormedReports)
{
    // Each copy breaks exactly one header byte, so a refusal can only come from that byte.
    QByteArray byte2 = Report({{1, 7, 10, 20}});
    byte2[2] = 1;
    QByteArray byte3 = Report({{1, 7, 10, 20}});
    byte3[3] = 0;
    const struct {
        const char *name;
        QByteArray report;
        bool valid;
        int points;
    } cases[] = {
        {"61 bytes", Report({{1, 7, 10, 20}}, 61), false, 0},
        {"62 bytes", Report({{1, 7, 10, 20}}, 62), true, 1},
        {"byte 2 not 0", byte2, false, 0},
        {"byte 3 not 1", byte3, false, 0},
        {"count 9", Report({}, 64, 9), false, 0},
        {"count 8",
         Report({{0, 7, 1, 1},
                 {1, 7, 1, 1},
                 {2, 7, 1, 1},
                 {3, 7, 1, 1},
                 {4, 7, 1, 1},
                 {5, 7, 1, 1},
                 {6, 7, 1, 1},
                 {7, 7, 1, 1}}),
         true, 8},
        {"count 0", Report({}), true, 0},
        {"count 0x80", Report({}, 64, 0x80), true, 0},
        {"empty", QByteArray(), false, 0},
    };
    for (const auto &c : cases) {
        QList<ResultPoint> points;
        EXPECT_EQ(ParseLineReport(c.report, &points), c.valid) << c.name;
        if (c.valid) {
            EXPECT_EQ(points.size(), c.points) << c.name;
        }
    }
    QList<ResultPoint> points;
    // Reading -3 and -5 back shows that the id and coordinates are read as signed. Reading 0x1234
    // shows that the low byte comes first.
    ASSERT_TRUE(ParseLineReport(Report({{-3, 4, 32767, -5}, {9, 7, 0x1234, 0x0102}}), &points));
    ASSERT_EQ(points.size(), 2);
    EXPECT_EQ(points[0].id, -3);
    EXPECT_EQ(points[0].state, 4);
    EXPECT_EQ(points[0].flag, 0x11);
    EXPECT_EQ(points[0].x, 32767);
    EXPECT_EQ(points[0].y, -5);
    EXPECT_EQ(points[1].x, 0x1234);
    EXPECT_EQ(points[1].y, 0x0102);
}

// Each pixel value is raw * 1920 / 32767, truncated toward zero. For example, 16384 gives 960.03,
// so 960; 100 gives 5.86, so 5; -5 gives -0.29, so 0; -32768 gives -1920.06, so -1920.
TEST(LineReport, PointsScaleOntoTheWindowTruncatingTowardZero)
{
    const struct {
        int raw, px;
    } cases[] = {{32767, 1920}, {16384, 960}, {100, 5}, {-5, 0}, {0, 0}, {-32768, -1920}};
    for (const auto &c : cases) {
        QList<ResultPoint> pts;
        ResultPoint p;
        p.x = c.raw;
        p.y = c.raw;
        pts << p;
        ScaleLinePoints(&pts, 1920, 1080);
        EXPECT_EQ(pts[0].x, c.px) << c.raw;
    }
}

// State 7 adds a point to its id's stroke and state 4 ends that stroke. The point with state 9 for
// id 2 does neither, which leaves that stroke at one point.
TEST(LineReport, StrokesOpenOnDownAndCloseOnRelease)
{
    auto pt = [](int id, int state, int x) {
        ResultPoint p;
        p.id = static_cast<qint8>(id);
        p.state = static_cast<quint8>(state);
        p.x = x;
        p.y = x;
        return p;
    };
    LineStrokes s;
    MergeLinePoints({pt(1, 7, 10), pt(2, 7, 20), pt(1, 7, 11), pt(3, 4, 5), pt(2, 9, 1)}, &s);
    EXPECT_EQ(s.open.size(), 2);
    EXPECT_EQ(s.open[1].size(), 2);
    EXPECT_EQ(s.open[2].size(), 1);
    EXPECT_FALSE(s.open.contains(3)); // a release of an id without stroke is dropped
    QVector<LineMark> marks;
    // Marks collect what a merge draws; a release adds no mark.
    MergeLinePoints({pt(1, 4, 99)}, &s, &marks);
    EXPECT_FALSE(s.open.contains(1));
    EXPECT_EQ(s.open[2].size(), 1);
    EXPECT_TRUE(marks.isEmpty()); // the release point draws nothing
    MergeLinePoints({pt(1, 7, 50)}, &s, &marks);
    EXPECT_EQ(s.open[1].size(), 1);
    ASSERT_EQ(marks.size(), 1);
    EXPECT_TRUE(marks[0].first); // a new stroke, not joined to the released one
    // Ids 1 and 25 get the same colour. A negative id still gets a valid colour.
    EXPECT_EQ(LineIdColor(1), LineIdColor(25));
    EXPECT_EQ(LineIdColor(0), QColor(255, 0, 0));
    EXPECT_EQ(LineIdColor(22), QColor(128, 0, 0));
    EXPECT_EQ(LineIdColor(13), QColor(160, 160, 164));
    EXPECT_TRUE(LineIdColor(-7).isValid());
}

// TearDown unsets the report hook and deletes the shared window, so each test starts with no
// window. The fake display is a single 640x480 screen, which is the geometry expected when the
// window is shown.
class DrawLine : public ::testing::Test {
protected:
    void TearDown() override
    {
        IRMULT_SetLineReportHook(nullptr);
        delete DrawLineWindow();
    }
    FakeDisplay display{{{0, 0, 640, 480}}};
};

// Counts the pixels that differ from the background grey 128,128,128; an empty canvas gives 0.
int DrawnPixels(const QImage &canvas)
{
    int n = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            n += canvas.pixel(x, y) != qRgb(128, 128, 128);
    return n;
}

// Counts the queued calls that reach some objects.
class QueuedCallCounter : public QObject {
public:
    // Filters every event in the application and counts the QEvent::MetaCall events, which are
    // queued invocations, sent to one of the targets. The filter is removed in the destructor, so
    // the counter must outlive only the calls it measures.
    explicit QueuedCallCounter(std::vector<const QObject *> targets) : m_targets(std::move(targets))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~QueuedCallCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    int calls = 0;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::MetaCall && std::find(m_targets.begin(), m_targets.end(), o) != m_targets.end())
            ++calls;
        // Returning false lets every counted call still run.
        return false;
    }

private:
    std::vector<const QObject *> m_targets;
};

TEST_F(DrawLine, ReportsDrawStrokesInTheirIdsColourAndTheIdleCheckClears)
{
    CalResultWin w;
    w.resize(640, 480);
    // Stopped: reports count but draw nothing.
    w.DataGeted(Report({{0, 7, 16384, 16384}}));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.DataRecvCount(), 1);
    EXPECT_TRUE(w.Strokes().open.isEmpty());

    w.startPlay();
    w.resize(640, 480);
    // Id 3 (green) from (100, 100) to (300, 100); id 0 a single point.
    w.DataGeted(Report({{3, 7, 100 * 32767 / 640 + 52, 100 * 32767 / 480 + 30}, {0, 7, 16384, 32767 / 2}}));
    w.DataGeted(Report({{3, 7, 300 * 32767 / 640 + 52, 100 * 32767 / 480 + 30}}));
    // A 61-byte report is too short to parse.
    w.DataGeted(Report({{3, 7, 1, 1}}, 61)); // invalid: nothing
    ASSERT_TRUE(EventsUntil([&] { return w.Strokes().open.value(3).size() == 2; }));
    EXPECT_EQ(w.DataRecvCount(), 3);
    const QImage &c = w.Canvas();
    // (200, 100) is midway along the green line from x 100 to x 300; 10 pixels below, the
    // background grey remains.
    EXPECT_EQ(c.pixelColor(200, 100), QColor(0, 255, 0));
    EXPECT_EQ(c.pixelColor(200, 110), QColor(128, 128, 128));
    // The single point is a small circle around (320, 239).
    EXPECT_EQ(c.pixelColor(320, 239), QColor(128, 128, 128));
    bool ring = false;
    for (int dx = -2; dx <= 2; ++dx)
        ring |= c.pixelColor(320 + dx, 237) == QColor(255, 0, 0) || c.pixelColor(320 + dx, 241) == QColor(255, 0, 0);
    EXPECT_TRUE(ring);

    // A check after new reports only notes the count; the next quiet one
    // clears the screen.
    w.checkDataRecvCount();
    EXPECT_EQ(w.Canvas().pixelColor(200, 100), QColor(0, 255, 0));
    w.checkDataRecvCount();
    EXPECT_EQ(w.Canvas().pixelColor(200, 100), QColor(128, 128, 128));
    EXPECT_TRUE(w.Strokes().open.isEmpty());
}

TEST_F(DrawLine, AWindowWithoutReportsIsNeverClearedAndKeysClearOrClose)
{
    CalResultWin w;
    w.startPlay();
    // Two checks with no reports at all leave the window as it is.
    w.checkDataRecvCount();
    w.checkDataRecvCount();
    EXPECT_EQ(w.DataRecvCount(), 0);
    w.DataGeted(Report({{5, 7, 100, 100}}));
    ASSERT_TRUE(EventsUntil([&] { return !w.Strokes().open.isEmpty(); }));
    // R leaves the strokes, C clears them, and Escape stops the window, hides it and sets
    // g_com_nIRMultLineStop to 1.
    QTest::keyRelease(&w, Qt::Key_R);
    EXPECT_FALSE(w.Strokes().open.isEmpty());
    QTest::keyRelease(&w, Qt::Key_C);
    EXPECT_TRUE(w.Strokes().open.isEmpty());
    g_com_nIRMultLineStop.store(0);
    QTest::keyRelease(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.Stopped());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(g_com_nIRMultLineStop.load(), 1);
    // A report after the close is dropped.
    w.DataGeted(Report({{5, 7, 100, 100}}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.Strokes().open.isEmpty());
}

TEST_F(DrawLine, TheLineTestThreadsReportsReachTheOneWindowOnTheUserInterfaceThread)
{
    // Before the window exists, a handed-over report goes nowhere.
    const QByteArray r = Report({{2, 7, 16384, 16384}});
    // With no window yet, this report is dropped; processEvents delivers anything queued before
    // the window appears.
    IRMULT_HandLineReport(reinterpret_cast<const unsigned char *>(r.constData()), r.size());
    QCoreApplication::processEvents();

    // ShowDrawLineWindow creates the one window and fills the fake screen with it; DrawLineWindow
    // returns the same pointer.
    CalResultWin *w = ShowDrawLineWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(DrawLineWindow(), w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->geometry(), QRect(0, 0, 640, 480));
    // Reports handed over on another thread arrive as queued calls and are merged only while the
    // test thread runs events, so EventsUntil waits for all three.
    std::thread lineTest([&r] {
        for (int i = 0; i < 3; ++i)
            IRMULT_HandLineReport(reinterpret_cast<const unsigned char *>(r.constData()), r.size());
    });
    lineTest.join();
    ASSERT_TRUE(EventsUntil([&] { return w->Strokes().open.value(2).size() == 3; }));
    EXPECT_EQ(w->DataRecvCount(), 3);

    // Closed and shown again: the same window, started afresh.
    w->close();
    // Showing a closed window again reuses the same object with cleared strokes and not stopped.
    EXPECT_EQ(ShowDrawLineWindow(), w);
    EXPECT_TRUE(w->Strokes().open.isEmpty());
    EXPECT_FALSE(w->Stopped());
    w->close();
    IRMULT_SetLineReportHook(nullptr);
    // Once the window is deleted, DrawLineWindow goes back to null.
    delete w;
    EXPECT_EQ(DrawLineWindow(), nullptr);
}

TEST_F(DrawLine, AStartedWindowShowsACleanPicture)
{
    CalResultWin *w = ShowDrawLineWindow();
    w->DataGeted(Report({{3, 7, 1000, 1000}, {4, 7, 16384, 16384}}));
    w->DataGeted(Report({{3, 7, 9000, 1000}}));
    ASSERT_TRUE(EventsUntil([&] { return w->Strokes().open.value(3).size() == 2; }));
    ASSERT_GT(DrawnPixels(w->Canvas()), 0);

    // Closed with strokes on it, a report still on its way, and shown again
    // for the next test: nothing of the run before is left.
    w->close();
    // This report is sent after the close, so it must not be drawn once the window is shown again.
    w->DataGeted(Report({{5, 7, 20000, 20000}}));
    ASSERT_EQ(ShowDrawLineWindow(), w);
    // The three passes let the late report arrive and be dropped before the canvas is checked.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(DrawnPixels(w->Canvas()), 0);
    EXPECT_TRUE(w->Strokes().open.isEmpty());

    // And it draws again.
    w->DataGeted(Report({{3, 7, 16384, 16384}}));
    ASSERT_TRUE(EventsUntil([&] { return DrawnPixels(w->Canvas()) > 0; }));
}

TEST_F(DrawLine, ReportsQueuedFasterThanTheWindowRunsAreTakenTogetherAndNoneIsLost)
{
    // Eight touches drawing a line each, 3000 reports in a burst while the
    // user-interface thread does not run: on a busy machine the window falls
    // this far behind the frame.
    constexpr int kReports = 3000;
    // In report i, touch k stands at x 100 + 10i and at the fixed y 2000 + 3000k, so each touch
    // draws one horizontal line.
    auto reportAt = [](int i) {
        std::vector<Rec> recs;
        for (int k = 0; k < 8; ++k)
            recs.push_back({k, 7, 100 + 10 * i, 2000 + 3000 * k});
        return Report(recs);
    };
    const struct {
        const char *name;
        std::function<void(CalResultWin *, const QByteArray &)> hand;
    } ways[] = {
        {"from the line-test thread",
         [](CalResultWin *, const QByteArray &r) {
             IRMULT_HandLineReport(reinterpret_cast<const unsigned char *>(r.constData()), r.size());
         }},
        {"to the window", [](CalResultWin *w, const QByteArray &r) { w->DataGeted(r); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        CalResultWin *w = ShowDrawLineWindow();
        ASSERT_EQ(w->width(), 640);
        // Counts the queued calls to both the window and the application during the burst.
        QueuedCallCounter queued({w, QCoreApplication::instance()});
        std::thread lineTest([&] {
            for (int i = 0; i < kReports; ++i)
                way.hand(w, reportAt(i));
        });
        lineTest.join();
        ASSERT_TRUE(EventsUntil([&] { return w->Strokes().open.value(7).size() == kReports; }));
        // One queued call takes what waits, not one call a report.
        EXPECT_LE(queued.calls, 4);
        EXPECT_EQ(w->DataRecvCount(), kReports);
        for (int k = 0; k < 8; ++k) {
            SCOPED_TRACE(k);
            const auto stroke = w->Strokes().open.value(k);
            ASSERT_EQ(stroke.size(), kReports);
            // The samples are i = 0, 997, 1994 and 2991, each compared with its scaled x.
            for (int i = 0; i < kReports; i += 997)
                EXPECT_EQ(stroke[i].x(), (100 + 10 * i) * 640 / 32767);
            // Drawn end to end, across the batches it came in.
            const int y = (2000 + 3000 * k) * 480 / 32767;
            // The last x is 30090 * 640 / 32767 = 587.7, so columns 2 to 586 are checked every 5
            // pixels in the touch's row. For touch 0 that row is 2000 * 480 / 32767, so row 29.
            for (int x = 2; x < (100 + 10 * (kReports - 1)) * 640 / 32767; x += 5)
                ASSERT_EQ(w->Canvas().pixelColor(x, y), LineIdColor(k)) << x;
        }
        w->close();
        IRMULT_SetLineReportHook(nullptr);
        delete w;
    }
}

TEST_F(DrawLine, AReportRepaintsOnlyWhatItDrew)
{
    CalResultWin *w = ShowDrawLineWindow();
    PaintSpy spy;
    w->installEventFilter(&spy);
    w->DataGeted(Report({{1, 7, 16384, 16384}}));
    // The whole window was painted once it showed.
    ASSERT_TRUE(EventsUntil([&] { return !w->Strokes().open.isEmpty() && !spy.region.isEmpty(); }));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // The region is reset only after the first full paint has been flushed, so only the move is
    // measured.
    spy.region = QRegion();
    // A short move of one touch.
    w->DataGeted(Report({{1, 7, 16384 + 500, 16384 + 300}}));
    ASSERT_TRUE(EventsUntil([&] { return !spy.region.isEmpty(); }));
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    w->removeEventFilter(&spy);
    const QRect drawn(QPoint(320, 240), QPoint(329, 244));
    EXPECT_TRUE(spy.region.contains(drawn));
    // The repainted area must stay under 1% of the window, which is 3072 pixels.
    EXPECT_LT(spy.region.boundingRect().width() * spy.region.boundingRect().height(), 640 * 480 / 100)
        << spy.region.boundingRect().width() << "x" << spy.region.boundingRect().height();
}

} // namespace
