// A deterministic stage for the pointer pipeline: fake clock (sleeps are
// instant), fake screens, recording injector and application link, and a
// spy on the signal hub. Connects boards through the real connect entry, feeds
// CURSORDATA and restores every setting and pipeline global it touched.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/board_records.h"
#include "foundation/connect_info.h"
#include "support/fake_clock.h"
#include "support/fake_display.h"
#include "support/hub_spy.h"
#include "support/recording_app_link.h"
#include "support/recording_injector.h"

namespace tavimo::test {

using CalPoints = std::array<CALPOINT, CAL_POINT_COUNT>;

struct TestBoard {
    int comNo = 601;
    int boardType = 0;
    int connectType = 2;    // HID
    int flashUsedTimes = 0; // calibration kept in the board
    int baudrate = 0;
    std::string sn = "TESTBOARD";
    HOTKEYINFO hotkeys{}; // the board's strips
};

class PipelineHarness {
public:
    explicit PipelineHarness(std::vector<platform::ScreenRect> screens = {{0, 0, 1920, 1080}});
    ~PipelineHarness();
    PipelineHarness(const PipelineHarness &) = delete;
    PipelineHarness &operator=(const PipelineHarness &) = delete;

    // Connects through Pub_BoardConnected; calibrates with GridPoints() when
    // asked. Returns the connect entry's result.
    int connect(const TestBoard &board, bool calibrate = true);
    int calibrate(int comNo, const CalPoints &points = GridPoints());
    void disconnect(int comNo);
    void setStatus(int comNo, int comStatus);
    // The multi-touch library double: present or not, bound again at the
    // next InitMT (the load and unload counters restart).
    void useLibrary(bool present);
    // Registers an application window, so the link counts as attached.
    void attachApp();

    void feed(int comNo, int penID, int penType, int x, int y, int parm1 = 0, int parm2 = 0, int parm3 = 0,
              int parm4 = 0);
    void advance(std::int64_t ms) { clock.advance(ms); }

    // An ideal board whose raw units are twice the absolute units, offset by
    // 1000: the 17 points at 1/32, 1/2 and 31/32 of 1000..132070 on both axes
    // (raw 1001 maps to 0, raw 132069 to 65535).
    static CalPoints GridPoints();
    // The 3 x 3 grid points 0..8 of a board at the given raw coordinates.
    static CalPoints GridPoints(int lo, int mid, int hi);
    // The absolute point a raw point maps to (asserts the board maps).
    static CALPOINT Map(int comNo, int rawX, int rawY);

    FakeClock clock;
    FakeDisplay display;
    RecordingInjector injector;
    RecordingAppLink app;
    HubSpy hub;

private:
    struct Saved;
    std::unique_ptr<Saved> m_saved;
    std::vector<int> m_connected;
};

} // namespace tavimo::test
