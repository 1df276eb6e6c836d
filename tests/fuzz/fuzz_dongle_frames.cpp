// What a wireless dongle sends on its serial port: replies with stray bytes
// and unsolicited frames cleaned off their heads, node lists of both module
// generations filed into the tables, probe, bind and unbind replies. The
// input is a series of chunks: a selector byte, a length byte and that many
// bytes, which reach the port before the selected operation runs.
#include <vector>

#include "boardcomm/wireless_dongle.h"
#include "fuzz_support.h"
#include "platform/clock.h"
#include "platform/serial_port_double.h"

namespace {

// COM 33 is ttyUSB0.
constexpr int kCom = 33;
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
    PZNWireless dongle;
    while (in.left() > 0) {
        const uint8_t selector = in.u8();
        const size_t want = in.u8();
        size_t got = 0;
        const uint8_t *bytes = in.take(want, &got);
        if (!dongle.m_hCom && dongle.OpenCom(kCom) != 0)
            return 0;
        tavimo::fuzz::ScriptedLine(kPath).feed(kPath, std::vector<uint8_t>(bytes, bytes + got));
        NODEINFO node{};
        switch (selector % 7) {
        case 0:
            dongle.m_nSendLen = 0;
            dongle.m_nRecvLen = 1 + selector % 60;
            dongle.SendAndRecv(100);
            break;
        case 1:
            dongle.m_nProtocol = 1;
            dongle.RefreshAllNodes(selector % 3);
            break;
        case 2:
            dongle.m_nProtocol = 0;
            dongle.RefreshAllNodes(1);
            break;
        case 3: dongle.CheckIfSupportRF(kCom); break;
        case 4: dongle.BindNode(selector % 2, (selector >> 1) % 11, "fuzzed node name!"); break;
        case 5: dongle.UnbindNode((selector >> 1) % 6); break;
        default:
            dongle.GetActNode((selector >> 1) % 6, &node);
            dongle.GetUnactNode((selector >> 1) % 11, &node);
            break;
        }
    }
    return 0;
}
