// The pen and hotkey test page: pen colours and lines by board kind, the
// board's own coordinates in the lines, key presses on the strips, and the
// end of the test status however the page closes.
#include "tools/hotkey_test.h"

#include <QDir>
#include <QFontMetrics>
#include <QPainter>
#include <QTest>
#include <algorithm>

#include "page_fixture.h"
#include "support/dejavu_app_font.h"
#include "support/paint_spy.h"
#include "touch/connect_pool.h"
#include "touch/screen_geometry.h"
#include "touch/service_modes.h"

namespace {

using namespace tavimo::test;

TEST(HotkeyTestRules, InfraredPenColours)
{
    const struct {
        int penID;
        bool own;
        QColor colour;
    } rows[] = {
        {0, false, {}},          {1, true, {255, 0, 0}}, {2, true, {0, 255, 0}}, {3, true, {255, 0, 255}},
        {4, true, {0, 0, 255}},  {5, true, {255, 0, 0}}, {8, true, {0, 0, 255}}, {9, true, {255, 0, 0}},
        {10, true, {0, 255, 0}}, {11, false, {}},        {-3, false, {}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.penID);
        QColor c;
        EXPECT_EQ(InfraredPenColour(r.penID, &c), r.own);
        if (r.own) {
            EXPECT_EQ(c, r.colour);
        }
    }
}

TEST(HotkeyTestRules, EmPensAndFamilies)
{
    const struct {
        int boardType, penType, penID;
        bool draws, own;
        QColor colour;
        int width;
    } rows[] = {
        {1, PEN_LEFTDOWN, 1, true, true, {255, 0, 0}, 2},
        {10, PEN_LEFTDOWN, 2, true, true, {0, 255, 0}, 2},
        {7, PEN_LEFTDOWN, 1, true, true, {128, 0, 128}, 2},
        {11, PEN_LEFTDOWN, 2, true, true, {153, 51, 0}, 2},
        {1, PEN_LEFTDOWN, 3, true, false, {}, 2},
        {1, PEN_LEFTUP, 2, true, true, {240, 255, 240}, 2},
        {1, PEN_RIGHTDOWN, 7, true, true, {255, 255, 0}, 2},
        {1, PEN_RESERVED, 1, true, true, {0, 0, 255}, 2},
        {1, PEN_ERASER, 1, true, true, {255, 255, 0}, 4},
        {1, PEN_BRUSHDOWN, 1, true, true, {30, 144, 255}, 4},
        {1, 13, 1, false, false, {}, 2},
        {1, 2, 1, false, false, {}, 2},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << r.boardType << "/" << r.penType << "/" << r.penID);
        const EmPenStyle s = EmPenStyleFor(r.boardType, r.penType, r.penID);
        EXPECT_EQ(s.drawsPoint, r.draws);
        EXPECT_EQ(s.ownColour, r.own);
        if (r.own) {
            EXPECT_EQ(s.colour, r.colour);
            EXPECT_EQ(s.width, r.width);
        }
    }
    EXPECT_EQ(TestPointFamilyOf(0, 1), TestPointFamily::Infrared);
    EXPECT_EQ(TestPointFamilyOf(13, 0), TestPointFamily::Infrared);
    EXPECT_EQ(TestPointFamilyOf(12, 0), TestPointFamily::Em);
    EXPECT_EQ(TestPointFamilyOf(7, 0), TestPointFamily::Infrared);
    EXPECT_EQ(TestPointFamilyOf(11, 1), TestPointFamily::Em);
    EXPECT_EQ(TestPointFamilyOf(7, 2), TestPointFamily::Other);
    EXPECT_EQ(TestPointFamilyOf(5, 0), TestPointFamily::Other);
    EXPECT_EQ(PenFrequency(1890000, 0), 0.0);
    EXPECT_EQ(BoardKindTextId(5), 0);
}

class HotkeyPage : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        saved = g_strForceKey;
        g_strForceKey.hotkeyFlag = 1;
        connectBoard(0, true);
    }
    void TearDown() override
    {
        page.reset();
        g_strForceKey = saved;
        PageTest::TearDown();
    }
    void connectBoard(int boardType, bool calibrated)
    {
        TestBoard b;
        b.comNo = 601;
        b.boardType = boardType;
        ASSERT_EQ(h->connect(b, calibrated), 0);
        seq = g_cPool.GetSeq(601);
        gui_seqNo = seq;
    }
    // Four keys on the left, right and bottom strips.
    void keyStripsOnEverySide()
    {
        HOTKEYINFO &hk = g_cPool.HotInfo[seq];
        hk.nKeyType = 0;
        hk.nHasLeftKey = hk.nHasRightKey = hk.nHasLevelKey = 4;
        hk.LeftRect = {0, 0, 1000, 4000};
    }
    void openPage()
    {
        page = std::make_unique<HotKeyTest>();
        page->drawBackgroundImage();
    }
    static TESTPOINTINFO Point(int penID, int penType, int orgX, int orgY, int pixX, int pixY, int parm1 = 0,
                               int parm2 = 0, int parm3 = 0, int parm4 = 0)
    {
        return TESTPOINTINFO{penID, penID, orgX, orgY, pixX, pixY, penType, 0, parm1, parm2, parm3, parm4};
    }
    QRgb at(int x, int y) const { return page->image().pixel(x, y); }
    int V() const { return 5 * page->rowY(); }

    FORCEKEYINFO saved{};
    int seq = -1;
    std::unique_ptr<HotKeyTest> page;
};

TEST_F(HotkeyPage, InfraredPensGetTheirColourAndLineWithTheBoardsValues)
{
    openPage();
    ASSERT_TRUE(page->isCalibrated());
    EXPECT_EQ(page->textX(), 720);
    EXPECT_EQ(page->rowY(), 135);
    const struct {
        int penID;
        int r, g, b;
    } rows[] = {{1, 255, 0, 0}, {2, 0, 255, 0}, {3, 255, 0, 255}, {4, 0, 0, 255}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.penID);
        const int px = 300 + 40 * r.penID;
        page->drawAdjustPointImage(601, 0, Point(r.penID, PEN_LEFTDOWN, 100, 2345, px, 700));
        EXPECT_TRUE(SameColour(at(px, 700), r.r, r.g, r.b));
        // Each pen its own line: V - 20 + 20 x pen id in the page's line
        // steps; the values are the board's, never offset.
        EXPECT_EQ(page->textAt(V() + page->lineOffset(20 * r.penID - 20)),
                  QString::asprintf("PenID:%d, X:%6d, Y:%6d", r.penID, 100, 2345));
        EXPECT_EQ(page->textAt(V() + page->lineOffset(-70)), QString::asprintf(" penID: %d, penType: %d", r.penID, 1));
    }
    g_nFrequenceTimes = 3;
    page->drawAdjustPointImage(601, 0, Point(1, PEN_LEFTDOWN, 100, 2345, 500, 700));
    EXPECT_EQ(page->textAt(V()), QString::asprintf("PenID:%d, X:%6d, Y:%6d", 1, 300, 7035));

    // The pen tray's state bits, bit 3 first.
    page->drawAdjustPointImage(601, 0, Point(1, PEN_TRAY, 0, 0, 0, 0, 7, 0x5));
    EXPECT_EQ(page->textAt(V() + page->lineOffset(-20)), QStringLiteral("PEN_TRAY:    7, params:(0x5) 0 1 0 1"));
}

TEST_F(HotkeyPage, UncalibratedBoardShowsItsLinesButNoPoints)
{
    h.reset();
    h = std::make_unique<PipelineHarness>();
    connectBoard(0, false);
    openPage();
    EXPECT_FALSE(page->isCalibrated());
    EXPECT_EQ(page->textAt(page->rowY() + page->lineOffset(-40)), GetLangStr(160));
    const QRgb before = at(400, 700);
    page->drawAdjustPointImage(601, 0, Point(1, PEN_LEFTDOWN, 10, 20, 400, 700));
    EXPECT_EQ(at(400, 700), before);
    EXPECT_EQ(page->textAt(V()), QString::asprintf("PenID:%d, X:%6d, Y:%6d", 1, 10, 20));
}

TEST_F(HotkeyPage, CompositeBoardTakesInfraredAndEmRulesByTheSignal)
{
    g_cPool.ConInfo[seq].boardType = 7;
    g_cPool.ConInfo[seq].nFreqClock = 1890000;
    openPage();
    page->drawAdjustPointImage(601, 0, Point(3, PEN_LEFTDOWN, 1, 2, 300, 600));
    EXPECT_TRUE(SameColour(at(300, 600), 255, 0, 255));
    page->drawAdjustPointImage(601, 1, Point(1, PEN_LEFTDOWN, 1, 2, 320, 600, 1000));
    EXPECT_TRUE(SameColour(at(320, 600), 128, 0, 128));
    EXPECT_EQ(page->textAt(V() + page->lineOffset(-20)), QStringLiteral("PenID:1, X:     1, Y:     2, Freq:1890.00"));
    // Kind 13 of an EM pen: only the two frequencies, 0 for no periods.
    const QRgb before = at(340, 600);
    page->drawAdjustPointImage(601, 1, Point(1, 13, 1, 2, 340, 600, 0, 0, 0, 1000));
    EXPECT_EQ(at(340, 600), before);
    EXPECT_EQ(page->textAt(V() + page->lineOffset(30)), QStringLiteral("Freq1:  0.00, Freq2:1890.00"));
    // The second EM pen writes one line lower.
    page->drawAdjustPointImage(601, 1, Point(2, PEN_LEFTDOWN, 5, 6, 360, 600, 0));
    EXPECT_EQ(page->textAt(V()), QStringLiteral("PenID:2, X:     5, Y:     6, Freq:  0.00"));
    EXPECT_TRUE(SameColour(at(360, 600), 153, 51, 0));
}

TEST_F(HotkeyPage, BoardLineNamesTheKindAndTheConnection)
{
    gui_nTestComNo = 601;
    g_cPool.ConInfo[seq].boardType = 5; // a kind without a name
    openPage();
    EXPECT_EQ(page->textAt(page->rowY()), QStringLiteral("   ") + GetLangStr(307) + QStringLiteral("601"));
    g_cPool.ConInfo[seq].boardType = 0;
    page->drawBackgroundImage();
    EXPECT_EQ(page->textAt(page->rowY()), GetLangStr(2) + QStringLiteral("   ") + GetLangStr(307) + "601");
}

TEST_F(HotkeyPage, KeyPressesMarkTheTouchInsideTheKey)
{
    HOTKEYINFO &hk = g_cPool.HotInfo[seq];
    hk.nKeyType = 0;
    hk.nHasLeftKey = 4;
    hk.LeftRect = {0, 0, 1000, 4000};
    openPage();
    ASSERT_EQ(page->sidePitch(), 135); // 1080 x 3 / 4 / (4 + 2)
    // Released keys are plum.
    EXPECT_TRUE(SameColour(at(19, 135 + 139 + 60), 221, 160, 221));
    page->drawLeftKeyImage(1, 0, 500, 2000, 0, 0);
    // x: 500 x 30 / 1000 + 4; y: 1 x (4 + 135) + 135 + 2000 x 135 / 4000.
    EXPECT_TRUE(SameColour(at(19, 341), 255, 0, 0));
    EXPECT_EQ(page->textAt(V() + page->lineOffset(-45)),
              GetLangStr(331) + QStringLiteral("  Left Button:1, offSetX:500, offSetY:2000"));
    page->drawLeftKeyImageUp();
    page->drawPenUpImage();
    EXPECT_TRUE(SameColour(at(19, 341), 221, 160, 221));
    EXPECT_EQ(page->textAt(V() + page->lineOffset(-70)), GetLangStr(330));

    // A key of no extent: the line, but no dot and no division.
    hk.LeftRect = {0, 0, 0, 4000};
    const QRgb before = at(19, 341);
    page->drawLeftKeyImage(1, 0, 500, 2000, 0, 0);
    EXPECT_EQ(at(19, 341), before);
    EXPECT_FALSE(page->textAt(V() + page->lineOffset(-45)).isEmpty());

    // Strips switched off: nothing at all.
    g_strForceKey.hotkeyFlag = 0;
    page->drawBackgroundImage();
    page->drawLeftKeyImage(1, 0, 500, 2000, 0, 0);
    EXPECT_TRUE(page->textAt(V() + page->lineOffset(-45)).isEmpty());
    EXPECT_TRUE(SameColour(at(19, 135 + 139 + 60), 100, 100, 100));
}

TEST_F(HotkeyPage, AReportRepaintsOnlyWhatChanged)
{
    openPage();
    page->resize(page->image().size());
    page->show();
    PaintSpy spy;
    page->installEventFilter(&spy);
    ASSERT_TRUE(EventsUntil([&] { return !spy.region.isEmpty(); }));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    spy.region = QRegion();
    page->drawAdjustPointImage(601, 0, Point(1, PEN_LEFTDOWN, 100, 200, 400, 700));
    ASSERT_TRUE(EventsUntil([&] { return !spy.region.isEmpty(); }));
    long long area = 0;
    for (const QRect &r : spy.region)
        area += static_cast<long long>(r.width()) * r.height();
    EXPECT_LT(area, 1920LL * 1080 / 20) << "a few lines and a point, not the page: "
                                        << spy.region.boundingRect().width() << "x"
                                        << spy.region.boundingRect().height() << " " << spy.region.rectCount();
    EXPECT_TRUE(spy.region.contains(QPoint(400, 700)));
    page->removeEventFilter(&spy);
}

// Every line the page erases before writing reads as if written alone on its
// grey box: the box of the line below leaves its descenders, the box is as
// wide as the line, and a shorter line leaves nothing of a longer one.
TEST_F(HotkeyPage, EachLineIsWholeOnItsOwnBoxInBothLanguages)
{
    DejaVuAppFont font;
    ASSERT_TRUE(font.ok()) << "fonts-dejavu-core is needed";
    const QString savedLang = g_strLangCode;
    keyStripsOnEverySide();
    // A board's strip sizes: in English the bottom strip's line then runs
    // past the page's usual line width.
    HOTKEYINFO &hk = g_cPool.HotInfo[seq];
    hk.nHeight = 140;
    hk.nInterval = 14;
    hk.RightKeySize = {140, 140, 14};
    hk.LeftKeySize = {140, 140, 14};
    hk.LeftOff = hk.RightOff = hk.LevelOff = 40;
    g_cPool.ConInfo[seq].boardType = 2; // its pen lines are the longest: they carry the resistance
    g_cPool.ConInfo[seq].ActScreenX = 1920;
    g_cPool.ConInfo[seq].ActScreenY = 1080;
    gui_nTestComNo = 601;
    QFont f = QApplication::font();
    f.setPointSize(15);
    const QFontMetrics fm(f);
    const QRgb red = qRgb(255, 0, 0), white = qRgb(255, 255, 255);

    for (const char *code : {"ENG", "CHS"}) {
        SCOPED_TRACE(code);
        g_strLangCode = QString::fromLatin1(code);
        openPage();
        const int x = page->textX(), r = page->rowY();
        // The lines stand at least a box apart, and the box holds the font.
        EXPECT_GE(page->lineOffset(20), page->boxAbove() + page->boxBelow() + 1);
        EXPECT_GE(page->boxAbove(), fm.ascent());
        EXPECT_GE(page->boxBelow(), fm.descent());

        // Pens 1 to 3 on three lines one step apart, under the pen-id line.
        for (int pen = 1; pen <= 3; ++pen)
            page->drawAdjustPointImage(601, 0, Point(pen, PEN_LEFTDOWN, 123456, 654321, 300, 700, 99999));
        // A long key line, then a shorter one in its place.
        page->drawLeftKeyImage(1, 0, 123456, 654321, 0, 0);
        const int keyY = V() + page->lineOffset(-45);
        const int longInk = fm.boundingRect(page->textAt(keyY)).right();
        page->drawLeftKeyImage(1, 0, 5, 6, 0, 0);
        const QString shortLine = page->textAt(keyY);
        ASSERT_FALSE(shortLine.isEmpty());
        int stale = 0;
        for (int px = x + fm.boundingRect(shortLine).right() + 2; px <= x + longInk; ++px)
            for (int py = keyY - fm.ascent(); py <= keyY + fm.descent(); ++py) {
                const QRgb c = page->image().pixel(px, py);
                stale += qRed(c) > 160 && qGreen(c) < 110 ? 1 : 0;
            }
        EXPECT_EQ(stale, 0) << "the longer key line's end is still there";

        struct Line {
            int y;
            QRgb colour;
        };
        const std::vector<Line> lines = {
            {r + page->lineOffset(60), white},
            {r + page->lineOffset(80), white},
            {r + page->lineOffset(100), white},
            {V() + page->lineOffset(-70), white},
            {keyY, red},
            {V(), white},
            {V() + page->lineOffset(20), white},
            {V() + page->lineOffset(40), white},
        };
        for (const Line &l : lines) {
            const QString text = page->textAt(l.y);
            SCOPED_TRACE(text.toStdString());
            ASSERT_FALSE(text.isEmpty()) << l.y;
            // The same text drawn alone on the erase grey.
            const QRect ink = fm.boundingRect(text).translated(x, l.y);
            QImage alone(page->image().size(), page->image().format());
            alone.fill(QColor(128, 128, 128));
            QPainter p(&alone);
            p.setFont(f);
            p.setPen(QColor(l.colour));
            p.drawText(QPoint(x, l.y), text);
            p.end();
            int differ = 0;
            for (int py = ink.top(); py <= ink.bottom(); ++py)
                for (int px = ink.left(); px <= ink.right(); ++px)
                    differ += page->image().pixel(px, py) != alone.pixel(px, py) ? 1 : 0;
            EXPECT_EQ(differ, 0) << "pixels of the line differ from the line alone";
        }
        QDir().mkpath(QStringLiteral(TAVIMO_BUILD_DIR "/screenshots"));
        page->image()
            .copy(QRect(x - 10, r - 60, 1100, 5 * r + 260 - r))
            .save(QStringLiteral(TAVIMO_BUILD_DIR "/screenshots/hotkey_test_lines_") + QLatin1String(code) +
                  QStringLiteral(".png"));
    }
    g_strLangCode = savedLang;
}

// The calibration points' labels on the page as it stands once every line
// of the pen box is written (ten pens, the tray, a key, the pen speeds), in
// both languages and at the page's sizes: each label stands clear of the key
// strips and of the pen box (from the pen-id line to the tenth pen's, which
// may run to the page's right edge), on the page, apart from the other
// labels and nearer its own point than any other. In the grab its box holds
// no pixel of a strip or of a line's erase box, and its glyphs are whole.
TEST_F(HotkeyPage, PointLabelsStandClearOfTheStripsAndThePenBox)
{
    DejaVuAppFont font;
    ASSERT_TRUE(font.ok()) << "fonts-dejavu-core is needed";
    const QString savedLang = g_strLangCode;
    keyStripsOnEverySide();
    // The camera board's two points more, along the top between the middle
    // and the corners.
    CalPoints points = PipelineHarness::GridPoints();
    points[15] = {35815, 5096};
    points[16] = {97255, 5096};
    QFont f = QApplication::font();
    f.setPointSize(15);
    const QFontMetrics fm(f);
    const QColor ink(255, 255, 200);
    auto countInk = [&](const QImage &img, const QRect &box) {
        int n = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                n += img.pixelColor(x, y) == ink ? 1 : 0;
        return n;
    };

    // (Below some 800 pixels in Chinese the ten pens' lines fill the lower
    // part of the page, and a bottom label finds its place far up.)
    for (const QSize size : {QSize(1920, 1080), QSize(1280, 1024), QSize(2560, 1440)})
        for (const int kind : {0, int(BOARD_TYPE_CCD)})
            for (const char *code : {"ENG", "CHS"}) {
                SCOPED_TRACE(testing::Message()
                             << size.width() << "x" << size.height() << ", board kind " << kind << ", " << code);
                g_strLangCode = QString::fromLatin1(code);
                h->display.setScreens({{0, 0, size.width(), size.height()}});
                Pub_FreshScreenInfo();
                CONNECTINFO &ci = g_cPool.ConInfo[seq];
                ci.boardType = kind;
                ci.ActScreenX = size.width();
                ci.ActScreenY = size.height();
                ci.ActScreenStartX = ci.ActScreenStartY = 0;
                ASSERT_EQ(h->calibrate(601, points), 0);
                openPage();
                ASSERT_EQ(page->image().size(), size);
                page->resize(size);
                for (int pen = 1; pen <= 10; ++pen)
                    page->drawAdjustPointImage(601, 0, Point(pen, PEN_LEFTDOWN, 123456, 654321, 300, 700, 99999));
                page->drawAdjustPointImage(601, 0, Point(1, PEN_TRAY, 0, 0, 0, 0, 7, 0x5));
                page->drawLeftKeyImage(1, 0, 123456, 654321, 0, 0);
                page->UpdatePenSpeed();
                const QImage shot = page->grab().toImage();

                const int w = size.width(), hgt = size.height(), side = page->sidePitch(), level = page->levelPitch();
                ASSERT_GT(side, 0);
                ASSERT_GT(level, 0);
                // Four keys a strip, 4 apart, outlines included.
                const QRect strips[3] = {
                    QRect(4, hgt / 8, 31, 3 * (4 + side) + side + 1),
                    QRect(w - 35, hgt / 8, 31, 3 * (4 + side) + side + 1),
                    QRect(w / 8, hgt - 50, 3 * (4 + level) + level + 1, 31),
                };
                // The pen box: the erase boxes from the pen-id line to the
                // tenth pen's, outlines included.
                const int v = 5 * page->rowY();
                QRect penBox;
                for (int y = v + page->lineOffset(-70) - page->boxAbove();
                     y <= v + page->lineOffset(180) + page->boxBelow(); ++y)
                    for (int x = page->textX(); x < w; ++x)
                        if (shot.pixelColor(x, y) == QColor(128, 128, 128))
                            penBox |= QRect(x - 1, y - 1, 3, 3);
                ASSERT_GE(penBox.width(), 550);

                const std::vector<HotKeyTest::PointLabel> &labels = page->pointLabels();
                ASSERT_EQ(labels.size(), kind == BOARD_TYPE_CCD ? 11u : 9u);
                std::vector<QString> texts;
                for (const HotKeyTest::PointLabel &l : labels) {
                    SCOPED_TRACE(l.text.toStdString());
                    texts.push_back(l.text);
                    EXPECT_TRUE(shot.rect().contains(l.box)) << "off the page";
                    for (const QRect &strip : strips)
                        EXPECT_FALSE(l.box.intersects(strip)) << "on a strip";
                    EXPECT_FALSE(l.box.intersects(penBox)) << "in the pen box";
                    for (const HotKeyTest::PointLabel &other : labels) {
                        if (&other == &l)
                            continue;
                        EXPECT_FALSE(l.box.intersects(other.box)) << "on " << other.text.toStdString();
                        const QPoint toOwn = l.box.center() - l.point, toOther = l.box.center() - other.point;
                        EXPECT_LT(toOwn.manhattanLength(), toOther.manhattanLength())
                            << "nearer the point of " << other.text.toStdString();
                    }
                    // Nothing of a strip or an erase box in the grab, and
                    // every glyph pixel of the label alone.
                    int foreign = 0;
                    const QRect around = l.box.adjusted(-1, -1, 1, 1) & shot.rect();
                    for (int y = around.top(); y <= around.bottom(); ++y)
                        for (int x = around.left(); x <= around.right(); ++x) {
                            const QColor c = shot.pixelColor(x, y);
                            foreign += c == QColor(221, 160, 221) || c == QColor(128, 128, 128) ? 1 : 0;
                        }
                    EXPECT_EQ(foreign, 0) << "pixels of a strip or a line's box";
                    QImage alone(size, QImage::Format_RGB32);
                    alone.fill(QColor(100, 100, 100));
                    QPainter p(&alone);
                    p.setFont(f);
                    p.setPen(ink);
                    p.drawText(QPoint(l.box.x(), l.box.y() + fm.ascent()), l.text);
                    p.end();
                    const int whole = countInk(alone, l.box.adjusted(-2, -2, 2, 2) & alone.rect());
                    EXPECT_GT(whole, 0);
                    EXPECT_EQ(countInk(shot, l.box.adjusted(-2, -2, 2, 2) & shot.rect()), whole)
                        << "glyphs cut or covered";
                }
                // The bottom middle and the right middle, which stood on the
                // strips.
                EXPECT_NE(std::find(texts.begin(), texts.end(), QStringLiteral("[66535,127974]")), texts.end());
                EXPECT_NE(std::find(texts.begin(), texts.end(), QStringLiteral("[127974,66535]")), texts.end());
                if (size == QSize(1920, 1080) && kind == 0) {
                    QDir().mkpath(QStringLiteral(TAVIMO_BUILD_DIR "/screenshots"));
                    shot.save(QStringLiteral(TAVIMO_BUILD_DIR "/screenshots/hotkey_test_labels_") +
                              QLatin1String(code) + QStringLiteral(".png"));
                }
            }
    g_strLangCode = savedLang;
}

TEST_F(HotkeyPage, EveryWayOutEndsTheTestStatus)
{
    const std::vector<std::pair<const char *, std::function<void(HotKeyTest &)>>> ways = {
        {"escape", [](HotKeyTest &p) { QTest::keyClick(&p, Qt::Key_Escape); }},
        {"close request", [](HotKeyTest &p) { p.close(); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.first);
        Pub_StartTestMode();
        ASSERT_EQ(g_cPool.ConInfo[seq].comStatus, COM_STATUS_TEST_PAGE);
        openPage();
        EXPECT_EQ(gui_WidgetType, WIDGET_HOTKEY_TEST);
        page->show();
        way.second(*page);
        EXPECT_FALSE(page->isVisible());
        EXPECT_EQ(g_cPool.ConInfo[seq].comStatus, COM_STATUS_NORMAL);
        EXPECT_EQ(gui_WidgetType, WIDGET_NONE);
        EXPECT_EQ(page->cursor().shape(), Qt::ArrowCursor);
    }
}

} // namespace
