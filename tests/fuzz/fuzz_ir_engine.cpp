// The IR touch engine fed scan rounds as a frame's bulk reader queues them:
// rounds of fuzzed beam values packed the frame's way, raw bulk reads, and
// baseline requests, on one frame set up once.
#include <vector>

#include "fuzz_support.h"
#include "support/ir_engine_rig.h"
#include "touch/irengine/bulk_buffer.h"

using namespace tavimo::test;

namespace {

IrEngineRig &Rig()
{
    static IrEngineRig *rig = [] {
        auto *r = new IrEngineRig(0, MakeFanFrame(400, 240, 10, 40, 76));
        r->Start();
        return r;
    }();
    return *rig;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    tavimo::fuzz::QuietProgram();
    Rig();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    IrEngineRig &rig = Rig();
    tavimo::fuzz::Bytes in(data, size);
    const int values = rig.frame.ValueCount();
    for (int round = 0; round < 16 && in.left() > 0; ++round) {
        const uint8_t selector = in.u8();
        switch (selector % 8) {
        case 0: { // a raw bulk read of any length
            const size_t len = static_cast<size_t>(in.u16()) % 8192;
            size_t got = 0;
            const uint8_t *bytes = in.take(len, &got);
            g_cBulkBuffer[rig.seq].PutOneBulkData(rig.seq, static_cast<int>(got), bytes);
            break;
        }
        case 1: // a new baseline
            g_cBulkBuffer[rig.seq].SetStatus(1);
            break;
        default: { // a well-formed round of fuzzed values; missing ones full light
            std::vector<uint8_t> v(static_cast<size_t>(values), 200);
            size_t got = 0;
            const uint8_t *bytes = in.take(v.size(), &got);
            for (size_t i = 0; i < got; ++i)
                v[i] = bytes[i];
            QueueRound(rig.seq, PackScanRound(v, rig.frame.PacketCount()));
            break;
        }
        }
        DrainIRSlot(rig.seq);
    }
    return 0;
}
