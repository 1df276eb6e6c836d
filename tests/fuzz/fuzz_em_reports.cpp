// What EM pen boards send: framed report packets through the shared EM
// decoder (as serial, LAN and HID boards hand them over, against real
// frequency windows), QX packets and early-family reports through theirs,
// and a serial byte stream cut into frames by the serial transport and
// decoded. The input is a series of chunks: a selector byte, a length byte
// and that many bytes.
#include <cstring>
#include <vector>

#include "boardcomm/com_device.h"
#include "boardcomm/em_board.h"
#include "boardcomm/hid_report_parse.h"
#include "boardcomm/qxem_board.h"
#include "boardcomm/uvra_board.h"
#include "foundation/connect_info.h"
#include "fuzz_support.h"
#include "platform/clock.h"
#include "platform/serial_port_double.h"

namespace {

const char kPath[] = "/scripted/ttyUSB0";

void IgnoreCursor(CURSORDATA) {}
void IgnorePentray(int, int, int) {}
const HidReportSink kNowhere = {&IgnoreCursor, &IgnorePentray};

// The windows of three pen families: single pen, brush and second pen, and
// one whose pen-up and pen-down windows are empty.
FREQINFO Windows(int firmwareType)
{
    CONNECTINFO conn{};
    conn.firmwareType[1] = static_cast<unsigned char>(firmwareType);
    FREQINFO freq{};
    EM_GetDefaultFreqInfo(&conn, &freq);
    return freq;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    tavimo::fuzz::QuietProgram();
    HID_SetReportSink(&kNowhere);
    tavimo::fuzz::ScriptedLine(kPath);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const FREQINFO kWindows[3] = {Windows(37), Windows(17), Windows(33)};
    static const int kBoardTypes[4] = {1, 2, 11, 12};
    tavimo::fuzz::Bytes in(data, size);
    EM_ResetPenStates();
    COMDevice dev;
    if (dev.OpenCom(kPath, 115200, 8, '1', 'N') != 1)
        return 0;
    unsigned char packet[COM_BUF_LEN];
    while (in.left() > 0) {
        const uint8_t selector = in.u8();
        const size_t want = in.u8();
        size_t got = 0;
        const uint8_t *bytes = in.take(want, &got);
        // An exact copy, so reading past what the board sent is caught.
        const std::vector<unsigned char> exact(bytes, bytes + got);
        FREQINFO windows = kWindows[(selector >> 2) % 3];
        const int boardType = kBoardTypes[(selector >> 4) & 3];
        const int comNo = selector & 0x40 ? 601 : 1;
        switch (selector & 3) {
        case 0: EMCOM_PressXYPos(comNo, exact.data(), static_cast<int>(exact.size()), &windows, boardType); break;
        case 1: QXEMCOM_PressXYPos(comNo, exact.data(), static_cast<int>(exact.size()), &windows); break;
        case 2: {
            unsigned char report[UVRA_REPORT_LEN] = {};
            if (!exact.empty())
                std::memcpy(report, exact.data(), exact.size() < sizeof report ? exact.size() : sizeof report);
            EMCOM_UvraPressXYPos(comNo, report);
            break;
        }
        default: {
            tavimo::fuzz::ScriptedLine(kPath).feed(kPath, std::vector<uint8_t>(bytes, bytes + got));
            int speed = 0;
            const int n = dev.GetOnePack(packet, &speed);
            if (n > 0)
                EMCOM_PressXYPos(1, packet, n, &windows, boardType);
            break;
        }
        }
        // Brush reports hold other reports off for a while: let some pass it.
        if (selector & 0x80)
            tavimo::fuzz::FuzzClock().advance(600);
    }
    return 0;
}
