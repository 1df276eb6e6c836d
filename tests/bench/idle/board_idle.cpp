// The resident program with one board connected that says nothing but its
// heartbeat, for scripts/idle_cpu.sh: the program's own start-up, scan and
// reader threads run in this process on the real clock, the board on the
// in-process HID service (whose cost is counted with the program's).
//   tavimo_idle_board
// Prints "connected" once the board's reader runs, then idles until killed;
// prints "board dropped" if the reader ever ends, and fails at once when the
// board does not connect within a minute after the scan's first period.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

#include "app/gui_globals.h"
#include "app/quorvane_comm.h"
#include "app/resident_program.h"
#include "app/startup.h"
#include "boardcomm/hid_reader_fixture.h"
#include "platform/clock.h"
#include "platform/instance_lock.h"
#include "support/config_globals_guard.h"
#include "support/recording_message_boxes.h"
#include "support/temp_folders.h"

using namespace tavimo::test;

namespace {

// Well within the reader's six seconds of silence, as a board keeps its
// link alive.
constexpr int kHeartbeatMs = 2000;

class IdleBoard : public HidReaderTest {
protected:
    void TearDown() override
    {
        if (g_gui_pMainWindow) {
            g_gui_pMainWindow->DealWithQuit();
            delete g_gui_pMainWindow;
            g_gui_pMainWindow = nullptr;
        }
        DeviceScan_Stop();
        DeviceScan_SetSteps(nullptr);
        tavimo::platform::service<tavimo::platform::InstanceLock>().release();
        HidReaderTest::TearDown();
    }

    ConfigGlobalsGuard settings;
    TempFolders folders{true};
    RecordingMessageBoxes boxes;
};

TEST_F(IdleBoard, OneBoardConnectedAndSilent)
{
    for (const char *kv : {"totalconnect=1", "needconnect=1", "multiirtest=0", "debuglevel=0"})
        ASSERT_TRUE(SetShippedCommon(folders.programConfig(), kv));
    DeviceScan_SetSteps(&kHidOnlyScan);
    tavimo::platform::ScopedService<tavimo::platform::Clock> realTime(nullptr);
    plug();

    int code = -2;
    ASSERT_TRUE(TavimoStart(*qApp, &code)) << code;
    QElapsedTimer since;
    since.start();
    bool connected = false, dropped = false;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        if (!connected) {
            if (board->workMode() == 3 && readerRunning()) {
                connected = true;
                std::printf("connected\n");
                std::fflush(stdout);
                heartbeat.setInterval(kHeartbeatMs);
            } else if (since.elapsed() > DEVICE_SCAN_INTERVAL_MS + 60000) {
                qApp->exit(1);
            }
            return;
        }
        board->sendHeartbeat(false);
        if (!dropped && !readerRunning()) {
            dropped = true;
            std::printf("board dropped\n");
            std::fflush(stdout);
        }
    });
    heartbeat.start(100);
    EXPECT_EQ(qApp->exec(), 0) << "the board did not connect";
}

} // namespace

int main(int argc, char **argv)
{
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
