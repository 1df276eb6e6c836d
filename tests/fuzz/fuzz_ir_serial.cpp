// What an IR board sends on a serial port or through the USB interrupt
// library: a byte stream cut into frames and records by the serial
// transport, and records through the four record parsers. The input is a
// series of chunks: a selector byte, a length byte and that many bytes,
// which reach the port before the selected operation runs.
#include <vector>

#include "boardcomm/com_device.h"
#include "boardcomm/ir_board.h"
#include "fuzz_support.h"
#include "platform/clock.h"
#include "platform/serial_port_double.h"

namespace {

const char kPath[] = "/scripted/ttyUSB0";

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    tavimo::fuzz::QuietProgram();
    tavimo::fuzz::ScriptedLine(kPath);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tavimo::fuzz::Bytes in(data, size);
    COMDevice dev;
    if (dev.OpenCom(kPath, 57600, 8, '1', 'N') != 1)
        return 0;
    unsigned char out[COM_BUF_LEN];
    while (in.left() > 0) {
        const uint8_t selector = in.u8();
        const size_t want = in.u8();
        size_t got = 0;
        const uint8_t *bytes = in.take(want, &got);
        tavimo::fuzz::ScriptedLine(kPath).feed(kPath, std::vector<uint8_t>(bytes, bytes + got));
        double x = 0, y = 0;
        int key = 0, remaining = 0, flag = 0;
        unsigned char flags = 0;
        switch (selector % 9) {
        case 0: dev.GetOnePack1(out, &remaining); break;
        case 1: dev.GetOnePack(out, &flag); break;
        case 2: dev.ReadCom(out, 1 + selector % 21); break;
        case 3: dev.GetIRData(out, 1 + selector % 21, 0); break;
        case 4: dev.GetData(out, 1 + selector % 45, 0x7E, 0); break;
        case 5: IRCOM_PressXYPos16(bytes, static_cast<int>(got), &x, &y, &key, &flags); break;
        case 6: IRCOM_PressXYPos8(bytes, static_cast<int>(got), &x, &y, &key, &flags); break;
        case 7: IRUSB_PressXYPos8(bytes, static_cast<int>(got), &x, &y, &key, &flags); break;
        default: IRUSB_PressXYPos8Legacy(bytes, static_cast<int>(got), &x, &y, &key, &flags); break;
        }
    }
    return 0;
}
