// The rules of the multi-point IR frame test window, free of widgets: the
// buttons for each link state, the model that supports a frame's sub-type,
// and the frame description made from a PCB design.
#pragma once

#include <QString>
#include <functional>

#include "boardcomm/irmult_frame_test.h"
#include "foundation/multi_ir_info.h"

struct PCBDESIGNINFO;

struct FrameTestButtons {
    bool start = false;
    bool stop = false;
    bool save = false;
    bool detail = false;
    bool sendInfo = false;
    bool lightTime = false;
    bool drawLine = false;
};
// The buttons the connection check sets for link status (0 lost, 1 frame in
// test) and a test shown or not; false for a status that changes nothing.
bool ButtonsForLink(int linkStatus, bool running, FrameTestButtons *out);

// Index of the last model (in file order) whose support list holds the
// sub-type, compared case-sensitively; -1 when none does.
int ModelForSubType(const MULTIIRINFO *models, int count, const QString &subType);

// The frame description of a PCB design: counts, receivers' sender windows,
// side ranges, PCB ranges. Sub-type, support list and mirroring are kept
// from `base`.
MULTIIRINFO FrameFromDesign(const PCBDESIGNINFO &design, const MULTIIRINFO &base);

// What the window asks of the board layer; tests put a fake in its place.
struct FrameTestService {
    std::function<int(int interval, IRMULTDEVINFO *info)> start;
    std::function<int()> stop;
    // 1 while the stopped test's threads still hold the frame, 0 once it is
    // free (none given: always free).
    std::function<int()> stopStatus;
    std::function<int()> linkStatus;
    std::function<int()> lineStart;
    // Starts the device scan and the application server again.
    std::function<void()> restartScan;
};
// The service of the program (the frame test drivers, the scan and server).
FrameTestService RealFrameTestService();
