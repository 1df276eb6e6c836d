// What an NFC module sends: module data walked frame by frame (type and tag
// id frames, whatever their lengths say), and the confirmation of a request
// read from the port. The first input byte picks the command a confirmation
// is checked against; the rest is the module's bytes.
#include <vector>

#include "boardcomm/com_device.h"
#include "boardcomm/nfc_channel.h"
#include "fuzz_support.h"
#include "platform/clock.h"
#include "platform/serial_port_double.h"

namespace {

const char kPath[] = "/scripted/ttyUSB1";

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    tavimo::fuzz::QuietProgram();
    tavimo::fuzz::ScriptedLine(kPath);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int command = data[0];
    const std::vector<uint8_t> bytes(data + 1, data + size);
    NFCCOM_ProcessData(bytes.data(), static_cast<int>(bytes.size()));
    COMDevice dev;
    if (dev.OpenCom(kPath, 115200, 8, '1', 'N') != 1)
        return 0;
    tavimo::fuzz::ScriptedLine(kPath).feed(kPath, bytes);
    NFCCOM_CheckRspData(&dev, command);
    unsigned char chunk[NFC_CHUNK_LEN];
    if (dev.GetData(chunk, NFC_CHUNK_LEN, 0x7E, 0) == NFC_CHUNK_LEN)
        NFCCOM_ProcessData(chunk, NFC_CHUNK_LEN);
    return 0;
}
