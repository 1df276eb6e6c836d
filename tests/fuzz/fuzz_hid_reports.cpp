// Input reports of HID boards through their parsers, and the handshake reply
// through its decoder. Each piece of the input is one report: a selector
// byte, then up to 64 report bytes.
#include <cstring>
#include <vector>

#include "boardcomm/hid_commands.h"
#include "boardcomm/hid_report_parse.h"
#include "boardcomm/irmult_hid.h"
#include "boardcomm/newtouch_hid_thread.h"
#include "boardcomm/oem_board.h"
#include "foundation/config_globals.h"
#include "foundation/connect_info.h"
#include "fuzz_support.h"

namespace {

void IgnoreCursor(CURSORDATA) {}
void IgnorePentray(int, int, int) {}
const HidReportSink kNowhere = {&IgnoreCursor, &IgnorePentray};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    tavimo::fuzz::QuietProgram();
    HID_SetReportSink(&kNowhere);
    g_nEnableTUIO = 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tavimo::fuzz::Bytes in(data, size);
    mainPenNo = 0;
    DoublePen = 0;
    g_com_nRoverFlag = 0;
    g_com_nIRMultRoverFlag = 0;
    while (in.left() > 0) {
        const uint8_t selector = in.u8();
        size_t got = 0;
        const uint8_t *bytes = in.take(64, &got);
        // The ring hands every parser a whole 64-byte slot; the lift test
        // gets exactly what the board sent.
        unsigned char report[64] = {};
        std::memcpy(report, bytes, got);
        std::vector<unsigned char> exact(bytes, bytes + got);
        switch (selector % 6) {
        case 0: {
            float x = 0, y = 0;
            unsigned char rover = 0;
            const int flag = 0;
            IRHID_PressXYPos(0, report, static_cast<int>(got), &x, &y, &flag, &rover);
            break;
        }
        case 1:
            IRStdModuleHID_IsLift(exact.data(), static_cast<int>(exact.size()));
            IRStdModuleHID_PressXYPos(0, -1, report);
            break;
        case 2: {
            CONNECTINFO conn;
            std::memset(&conn, 0, sizeof conn);
            unsigned char type = 0;
            HID_DecodeWBReply(nullptr, &conn, report, &type);
            break;
        }
        case 4:
            IRMULTHID_IsLift(exact.data(), static_cast<int>(exact.size()));
            IRMULTHID_PressXYPos(0, -1, report, selector & 0x10 ? 9 : 8);
            break;
        case 5: OEMIRM_PressXYPos(report, 0); break;
        default: {
            int pen = 0, colour = 0;
            IRMULTHID_GetPentraySelection(report, &pen, &colour);
            // Commands 1 and 2 change the desktop resolution and start a
            // program: not for a fuzzer.
            if (report[6] != 1 && report[6] != 2)
                ScreenRemoteControlProcess(report);
            break;
        }
        }
    }
    return 0;
}
