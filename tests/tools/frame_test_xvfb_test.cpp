// The factory test of a multi-point IR frame end to end, on an X server: the
// program started in its frame test mode opens the test window over the
// whole desktop; a simulated frame on the in-process HID service is tested
// to a pass and the picture saved; then a frame with a dead sender fails and
// the fault list names that sender.
#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "app/gui_globals.h"
#include "app/quorvane_comm.h"
#include "app/resident_program.h"
#include "app/startup.h"
#include "boardcomm/device_scan.h"
#include "boardcomm/hid_reader_fixture.h"
#include "foundation/config_globals.h"
#include "foundation/misc_helpers.h"
#include "foundation/multi_ir_info.h"
#include "platform/clock.h"
#include "platform/hid_double.h"
#include "platform/instance_lock.h"
#include "support/config_globals_guard.h"
#include "support/events_until.h"
#include "support/ran_on_x.h"
#include "support/recording_message_boxes.h"
#include "support/temp_folders.h"
#include "tools/frame_test_globals.h"
#include "tools/multi_ir_img_widget.h"
#include "tools/multi_ir_test.h"
#include "tools/tube_grids.h"

using namespace tavimo::test;

namespace {

std::vector<uint8_t> DataReport(int receiver, int first, const std::vector<int> &values)
{
    std::vector<uint8_t> r(64, 0);
    const int last = first + static_cast<int>(values.size()) - 1;
    r[0] = 0x05;
    r[1] = 0x01;
    r[2] = 0x01;
    r[3] = 0x01;
    r[4] = static_cast<uint8_t>(receiver);
    r[5] = static_cast<uint8_t>(first & 0xFF);
    r[6] = static_cast<uint8_t>(first >> 8);
    r[7] = static_cast<uint8_t>(last & 0xFF);
    r[8] = static_cast<uint8_t>(last >> 8);
    for (size_t k = 0; k < values.size() && k < 27; ++k) {
        r[9 + 2 * k] = static_cast<uint8_t>(values[k] & 0xFF);
        r[10 + 2 * k] = static_cast<uint8_t>(values[k] >> 8);
    }
    return r;
}

class FrameTestX : public HidReaderTest {
protected:
    void SetUp() override
    {
        ranOnX = RanOnX();
        if (ranOnX)
            return;
        HidReaderTest::SetUp();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        h.display.setScreens({{0, 0, screen.width(), screen.height()}});
        for (const char *kv : {"multiirtest=1", "needconnect=1", "debuglevel=0"})
            SetShipped(kv);
        // The simulated frame's model comes from a test fixture in place of
        // the shipped models.
        const QString models = QString::fromStdString(folders.programConfig()) + QStringLiteral("/multi_ir.dat");
        QFile::remove(models);
        ASSERT_TRUE(QFile::copy(QStringLiteral(TAVIMO_SOURCE_DIR "/tests/tools/data/multi_ir_sim_frame.dat"), models));
    }
    void TearDown() override
    {
        if (ranOnX)
            return;
        streaming = false;
        if (streamer.joinable())
            streamer.join();
        if (g_gui_pMainWindow) {
            g_gui_pMainWindow->DealWithQuit();
            delete g_gui_pMainWindow;
            g_gui_pMainWindow = nullptr;
        }
        DeviceScan_Stop();
        tavimo::platform::service<tavimo::platform::InstanceLock>().release();
        HidReaderTest::TearDown();
    }
    void SetShipped(const QByteArray &entry) { ASSERT_TRUE(SetShippedCommon(folders.programConfig(), entry)); }
    // A frame of the flash protocol whose sub-type the fixture's model supports;
    // in its test mode it reports every receiver's senders, cycle by cycle.
    void plugFrame()
    {
        FakeHidBoard &b = plug(boards::kMultiIrFrame);
        b.setFlashBlock(0x20, {'P', 'Z', 'N', 'H', 'I', 'D'});
        std::vector<uint8_t> sn(60, 0xFF);
        std::memcpy(sn.data(), "SIMFRAME-01\x01", 12);
        b.setFlashBlock(0x22, sn);
        std::vector<uint8_t> st(60, 0);
        std::memcpy(st.data(), "SIM-FRAME", 9);
        b.setFlashBlock(0x21, st);
        streaming = true;
        streamer = std::thread([this, &b] {
            while (streaming.load()) {
                if (modelReady.load() && b.workMode() == 0xAA) {
                    b.send({0x05, 0x04, 0x01, 0x03, 0x00});
                    for (int r = 0; r < model.nTotalRecvNum && r < MULTIIR_MAX_RECV; ++r) {
                        std::vector<int> values;
                        for (int s = model.startid[r]; s <= model.endid[r]; ++s)
                            values.push_back(s == deadSender.load() ? 0 : 1000);
                        b.send(DataReport(r, model.startid[r], values));
                    }
                    b.send({0x05, 0x04, 0x01, 0x00, 0x04});
                }
                // The next cycle once the program has taken this one: paced by
                // its reader, not by a stretch of real time.
                while (streaming.load() && tavimo::platform::InProcessHid::ReportsInFlight() > 0)
                    std::this_thread::yield();
                std::this_thread::yield();
            }
        });
    }
    MultiIRTest *testWindow() const
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *t = qobject_cast<MultiIRTest *>(w))
                if (t->isVisible())
                    return t;
        return nullptr;
    }

    bool ranOnX = false;
    ConfigGlobalsGuard settings;
    TempFolders folders{true};
    RecordingMessageBoxes boxes;
    MULTIIRINFO model{};
    std::atomic<bool> modelReady{false}; // model is written before, read only after
    std::atomic<int> deadSender{-1};
    std::atomic<bool> streaming{false};
    std::thread streamer;
};

TEST_F(FrameTestX, TheFrameTestModeTestsAFrameToAPassAndADeadSenderToAFail)
{
    if (ranOnX)
        return;
    // The real clock: the frame's test thread measures its silence on it.
    tavimo::platform::ScopedService<tavimo::platform::Clock> realTime(nullptr);
    plugFrame();
    int code = -2;
    ASSERT_TRUE(TavimoStart(*qApp, &code)) << code;
    ASSERT_GT(g_nMultiIRModelNum, 0) << "the fixture's multi_ir.dat was not read";
    // The frame streams the geometry of the fixture's model for its sub-type.
    for (int n = 0; n < g_nMultiIRModelNum; ++n)
        if (g_astMultiIRModel[n].supportlist.contains(QStringLiteral("SIM-FRAME")))
            model = g_astMultiIRModel[n];
    ASSERT_GT(model.nTotalRecvNum, 0);
    modelReady = true;
    EXPECT_EQ(g_gui_nIsScanning.load(), 0);

    MultiIRTest *w = nullptr;
    ASSERT_TRUE(EventsUntil([&] { return (w = testWindow()) != nullptr; }));
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 1);
    EXPECT_EQ(gui_WidgetType, WIDGET_MULTI_IR_TEST);
    EXPECT_EQ(w->width(), QGuiApplication::primaryScreen()->geometry().width());

    ASSERT_TRUE(EventsUntil([&] { return w->button("start")->isEnabled(); }));
    w->button("start")->click();
    ASSERT_TRUE(EventsUntil([&] { return w->TestRunning(); })) << w->StatusText().toStdString();
    EXPECT_STREQ(g_stMultiIRInfo.acSubType, model.acSubType);
    EXPECT_STREQ(w->SerialNumber(), "SIMFRAME-01");

    // A pass: every receiver good, no faulty beam, for a few pictures.
    auto passing = [&] {
        if (w->imageWidget()->SaveImage().isNull() || !g_gui_listErrSend.isEmpty())
            return false;
        for (int r = 0; r < model.nTotalRecvNum; ++r)
            if (w->recvGrid()->FaultFlag(r) != 0)
                return false;
        return true;
    };
    ASSERT_TRUE(EventsUntil(passing));
    QTemporaryDir results;
    const QString picture = results.path() + QStringLiteral("/pass.png");
    w->imageWidget()->SetFileNameAsker([&](const QString &) { return picture; });
    w->DealWithSave();
    EXPECT_TRUE(w->StatusText().contains(QStringLiteral("green")));
    EXPECT_TRUE(QFile::exists(picture));

    // Sender 25 dies: it is recorded as faulty at the receivers that see it,
    // and the fault list's line names it.
    deadSender = 25;
    ASSERT_TRUE(EventsUntil([] { return g_gui_listErrSend.contains(25); }));
    const int i = g_gui_listErrSend.indexOf(25);
    QString line;
    GetSensorSideInfoEx(25, g_gui_listErrRecv[i], g_gui_listErrValue[i], false, &line);
    EXPECT_TRUE(line.contains(QStringLiteral(" 25,"))) << line.toStdString();
    EXPECT_EQ(g_gui_listErrValue[i], 0);

    w->close();
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0);
    // Once the frame is free the scan runs again (needconnect is 1).
    ASSERT_TRUE(EventsUntil([] { return g_gui_nIsScanning.load() == 1; }));
    EXPECT_EQ(board->workMode(), 2);
}

} // namespace
