// The light-tube test dialog and its plot, offscreen: pixel checks of the
// plot at computed points, the thresholds, and runs against the simulated
// fixture from Start to the verdict.
#include "tools/infrared_light_test.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

#include "app/gui_globals.h"
#include "boardcomm/hid_enum.h"
#include "boardcomm/ir_tube_test.h"
#include "foundation/config_globals.h"
#include "foundation/folders.h"
#include "foundation/lang_text.h"
#include "foundation/misc_helpers.h"
#include "support/clock_pusher.h"
#include "support/config_globals_guard.h"
#include "support/events_until.h"
#include "support/fake_clock.h"
#include "support/fake_light_fixture.h"
#include "support/temp_folders.h"

namespace {

using namespace tavimo;
using test::FakeLightFixture;

constexpr int kSteps = 1320;

std::vector<int> PlateauCurve()
{
    std::vector<int> m(kSteps, 100);
    for (int i = 400; i <= 920; ++i)
        m[static_cast<size_t>(i)] = i <= 500 ? 100 + (i - 400) * 39 : i >= 820 ? 4000 - (i - 820) * 39 : 4000;
    return m;
}

void PublishRun(const std::vector<int> &values, int centre, bool ended)
{
    std::lock_guard<std::mutex> g(g_mutexIrTubeValues);
    g_mapIrTubeRotateNumAndValue.clear();
    for (size_t i = 0; i < values.size(); ++i)
        g_mapIrTubeRotateNumAndValue[static_cast<int>(i)] = values[i];
    g_com_nTubeCenterStep = centre;
    g_com_nIRTubeRunEnded = ended ? 1 : 0;
}

struct RecordingSink : LightResultSink {
    QStringList lines;
    QString currents[2];
    int returns = 0;
    void ClearResultText() override { lines.clear(); }
    void AppendResultText(const QString &line) override { lines << line; }
    void SetSndElecText(int index, const QString &text) override { currents[index] = text; }
    void RequestMotorReturn() override { ++returns; }
};

class LightPlot : public ::testing::Test {
protected:
    void SetUp() override
    {
        plot.SetResultSink(&sink);
        plot.SetTotalStep(kSteps);
        plot.SetLightType(0);
        plot.SetStartFlag(1);
        g_com_nTubeTestSnd = 65536 / 2;
        g_com_nTubeStdSnd = 0;
    }
    void TearDown() override { PublishRun({}, 0, false); }

    static bool Near(const QImage &img, int x, int y, QColor colour)
    {
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (img.pixelColor(x + dx, y + dy) == colour)
                    return true;
        return false;
    }

    test::ConfigGlobalsGuard guard;
    RecordingSink sink;
    LightImgWidget plot;
};

TEST_F(LightPlot, EvaluatesOnlyAfterTheRunsEndReportAndOnce)
{
    PublishRun(PlateauCurve(), 660, false);
    plot.grab();
    QApplication::processEvents();
    EXPECT_TRUE(sink.lines.isEmpty());
    EXPECT_EQ(plot.needCalc(), 1);

    PublishRun(PlateauCurve(), 660, true);
    plot.grab();
    plot.grab();
    ASSERT_TRUE(test::EventsUntil([&] { return sink.returns > 0; }));
    QApplication::processEvents();
    EXPECT_EQ(sink.returns, 1);
    ASSERT_EQ(sink.lines.size(), 8);
    EXPECT_EQ(sink.lines[0], QStringLiteral("测试结果"));
    EXPECT_TRUE(sink.lines[7].contains(QStringLiteral("测试通过")));
    EXPECT_EQ(sink.currents[0], QStringLiteral("165"));
    EXPECT_EQ(sink.currents[1], QStringLiteral("0"));
}

TEST_F(LightPlot, DrawsTheCurveMarkersAndItsOwnScale)
{
    // The frame test leaves its own scale in the shared settings; the light
    // test keeps 0..5000.
    PublishRun(PlateauCurve(), 660, true);
    const QImage img = plot.grab().toImage();
    const QRect r = plot.imageRect();
    const float width = 600.0f / kSteps;
    auto x = [&](int step) { return r.x() + static_cast<int>(step * width); };
    // Receiver background, yellow curve on the rising flank (step 440 = 1660).
    EXPECT_EQ(img.pixelColor(r.x() + 5, 150), QColor(128, 128, 128));
    EXPECT_TRUE(Near(img, x(440), LightValueRow(1660), QColor(Qt::yellow)));
    // Centre (660) red, edges (474, 846 for this curve) blue, from top to bottom.
    const LightEvaluation &e = plot.evaluation();
    ASSERT_EQ(e.leftStep, 474);
    ASSERT_EQ(e.rightStep, 846);
    EXPECT_EQ(img.pixelColor(x(660), 250), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(x(474), 250), QColor(Qt::blue));
    EXPECT_EQ(img.pixelColor(x(846), 10), QColor(Qt::blue));
    // Green ticks every 30 rows (500 per tick on a 5000 scale; the top one
    // lies just above the widget).
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(img.pixelColor(20, 299 - 30 * k), QColor(Qt::green)) << k;
    // The physical centre's red triangle under the middle step.
    EXPECT_EQ(img.pixelColor(x(660), 315), QColor(Qt::red));
}

TEST_F(LightPlot, StoppedPlotShowsOnlyTheBackground)
{
    PublishRun(PlateauCurve(), 660, true);
    plot.SetLightType(1);
    plot.SetStartFlag(0);
    const QImage img = plot.grab().toImage();
    const QRect r = plot.imageRect();
    EXPECT_EQ(img.pixelColor(r.x() + 300, 150), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(r.x() + 200, 201), QColor(Qt::white));
    EXPECT_TRUE(sink.lines.isEmpty());
}

TEST_F(LightPlot, EachCompletedRunIsWrittenToTheDataFileOnce)
{
    QTemporaryDir dir;
    char savedPath[sizeof g_szConfigPath];
    std::memcpy(savedPath, g_szConfigPath, sizeof savedPath);
    std::snprintf(g_szConfigPath, sizeof g_szConfigPath, "%s", dir.path().toLocal8Bit().constData());
    CloseLightTestData();
    g_nLightData = 1;
    plot.SetTotalStep(30);
    std::vector<int> run(30);
    for (int i = 0; i < 30; ++i)
        run[static_cast<size_t>(i)] = i + 1;
    PublishRun(run, 15, false);
    plot.grab(); // not ended: nothing yet
    PublishRun(run, 15, true);
    plot.grab();
    plot.grab();
    // The next run starts its count again and is written after the first.
    plot.ResetWrittenCount();
    plot.SetNeedCalc(1);
    PublishRun(std::vector<int>(30, 7), 15, true);
    plot.grab();
    CloseLightTestData();
    std::memcpy(g_szConfigPath, savedPath, sizeof savedPath);

    QFile f(dir.path() + "/lighttestdata.txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray expected;
    for (int i = 1; i <= 30; ++i)
        expected += QByteArray::number(i) + ' ';
    for (int i = 0; i < 30; ++i)
        expected += "7 ";
    EXPECT_EQ(f.readAll(), expected);
}

// Waits until the motor's reset reports a position, without running the
// event loop: no poll of the dialog sees the reset before the test acts.
bool ResetReporting()
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (g_ulIrTubeResetCurRotateNum.load() == 0) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

class LightDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        HID_ResetDevList();
        g_com_szIRTubeDevName[0] = 0;
        g_gui_bToolDlgOpen = 1;
        // A reset of a test before leaves its last position here, which a
        // reset's wait would take for its own first report.
        g_ulIrTubeResetCurRotateNum.store(0);
        dlg.show();
    }
    void TearDown() override
    {
        dlg.close();
        EXPECT_TRUE(test::EventsUntil([] { return !IRTube_ThreadRunning(); }));
        PublishRun({}, 0, false);
    }

    // The shipped texts, so the page is laid out with them.
    static bool UseShippedTexts(const test::TempFolders &f)
    {
        const QString cfg = QString::fromStdString(f.useConfigFolder());
        return QFile::copy(QStringLiteral(TAVIMO_BUILD_DIR "/Config/lang.dat"), cfg + "/lang.dat");
    }

    test::ConfigGlobalsGuard guard;
    test::TempFolders folders;
    bool texts = UseShippedTexts(folders);
    test::FakeClock clock{test::FakeClock::Mode::Manual};
    platform::InProcessHid hid;
    FakeLightFixture fixture{hid};
    test::ClockPusher pusher{clock, [this] { return fixture.mayClockMove(); }};
    InfraredLightTest dlg;
};

TEST_F(LightDialog, RunFromStartToTheVerdict)
{
    ASSERT_TRUE(texts);
    fixture.setGains(1.5f, 1.0f, 0.5f, 2.0f);
    EXPECT_FALSE(dlg.startButton()->isEnabled());
    QTest::mouseClick(dlg.setButton(), Qt::LeftButton);
    EXPECT_TRUE(dlg.startButton()->isEnabled());
    EXPECT_TRUE(dlg.statusLabel()->text().contains(QStringLiteral("设置模式成功")));

    fixture.streamAfter(0x01, FakeLightFixture::RunReports(PlateauCurve(), 660, 65536 / 2, 65536 / 4));
    fixture.streamAfter(0x03, FakeLightFixture::ResetReports(kSteps));
    QTest::mouseClick(dlg.startButton(), Qt::LeftButton);
    EXPECT_TRUE(dlg.saveButton()->isEnabled());
    ASSERT_TRUE(test::EventsUntil([&] { return dlg.resultBox()->toPlainText().contains(QStringLiteral("测试")); }));
    const QString result = dlg.resultBox()->toPlainText();
    EXPECT_TRUE(result.contains(QStringLiteral("测试通过"))) << result.toStdString();
    EXPECT_TRUE(result.contains(QStringLiteral("实测最大幅度:4000 实测最小可用幅度:3000")));
    EXPECT_EQ(dlg.gainField(0)->text(), QStringLiteral("1"));
    EXPECT_EQ(dlg.gainField(1)->text(), QStringLiteral("1.5"));
    EXPECT_EQ(dlg.gainField(2)->text(), QStringLiteral("2"));
    EXPECT_EQ(dlg.gainField(3)->text(), QStringLiteral("0.5"));
    EXPECT_EQ(dlg.currentField(0)->text(), QStringLiteral("165"));
    EXPECT_EQ(dlg.currentField(1)->text(), QStringLiteral("82.5"));
    // Kept under the build folder for a look at a failed run.
    dlg.grab().save(QStringLiteral(TAVIMO_BUILD_DIR "/light_test_verdict.png"));

    // After the verdict the motor turns back by the run's step count, once.
    ASSERT_TRUE(test::EventsUntil([&] {
        const auto c = fixture.commands();
        return !c.empty() && c.back()[1] == 0x03;
    }));
    const auto cmds = fixture.commands();
    EXPECT_EQ(FakeLightFixture::Report(cmds.back().begin() + 1, cmds.back().begin() + 5),
              (FakeLightFixture::Report{0x03, 0x28, 0x05, 0x00}));
    ASSERT_TRUE(test::EventsUntil([] { return !IRTube_ThreadRunning(); }));
    EXPECT_EQ(g_ulIrTubeResetCurRotateNum.load(), kSteps);

    // Closing stops the fixture and frees the tool slot.
    dlg.close();
    EXPECT_EQ(fixture.commands().back()[1], 0x02);
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0);
}

TEST_F(LightDialog, StartRefusesFieldsItCannotRun)
{
    QTest::mouseClick(dlg.setButton(), Qt::LeftButton);
    struct Case {
        QString scan, steps;
        bool statusShown;
    };
    for (const Case &c : {Case{"", "1320", true}, Case{"1", "", true}, Case{"1", "abc", false}, Case{"1", "29", true},
                          Case{"1", "-1321", true}, Case{"1", "0", true}}) {
        SCOPED_TRACE(c.steps.toStdString());
        dlg.scanField()->setText(c.scan);
        dlg.stepField()->setText(c.steps);
        QTest::mouseClick(dlg.startButton(), Qt::LeftButton);
        ASSERT_TRUE(test::EventsUntil([&] { return !dlg.saveButton()->isEnabled(); }));
        EXPECT_TRUE(dlg.startButton()->isEnabled());
        EXPECT_EQ(dlg.statusLabel()->text().isEmpty(), !c.statusShown);
    }
    for (const auto &cmd : fixture.commands())
        EXPECT_NE(cmd[1], 0x01);
}

TEST_F(LightDialog, ThresholdsFollowTheTubeTypeAndTheSliderRange)
{
    g_nRecvMinAngle = 14;
    g_nSendMinAngle = 20;
    dlg.typeCombo()->setCurrentIndex(1);
    EXPECT_EQ(dlg.angleField()->text(), QStringLiteral("20"));
    dlg.angleSlider()->setValue(30);
    EXPECT_EQ(g_nSendMinAngle, 30);
    EXPECT_EQ(g_nRecvMinAngle, 14);
    dlg.typeCombo()->setCurrentIndex(0);
    EXPECT_EQ(dlg.angleField()->text(), QStringLiteral("14"));
    EXPECT_EQ(dlg.angleSlider()->value(), 14);

    struct Case {
        QString typed;
        int stored;
    };
    for (const Case &c : {Case{"200", 180}, Case{"abc", 0}, Case{"45", 45}}) {
        dlg.angleField()->setText(c.typed);
        dlg.SlotMinAngelNeedEditingFinished();
        EXPECT_EQ(g_nRecvMinAngle, c.stored) << c.typed.toStdString();
        EXPECT_EQ(dlg.angleField()->text(), QString::number(c.stored));
        EXPECT_EQ(dlg.angleSlider()->value(), c.stored);
    }
    EXPECT_EQ(g_nSendMinAngle, 30);
}

TEST_F(LightDialog, SaveStoresThePageAndRemembersItsFolder)
{
    QTemporaryDir dir;
    const QString name = dir.path() + "/page.png";
    // The standard save dialog is answered as soon as it is up.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            answer.stop();
            box->selectFile(name);
            static_cast<QDialog *>(box)->accept();
        }
    });
    answer.start(10);
    dlg.DealWithSave();
    const QImage saved(name);
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), dlg.size());
    EXPECT_EQ(QString::fromLocal8Bit(g_gui_szLightImgPath), dir.path());
    EXPECT_TRUE(dlg.statusLabel()->text().contains(name));
    EXPECT_TRUE(dlg.statusLabel()->text().contains("green"));
}

TEST_F(LightDialog, StepButtonsTurnTheMotorTenStepsTheWayTheStepCountPoints)
{
    ASSERT_TRUE(texts);
    // Motor command 03: count (16 bits, low byte first), then the direction
    // byte, 1 for a positive count.
    struct Case {
        bool forward;
        QString steps;
        uint8_t direction;
    };
    for (const Case &c :
         {Case{true, "1320", 1}, Case{true, "-1320", 0}, Case{false, "1320", 0}, Case{false, "-1320", 1}}) {
        SCOPED_TRACE((c.forward ? "forward " : "backward ") + c.steps.toStdString());
        dlg.stepField()->setText(c.steps);
        const size_t before = fixture.commands().size();
        QTest::mouseClick(c.forward ? dlg.forwardButton() : dlg.backwardButton(), Qt::LeftButton);
        const auto cmds = fixture.commands();
        ASSERT_GT(cmds.size(), before);
        EXPECT_EQ(FakeLightFixture::Report(cmds.back().begin() + 1, cmds.back().begin() + 5),
                  (FakeLightFixture::Report{0x03, 10, 0x00, c.direction}));
    }

    // A step count that is no number turns nothing and says which button.
    dlg.stepField()->setText(QStringLiteral("abc"));
    const size_t before = fixture.commands().size();
    QTest::mouseClick(dlg.backwardButton(), Qt::LeftButton);
    EXPECT_EQ(fixture.commands().size(), before);
    EXPECT_TRUE(dlg.statusLabel()->text().contains(GetLangStr(613)));
    EXPECT_TRUE(dlg.statusLabel()->text().contains("red"));
}

TEST_F(LightDialog, ResetShowsTheMotorComingBackUntilItIsBackOrSilent)
{
    ASSERT_TRUE(texts);
    struct Case {
        int reported; // the last position the fixture reports
        bool back;
    };
    for (const Case &c : {Case{1320, true}, Case{600, false}}) {
        SCOPED_TRACE(c.reported);
        dlg.stepField()->setText(QStringLiteral("1320"));
        dlg.statusLabel()->clear();
        fixture.streamAfter(0x03, FakeLightFixture::ResetReports(c.reported));
        QTest::mouseClick(dlg.resetButton(), Qt::LeftButton);
        EXPECT_EQ(dlg.progressBar()->maximum(), 1320);
        ASSERT_TRUE(test::EventsUntil([&] { return !dlg.progressBar()->isVisible(); }));
        EXPECT_EQ(dlg.progressBar()->value(), c.reported);
        const QString status = dlg.statusLabel()->text();
        EXPECT_TRUE(status.contains(GetLangStr(610))) << status.toStdString();
        EXPECT_TRUE(status.contains(c.back ? "green" : "red")) << status.toStdString();
        ASSERT_TRUE(test::EventsUntil([] { return !IRTube_ThreadRunning(); }));
    }
}

// The bar follows a reset only: a Start before the motor is back takes the
// motor over, and the bar goes with the reset instead of staying frozen
// through the run; the return after the verdict has a bar of its own.
TEST_F(LightDialog, StartDuringAResetEndsTheResetsBar)
{
    ASSERT_TRUE(texts);
    QTest::mouseClick(dlg.setButton(), Qt::LeftButton);
    dlg.stepField()->setText(QString::number(kSteps));
    fixture.streamAfter(0x03, FakeLightFixture::ResetReports(600)); // still on its way
    fixture.streamAfter(0x01, FakeLightFixture::RunReports(PlateauCurve(), 660, 65536 / 2, 65536 / 4));
    QTest::mouseClick(dlg.resetButton(), Qt::LeftButton);
    ASSERT_TRUE(dlg.progressBar()->isVisible());
    ASSERT_TRUE(ResetReporting());
    fixture.streamAfter(0x03, FakeLightFixture::ResetReports(kSteps)); // the return after the verdict

    // Called at once, so no poll can see the reset's thread end first.
    dlg.DealWithStart();
    dlg.StartTest();
    ASSERT_EQ(dlg.plot()->startFlag(), 1);
    EXPECT_FALSE(dlg.progressBar()->isVisible());
    bool barDuringRun = false;
    ASSERT_TRUE(test::EventsUntil([&] {
        const bool verdict = dlg.resultBox()->toPlainText().contains(QStringLiteral("测试"));
        barDuringRun = barDuringRun || (!verdict && dlg.progressBar()->isVisible());
        return verdict;
    }));
    EXPECT_FALSE(barDuringRun);
    EXPECT_TRUE(dlg.resultBox()->toPlainText().contains(QStringLiteral("测试通过")));

    // The return after the verdict is followed until the motor is back.
    ASSERT_TRUE(test::EventsUntil(
        [&] { return !dlg.progressBar()->isVisible() && dlg.statusLabel()->text().contains(GetLangStr(610)); }));
    EXPECT_TRUE(dlg.statusLabel()->text().contains("green")) << dlg.statusLabel()->text().toStdString();
    EXPECT_EQ(dlg.progressBar()->value(), kSteps);
}

// A step during a reset turns the motor its ten steps instead: the reset's
// bar ends then, and no "reset failed" follows when the step is done. A step
// that is refused (no number), and a Start the fixture functions refuse
// before anything is sent (a scan or sample circle of 0 or over 65535), leave
// the reset and its bar alone, up to the reset's verdict.
TEST_F(LightDialog, AnActionDuringAResetEndsTheResetsBarOnlyWhenItTakesTheMotor)
{
    ASSERT_TRUE(texts);
    enum class Action { Forward, Backward, Start };
    struct Case {
        const char *what;
        Action action;
        QString stepsAtAction; // the step-count field when the action is taken
        QString scan, sample;  // the circles at a Start
        bool sent;
    };
    for (const Case &c : {Case{"forward", Action::Forward, "1320", "1", "16", true},
                          Case{"backward", Action::Backward, "1320", "1", "16", true},
                          Case{"forward, no number", Action::Forward, "abc", "1", "16", false},
                          Case{"start, scan circle 0", Action::Start, "1320", "0", "16", false},
                          Case{"start, sample circle 70000", Action::Start, "1320", "1", "70000", false}}) {
        SCOPED_TRACE(c.what);
        dlg.stepField()->setText(QString::number(kSteps));
        dlg.statusLabel()->clear();
        // A sent step finds the motor on its way back; a refused action lets
        // the reset come back whole.
        fixture.streamAfter(0x03, FakeLightFixture::ResetReports(c.sent ? 600 : kSteps));
        // The reset's thread clears the position only once it is under way:
        // until then the case before's last position would pass for this
        // reset's first, and the step's reports below would take its place.
        g_ulIrTubeResetCurRotateNum.store(0);
        QTest::mouseClick(dlg.resetButton(), Qt::LeftButton);
        ASSERT_TRUE(dlg.progressBar()->isVisible());
        ASSERT_TRUE(ResetReporting());
        fixture.streamAfter(0x03, FakeLightFixture::ResetReports(10)); // the step, done
        dlg.stepField()->setText(c.stepsAtAction);
        dlg.scanField()->setText(c.scan);
        dlg.sampleField()->setText(c.sample);
        const size_t before = fixture.commands().size();
        if (c.action == Action::Start) {
            // Called at once, so no poll can see the reset's thread end first.
            dlg.DealWithStart();
            dlg.StartTest();
            EXPECT_TRUE(dlg.statusLabel()->text().contains(GetLangStr(547))) << dlg.statusLabel()->text().toStdString();
            EXPECT_TRUE(dlg.progressBar()->isVisible());
        } else {
            QTest::mouseClick(c.action == Action::Forward ? dlg.forwardButton() : dlg.backwardButton(), Qt::LeftButton);
        }
        EXPECT_EQ(fixture.commands().size(), before + (c.sent ? 1 : 0));

        if (c.sent) {
            EXPECT_FALSE(dlg.progressBar()->isVisible());
            ASSERT_TRUE(test::EventsUntil([] { return !IRTube_ThreadRunning(); }));
            QCoreApplication::processEvents();
            EXPECT_FALSE(dlg.progressBar()->isVisible());
            EXPECT_FALSE(dlg.statusLabel()->text().contains(GetLangStr(610)))
                << dlg.statusLabel()->text().toStdString();
        } else {
            ASSERT_TRUE(test::EventsUntil([&] { return !dlg.progressBar()->isVisible(); }));
            const QString status = dlg.statusLabel()->text();
            EXPECT_TRUE(status.contains(GetLangStr(610)) && status.contains("green")) << status.toStdString();
            EXPECT_EQ(dlg.progressBar()->value(), kSteps);
        }
        ASSERT_TRUE(test::EventsUntil([] { return !IRTube_ThreadRunning(); }));
    }
}

TEST_F(LightDialog, StopEndsTheRunAndEmptiesThePlot)
{
    QTest::mouseClick(dlg.setButton(), Qt::LeftButton);
    QTest::mouseClick(dlg.startButton(), Qt::LeftButton);
    ASSERT_TRUE(test::EventsUntil([&] { return dlg.plot()->startFlag() == 1; }));
    QTest::mouseClick(dlg.stopButton(), Qt::LeftButton);
    ASSERT_FALSE(fixture.commands().empty());
    EXPECT_EQ(fixture.commands().back()[1], 0x02);
    EXPECT_EQ(dlg.plot()->startFlag(), 0);
    EXPECT_FALSE(dlg.progressBar()->isVisible());
}

TEST_F(LightDialog, EscapeClosesAndStopsLikeTheCloseBox)
{
    fixture.board().clearWritten();
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0);
    ASSERT_FALSE(fixture.commands().empty());
    EXPECT_EQ(fixture.commands().back()[1], 0x02);
}

} // namespace
