// The frame test's pictures drawn offscreen from the worker's maps: the
// signal image in both views, the receiver and sender grids and the fault
// list, with pixel checks at the places the layout computes.
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

#include "foundation/config_globals.h"
#include "foundation/lang_text.h"
#include "foundation/model_tables.h"
#include "frame_fixture.h"
#include "support/dejavu_app_font.h"
#include "support/temp_folders.h"
#include "support/texts_fit.h"
#include "tools/multi_ir_img_widget.h"
#include "tools/tube_grids.h"

using namespace tavimo::test;

namespace {

QColor At(const QImage &img, int x, int y)
{
    return img.pixelColor(x, y);
}

// Text is drawn smoothed: its pixels are shades of its colour.
bool IsReddish(const QColor &c)
{
    return c.red() > 150 && c.green() < 110 && c.blue() < 110;
}

const QColor kRed(255, 0, 0), kCyan(0, 255, 255), kYellow(255, 255, 0), kBlack(0, 0, 0);
const QColor kGreen(0, 128, 0), kMagenta(139, 0, 139);

class FrameViews : public FrameFixture {
protected:
    // Four receivers (one a side) of ten beams each, every beam steady at
    // 1100 over an average of 1000 but for one low beam of receiver 1.
    void SetUp() override
    {
        FrameFixture::SetUp();
        g_stMultiIRInfo = SyntheticFrame(1, 10, 10);
        fillMaps(1100, 1000);
        lowSender = g_stMultiIRInfo.startid[1] + 3;
        setBeam(1, lowSender, 100, 1000);
    }
    int lowSender = 0;
};

TEST_F(FrameViews, TheNormalViewDrawsCurvesBarsAndTheBasicLevelPerBeam)
{
    MultiIRImgWidget w;
    QSignalSpy count(&w, &MultiIRImgWidget::errRecvNumText);
    QSignalSpy wave(&w, &MultiIRImgWidget::waveHighText);
    w.SetBasicValue(500);
    w.SetTestStart(1);
    const QImage img = w.grab().toImage();
    // Two images of 20 beams (the halves), not of the 40 senders.
    ASSERT_EQ(img.size(), QSize(60, 480));

    // M = 5000, H = 200: value 1100 at y 156, average 1000 at y 160, basic
    // 500 at y 180; a deviation of 100 gives a bar of 4 rows, 900 of 36.
    const struct {
        int x, y;
        QColor colour;
        const char *what;
    } cases[] = {
        {20 + 5, 2, kCyan, "steady beam: short cyan bar"},
        {20 + 5, 10, kBlack, "under the bar"},
        {20 + 5, 156, kGreen, "value curve"},
        {20 + 5, 160, kMagenta, "average curve"},
        {20 + 5, 180, kYellow, "basic line"},
        {20 + 5, 195, kBlack, "no low bar"},
        {20 + 13, 2, kRed, "faulty beam: red bar"},
        {20 + 13, 35, kRed, "faulty bar 36 rows"},
        {20 + 13, 40, kBlack, "below the faulty bar"},
        {20 + 13, 190, kRed, "low bar from the basic line down"},
        {20 + 5, 240 + 2, kCyan, "second image"},
        {20 + 5, 240 + 156, kGreen, "second image value curve"},
        {20 + 13, 240 + 190, kBlack, "second image: no low beam"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(At(img, c.x, c.y), c.colour) << c.what << " at " << c.x << "," << c.y;

    ASSERT_FALSE(count.isEmpty());
    EXPECT_EQ(count.last().at(0).toString(), QStringLiteral("0"));
    EXPECT_EQ(wave.last().at(0).toString(), QString());
    EXPECT_EQ(g_gui_listErrRecv, (QList<int>{1}));
    EXPECT_EQ(g_gui_listErrSend, (QList<int>{lowSender}));
    EXPECT_EQ(g_gui_listErrValue, (QList<int>{100}));
    // The saved picture holds the same images on light gray.
    const QImage &saved = w.SaveImage();
    ASSERT_EQ(saved.size(), QSize(60, 480));
    EXPECT_EQ(At(saved, 20 + 13, 190), kRed);
    EXPECT_EQ(At(saved, 59, 230), QColor(Qt::lightGray));
}

// The value scale's numbers stand whole in the 20 pixels left of the images,
// each within the rows up to the next mark: drawn as the picture draws them
// (cut to their box), they look the same as drawn uncut.
TEST_F(FrameViews, TheValueScaleShowsEveryNumberWhole)
{
    DejaVuAppFont font;
    ASSERT_TRUE(font.ok()) << "fonts-dejavu-core is needed";
    const struct {
        int eightBit, max, step;
    } cases[] = {{0, 5000, 500}, {0, 4500, 500}, {1, 350, 50}, {0, 9000, 500}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.max);
        g_gui_nMultiIR8BitMode = c.eightBit;
        g_gui_nMultiIRImgMaxValue = c.max;
        MultiIRImgWidget w;
        w.SetTestStart(1);
        w.grab();
        const QImage &saved = w.SaveImage();
        ASSERT_EQ(saved.size(), QSize(60, 480));

        const QFont scale = FrameScaleFont(w.font(), c.max, c.step);
        const QFontMetrics fm(scale);
        const int rows = 200 * c.step / c.max;
        QImage uncut(saved.size(), saved.format());
        uncut.fill(Qt::lightGray);
        QPainter p(&uncut);
        p.setFont(scale);
        for (int base : {199, 439})
            for (int k = 0; k <= c.max / c.step; ++k) {
                const QString number = QString::number(k * c.step);
                EXPECT_LE(fm.horizontalAdvance(number), 20) << number.toStdString();
                EXPECT_LE(fm.height(), rows) << number.toStdString();
                p.setPen(Qt::black);
                p.drawText(QRect(0, base - k * rows, 20, rows), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                           number);
                p.setPen(QColor("green"));
                p.drawLine(10, base - k * rows, 20, base - k * rows);
            }
        p.end();
        int differ = 0;
        for (int y = 0; y < saved.height(); ++y)
            for (int x = 0; x < 20; ++x)
                differ += saved.pixel(x, y) != uncut.pixel(x, y) ? 1 : 0;
        EXPECT_EQ(differ, 0) << "a scale number is cut";
        QDir().mkpath(QStringLiteral(TAVIMO_BUILD_DIR "/screenshots"));
        saved.save(QStringLiteral(TAVIMO_BUILD_DIR "/screenshots/frame_scale_%1.png").arg(c.max));
    }
    g_gui_nMultiIR8BitMode = 0;
    g_gui_nMultiIRImgMaxValue = 5000;
}

TEST_F(FrameViews, NothingIsDrawnOrRecordedBeforeATestStarts)
{
    MultiIRImgWidget w;
    QSignalSpy count(&w, &MultiIRImgWidget::errRecvNumText);
    w.grab();
    EXPECT_TRUE(count.isEmpty());
    EXPECT_TRUE(g_gui_listErrSend.isEmpty());
    EXPECT_EQ(w.SaveImgToFile(), -1);
    // A double click only clears the selection.
    QSignalSpy view(&w, &MultiIRImgWidget::showRecvImgWidget);
    QTest::mouseDClick(&w, Qt::LeftButton, Qt::NoModifier, QPoint(25, 100));
    EXPECT_EQ(w.ViewMode(), 1);
    EXPECT_EQ(w.DetailRecv(), -1);
    EXPECT_TRUE(view.isEmpty());
}

TEST_F(FrameViews, ADoubleClickOpensTheDetailViewOfAReceiverAndAnotherReturns)
{
    MultiIRImgWidget w;
    w.SetBasicValue(500);
    w.SetTestStart(1);
    w.grab();
    QSignalSpy grid(&w, &MultiIRImgWidget::showRecvImgWidget);
    QSignalSpy info(&w, &MultiIRImgWidget::recvInfoText);

    // Outside every receiver's columns: the view stays.
    QTest::mouseDClick(&w, Qt::LeftButton, Qt::NoModifier, QPoint(30, 100));
    EXPECT_EQ(w.ViewMode(), 1);
    EXPECT_EQ(w.DetailRecv(), -1);
    EXPECT_TRUE(grid.isEmpty());

    QTest::mouseDClick(&w, Qt::LeftButton, Qt::NoModifier, QPoint(35, 100));
    ASSERT_EQ(w.ViewMode(), 0);
    EXPECT_EQ(w.DetailRecv(), 1);
    ASSERT_EQ(grid.size(), 1);
    EXPECT_FALSE(grid.last().at(0).toBool());
    ASSERT_FALSE(info.isEmpty());
    EXPECT_FALSE(info.last().at(0).toString().isEmpty());

    // One receiver across the desktop: (1920 - 40) / 10 = 188 pixels a beam;
    // the bars are 30 % high in this view.
    w.grab(); // the paint sizes the widget to the view
    const QImage img = w.grab().toImage();
    ASSERT_EQ(img.size(), QSize(1920, 240));
    const int low = 20 + 3 * 188 + 94, steady = 20 + 5 * 188 + 94;
    EXPECT_EQ(At(img, low, 190), kRed);
    EXPECT_EQ(At(img, low, 2), kRed);
    EXPECT_EQ(At(img, low, 12), kBlack); // 36 rows x 30 % = 10
    EXPECT_EQ(At(img, steady, 156), kGreen);
    EXPECT_EQ(At(img, steady, 190), kBlack);

    // Anywhere in the detail view: back to the normal view and the grid.
    QTest::mouseDClick(&w, Qt::LeftButton, Qt::NoModifier, QPoint(900, 100));
    EXPECT_EQ(w.ViewMode(), 1);
    EXPECT_TRUE(grid.last().at(0).toBool());
    w.grab();
    EXPECT_EQ(w.grab().toImage().size(), QSize(60, 480));
}

TEST_F(FrameViews, AReceiverWithoutSendersHasNoDetailView)
{
    g_stMultiIRInfo.nSendNum[2] = 0;
    MultiIRImgWidget w;
    w.SetTestStart(1);
    EXPECT_FALSE(w.SetDetailRecv(2));
    EXPECT_FALSE(w.SetDetailRecv(60));
    ASSERT_TRUE(w.SetDetailRecv(1));
    ASSERT_TRUE(w.SetViewMode(0));
    // The model changes under the detail view: the paint falls back.
    g_stMultiIRInfo.nSendNum[1] = 0;
    w.grab();
    EXPECT_EQ(w.ViewMode(), 1);
    EXPECT_FALSE(w.SetViewMode(0));
}

TEST_F(FrameViews, ManyFaultyBeamsRestartTheAveragesUnlessTheSenderGridIsOpen)
{
    g_stMultiIRInfo = SyntheticFrame(4, 40, 20);
    const struct {
        int faulty;
        int senderGridOpen;
        int restarted;
    } cases[] = {{60, 0, 0}, {61, 0, 1}, {61, 1, 0}};
    for (const auto &c : cases) {
        clearMaps();
        fillMaps(1000, 1000);
        int n = 0;
        const MULTIIRINFO &m = g_stMultiIRInfo;
        for (int r = 0; r < m.nTotalRecvNum; ++r)
            for (int s = m.startid[r]; s <= m.endid[r]; ++s)
                if (n++ < c.faulty)
                    setBeam(r, s, 1000, 2000);
        g_gui_nSndInfoOpen = c.senderGridOpen;
        g_com_nIRMultTestResetAvg.store(0);
        MultiIRImgWidget w;
        w.SetTestStart(1);
        w.grab();
        EXPECT_EQ(g_com_nIRMultTestResetAvg.load(), c.restarted) << c.faulty << " open " << c.senderGridOpen;
    }
}

TEST_F(FrameViews, SaturatedAndUnevenReceiversRaiseTheirMessages)
{
    MultiIRImgWidget w;
    QSignalSpy count(&w, &MultiIRImgWidget::errRecvNumText);
    QSignalSpy wave(&w, &MultiIRImgWidget::waveHighText);
    QSignalSpy diff(&w, &MultiIRImgWidget::recvDiffText);
    w.SetTestStart(1);
    // Receivers 0 and 1 saturated (2 of 4); 8-bit off.
    for (int r = 0; r < 2; ++r)
        for (int s = g_stMultiIRInfo.startid[r]; s <= g_stMultiIRInfo.endid[r]; ++s)
            setBeam(r, s, 4000, 4000);
    w.grab();
    EXPECT_EQ(count.last().at(0).toString(), QStringLiteral("2"));
    EXPECT_TRUE(wave.last().at(0).toString().contains(QStringLiteral("波形过高")));
    // Every pair straddles a corner in a frame of one receiver a side.
    EXPECT_TRUE(diff.isEmpty());

    // Two receivers a side: the bottom pair differs by more than 1000.
    g_stMultiIRInfo = SyntheticFrame(2, 10, 5);
    clearMaps();
    fillMaps(1100, 1100);
    for (int s = g_stMultiIRInfo.startid[1]; s <= g_stMultiIRInfo.endid[1]; ++s)
        setBeam(1, s, 2200, 2200);
    w.grab();
    ASSERT_FALSE(diff.isEmpty());
    EXPECT_TRUE(diff.last().at(0).toString().contains(QStringLiteral("编号为:0和1")));
    EXPECT_EQ(wave.last().at(0).toString(), QString());
}

TEST_F(FrameViews, AFrameWithMoreReceiversThanTheMapsShowsTheFirstSixty)
{
    MULTIIRINFO m = SyntheticFrame(1, 10, 10);
    m.nTotalRecvNum = 80;
    for (int r = 0; r < 80; ++r) {
        m.startid[r] = 0;
        m.endid[r] = 4;
        m.nSendNum[r] = 5;
    }
    g_stMultiIRInfo = m;
    fillMaps(1100, 1000);
    MultiIRImgWidget w;
    w.SetTestStart(1);
    // 60 receivers of 5 beams: halves of 150.
    w.grab();
    EXPECT_EQ(w.grab().toImage().size(), QSize(190, 480));
}

TEST_F(FrameViews, SavingKeepsTheFolderForTheNextSave)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString dir = temp.path();
    MultiIRImgWidget w;
    w.SetTestStart(1);
    w.grab();
    const struct {
        QString name;
        int result;
    } cases[] = {
        {QString(), -2},
        {dir + QStringLiteral("/round.png"), 0},
        {dir + QStringLiteral("/round.bmp"), 0},
        {dir + QStringLiteral("/round.nosuchformat"), -1},
    };
    for (const auto &c : cases) {
        std::snprintf(g_gui_szMultiIRImgPath, sizeof g_gui_szMultiIRImgPath, "%s", "before");
        QString offered;
        w.SetFileNameAsker([&](const QString &folder) {
            offered = folder;
            return c.name;
        });
        EXPECT_EQ(w.SaveImgToFile(), c.result) << c.name.toStdString();
        EXPECT_EQ(offered, QStringLiteral("before"));
        if (c.result == 0) {
            EXPECT_EQ(QString::fromLocal8Bit(g_gui_szMultiIRImgPath), dir);
            QImage back(c.name);
            ASSERT_FALSE(back.isNull());
            EXPECT_EQ(back.size(), w.SaveImage().size());
        } else {
            EXPECT_STREQ(g_gui_szMultiIRImgPath, "before");
        }
    }
}

class TubeGrids : public FrameViews {};

TEST_F(TubeGrids, TheReceiverGridPaintsGoodAndFaultyReceiversAtTheirCells)
{
    // Receiver 2 sees only low values.
    for (int s = g_stMultiIRInfo.startid[2]; s <= g_stMultiIRInfo.endid[2]; ++s)
        setBeam(2, s, 100, 100);
    RecvImgWidget grid;
    grid.SetBasicValue(500);
    grid.OnInitWidget();
    const QImage hidden = grid.grab().toImage();
    EXPECT_EQ(hidden.size(), QSize(400, 300));
    const RecvGridLayout &l = grid.Layout();
    ASSERT_EQ(l.cells, 4);
    EXPECT_NE(At(hidden, l.cell[2].center().x(), l.cell[2].center().y()), kRed) << "painted before the show flag";

    grid.SetShowFlag(1);
    const QImage img = grid.grab().toImage();
    for (int r = 0; r < 4; ++r) {
        const QPoint c = l.cell[r].center();
        EXPECT_EQ(At(img, c.x(), c.y()) == kRed, r == 2) << "receiver " << r;
        EXPECT_EQ(grid.FaultFlag(r), r == 2 ? 1 : 0);
    }
    EXPECT_EQ(At(img, 200, 5), kBlack); // the frame line

    // An idle frame (no values) shows every receiver red.
    clearMaps();
    const QImage idle = grid.grab().toImage();
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(At(idle, l.cell[r].center().x(), l.cell[r].center().y()), kRed);
}

TEST_F(TubeGrids, TheReceiverGridHoldsAFrameWithMoreReceiversThanCells)
{
    g_stMultiIRInfo = SyntheticFrame(15, 40, 20); // 60 receivers
    fillMaps(1100, 1000);
    RecvImgWidget grid;
    grid.SetBasicValue(500);
    grid.OnInitWidget();
    grid.SetShowFlag(1);
    const QImage img = grid.grab().toImage();
    EXPECT_EQ(grid.Layout().cells, RECV_GRID_CELLS);
    for (int r = 0; r < RECV_GRID_CELLS; ++r)
        EXPECT_EQ(grid.FaultFlag(r), 0) << r;
    EXPECT_EQ(grid.FaultFlag(RECV_GRID_CELLS), 1);
    EXPECT_FALSE(img.isNull());
}

TEST_F(TubeGrids, ADoubleClickedReceiverOpensItsDetailViewAndHidesTheGrid)
{
    g_stMultiIRInfo.nSendNum[3] = 0;
    MultiIRImgWidget image;
    image.SetTestStart(1);
    RecvImgWidget grid;
    grid.SetSignalImage(&image);
    grid.OnInitWidget();
    grid.show();
    QSignalSpy chosen(&grid, &RecvImgWidget::receiverSelected);
    const RecvGridLayout &l = grid.Layout();

    // Before the show flag: nothing.
    QTest::mouseDClick(&grid, Qt::LeftButton, Qt::NoModifier, l.cell[1].center());
    EXPECT_TRUE(chosen.isEmpty());
    grid.SetShowFlag(1);
    // An empty spot and a receiver without senders change nothing.
    QTest::mouseDClick(&grid, Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
    QTest::mouseDClick(&grid, Qt::LeftButton, Qt::NoModifier, l.cell[3].center());
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_TRUE(grid.isVisible());
    EXPECT_EQ(image.ViewMode(), 1);

    QTest::mouseDClick(&grid, Qt::LeftButton, Qt::NoModifier, l.cell[1].center());
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.last().at(0).toInt(), 1);
    EXPECT_EQ(grid.SelectIndex(), 1);
    EXPECT_EQ(image.ViewMode(), 0);
    EXPECT_EQ(image.DetailRecv(), 1);
    EXPECT_FALSE(grid.isVisible());
}

TEST_F(TubeGrids, TheSenderGridPaintsFaultySendersRedAndTellsTheWindowWhenItCloses)
{
    g_nMultiIRBasic = 500;
    g_nMultiIRDiff = 15;
    g_nMultiIRCompare = 33;
    // Bottom sender 3 is seen only by the top receiver (2); make it low.
    setBeam(2, 3, 100, 100);
    g_gui_nSndInfoOpen = 1;
    SendImgWidget grid;
    QSignalSpy back(&grid, &SendImgWidget::backToTestWindow);
    const QImage img = grid.grab().toImage();
    ASSERT_EQ(img.size(), QSize(1920, 1080));
    const SendGridLayout &l = grid.Layout();
    EXPECT_EQ(grid.FaultFlag(3), 1);
    EXPECT_EQ(grid.FaultFlag(5), 0);
    EXPECT_EQ(At(img, l.cell[3].center().x(), 1000), kRed);
    EXPECT_NE(At(img, l.cell[5].center().x(), 1000), kRed);
    // PCB boundary marker of the bottom side.
    const QLine mark = l.marker[MULTIIR_BOTTOM][0];
    EXPECT_EQ(At(img, mark.x1(), 1060), kBlack);

    grid.show();
    QTest::keyClick(&grid, Qt::Key_Escape);
    EXPECT_EQ(back.size(), 1);
    EXPECT_EQ(g_gui_nSndInfoOpen, 0);
}

// The frames the grids are checked with: the shipped models, the tests' own
// frame, and synthetic ones from one receiver a side to more than the
// receiver grid holds, evenly and unevenly spread.
std::vector<std::pair<std::string, MULTIIRINFO>> GridFrames()
{
    std::vector<std::pair<std::string, MULTIIRINFO>> frames;
    const std::vector<MULTIIRINFO> savedModels(std::begin(g_astMultiIRModel), std::end(g_astMultiIRModel));
    const int savedCount = g_nMultiIRModelNum;
    {
        TempFolders folders;
        const QString models = QString::fromStdString(folders.useConfigFolder()) + QStringLiteral("/multi_ir.dat");
        for (const char *file : {TAVIMO_SOURCE_DIR "/resources/Config/multi_ir.dat",
                                 TAVIMO_SOURCE_DIR "/tests/tools/data/multi_ir_sim_frame.dat"}) {
            QFile::remove(models);
            EXPECT_TRUE(QFile::copy(QString::fromLatin1(file), models)) << file;
            EXPECT_EQ(ReadMultiIRDat(), 0) << file;
            for (int n = 0; n < g_nMultiIRModelNum; ++n)
                frames.emplace_back(g_astMultiIRModel[n].acSubType, g_astMultiIRModel[n]);
        }
    }
    std::copy(savedModels.begin(), savedModels.end(), std::begin(g_astMultiIRModel));
    g_nMultiIRModelNum = savedCount;
    EXPECT_GE(frames.size(), 3u) << "the shipped models and the tests' frame";
    for (int perSide : {1, 3, 6, 9, 12})
        frames.emplace_back(std::to_string(perSide) + " a side", SyntheticFrame(perSide, 40, 10));
    MULTIIRINFO uneven = SyntheticFrame(13, 40, 10);
    const int sides[4] = {20, 5, 20, 5};
    std::copy(std::begin(sides), std::end(sides), uneven.sideRecvNum);
    uneven.nTotalRecvNum = 50;
    frames.emplace_back("20, 5, 20, 5", uneven);
    frames.emplace_back("60 receivers", SyntheticFrame(15, 40, 20));
    return frames;
}

// What the circle drawn into `cell` covers, its outline included.
QRectF CircleArea(const QRect &cell)
{
    return QRectF(cell.x(), cell.y(), cell.width() + 1, cell.height() + 1);
}

// At least a pixel between the two.
bool Clear(const QRectF &a, const QRectF &b)
{
    return !a.adjusted(-1, -1, 1, 1).intersects(b);
}

// How far a number stands from the circle drawn into `cell`.
qreal FromCircle(const QRectF &number, const QRect &cell)
{
    const QRectF circle = CircleArea(cell);
    const QPointF c = circle.center();
    const qreal dx = std::max({0.0, number.left() - c.x(), c.x() - number.right()});
    const qreal dy = std::max({0.0, number.top() - c.y(), c.y() - number.bottom()});
    return std::max(0.0, std::hypot(dx, dy) - circle.width() / 2);
}

// With both mirrorings the top side's circles stand half a step further
// right than a mirror image would put them: in the frame of 9 a side its
// last circle lies against the left side's first (27), with the left side's
// next as near. No place there is nearer 27's circle than both of those; its
// number is only clear of them.
bool Wedged(const std::string &frame, int mirroring, int receiver)
{
    return frame == "9 a side" && mirroring == 3 && receiver == 27;
}

// Every receiver's number painted whole, apart from every other number and
// every circle, inside the frame lines, and nearer its own circle than any
// other (the first model's "20" ran into "19", "10" and "11" into their
// circles).
TEST_F(TubeGrids, ReceiverNumbersStandClearOfEachOtherAndOfEveryCircle)
{
    DejaVuAppFont font;
    ASSERT_TRUE(font.ok()) << "fonts-dejavu-core is needed";
    const QString savedLang = g_strLangCode;
    const std::vector<std::pair<std::string, MULTIIRINFO>> frames = GridFrames();
    const QRectF inside(6, 6, RECV_GRID_W - 11, RECV_GRID_H - 11);
    for (const char *code : {"ENG", "CHS"}) {
        g_strLangCode = QString::fromLatin1(code);
        for (const auto &frame : frames)
            for (int mirroring = 0; mirroring < 4; ++mirroring) {
                SCOPED_TRACE(testing::Message() << code << ", " << frame.first << ", mirroring " << mirroring);
                g_stMultiIRInfo = frame.second;
                g_nMultiIRMirroring = mirroring;
                RecvImgWidget grid;
                grid.OnInitWidget();
                grid.SetShowFlag(1);
                const RecvGridLayout &l = grid.Layout();
                std::vector<QRectF> box(static_cast<size_t>(l.cells));
                for (const PaintedText &t : PaintedTexts(grid)) {
                    bool number = false;
                    const int r = t.text.toInt(&number);
                    ASSERT_TRUE(number && r >= 0 && r < l.cells) << t.text.toStdString();
                    ASSERT_TRUE(box[static_cast<size_t>(r)].isNull()) << r << " painted twice";
                    box[static_cast<size_t>(r)] = t.box;
                    EXPECT_TRUE(t.room.contains(t.box)) << r << " is cut";
                }
                for (int r = 0; r < l.cells; ++r) {
                    const QRectF &b = box[static_cast<size_t>(r)];
                    ASSERT_FALSE(b.isNull()) << r << " is not painted";
                    EXPECT_TRUE(inside.contains(b)) << r << " on the frame line";
                    for (int j = 0; j < l.cells; ++j) {
                        EXPECT_TRUE(Clear(b, CircleArea(l.cell[j]))) << r << " touches the circle of " << j;
                        if (j != r) {
                            EXPECT_TRUE(Clear(b, box[static_cast<size_t>(j)])) << r << " touches " << j;
                            // The painted box is up to a pixel smaller than the laid-out one.
                            if (!Wedged(frame.first, mirroring, r)) {
                                EXPECT_LT(FromCircle(b, l.cell[r]), FromCircle(b, l.cell[j]) + 1)
                                    << r << " stands nearer the circle of " << j;
                            }
                        }
                    }
                }
                if (mirroring == 0 && frame.first == "MIR65") {
                    QDir().mkpath(QStringLiteral(TAVIMO_BUILD_DIR "/screenshots"));
                    grid.grab().save(QStringLiteral(TAVIMO_BUILD_DIR "/screenshots/receiver_grid_MIR65_") +
                                     QLatin1String(code) + QStringLiteral(".png"));
                }
            }
    }
    g_strLangCode = savedLang;
}

// The hovered sender's number stands whole inside the desktop and clear of
// every circle, at the corners and the middle of each side.
TEST_F(TubeGrids, TheHoveredSendersNumberStandsClearOfEveryCircle)
{
    DejaVuAppFont font;
    ASSERT_TRUE(font.ok()) << "fonts-dejavu-core is needed";
    std::vector<std::pair<std::string, MULTIIRINFO>> frames = GridFrames();
    frames.resize(1); // the first shipped model
    frames.emplace_back("960 senders", SyntheticFrame(1, 240, 10));
    for (const QSize desk : {QSize(1920, 1080), QSize(1280, 720), QSize(1024, 768)})
        for (const auto &frame : frames)
            for (int mirroring = 0; mirroring < 4; ++mirroring) {
                SCOPED_TRACE(testing::Message() << desk.width() << "x" << desk.height() << ", " << frame.first
                                                << ", mirroring " << mirroring);
                display.setScreens({{0, 0, desk.width(), desk.height()}});
                g_stMultiIRInfo = frame.second;
                g_nMultiIRMirroring = mirroring;
                SendImgWidget grid;
                const SendGridLayout &l = grid.Layout();
                ASSERT_EQ(grid.size(), desk);
                for (int side = 0, first = 0; side < 4; first += l.sideCount[side++]) {
                    const int n = l.sideCount[side];
                    for (const int s : {first, first + n / 2, first + n - 1}) {
                        // A cell holds the points past its top-left edge.
                        QMouseEvent move(QEvent::MouseMove, l.cell[s].topLeft() + QPoint(1, 1), Qt::NoButton,
                                         Qt::NoButton, Qt::NoModifier);
                        QCoreApplication::sendEvent(&grid, &move);
                        const std::vector<PaintedText> texts = PaintedTexts(grid);
                        ASSERT_EQ(texts.size(), 1u) << s;
                        const PaintedText &t = texts.front();
                        EXPECT_EQ(t.text, QString::number(s));
                        EXPECT_TRUE(QRectF(grid.rect()).contains(t.box)) << s << " leaves the desktop";
                        EXPECT_TRUE(t.room.contains(t.box)) << s << " is cut";
                        for (int j = 0; j < l.cells; ++j)
                            EXPECT_TRUE(Clear(t.box, CircleArea(l.cell[j]))) << s << " touches the circle of " << j;
                    }
                }
            }
}

TEST_F(TubeGrids, TheFaultListIsDrawnOnACleanImage)
{
    g_gui_listErrRecv = {1, 2};
    g_gui_listErrSend = {13, 3};
    g_gui_listErrValue = {100, 120};
    ErrSendDetailDlg dlg;
    QSignalSpy back(&dlg, &ErrSendDetailDlg::backToTestWindow);
    dlg.grab();
    auto redIn = [&](const QRect &box) {
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                if (IsReddish(dlg.Image().pixelColor(x, y)))
                    return true;
        return false;
    };
    EXPECT_TRUE(redIn(QRect(0, 20, 320, 20)));
    EXPECT_TRUE(redIn(QRect(0, 40, 320, 20)));
    // A shorter list leaves nothing of the longer one behind.
    ClearFaultyBeamLists();
    dlg.grab();
    EXPECT_FALSE(redIn(QRect(0, 20, 320, 40)));
    dlg.show();
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_EQ(back.size(), 1);
}

} // namespace
