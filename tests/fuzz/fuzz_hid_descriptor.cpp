// HID report descriptors as a device reports them.
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "platform/hid_descriptor.h"

using tavimo::platform::HidTopCollection;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    tavimo::fuzz::QuietProgram();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<HidTopCollection> out;
    // The parser fills out with one entry per top collection and reports refusal with false.
    const bool ok = tavimo::platform::ParseHidDescriptor(data, size, &out);
    if (!ok && !out.empty())
        abort(); // a refused descriptor leaves nothing behind
    for (const HidTopCollection &c : out) {
        // Each collection's input, output and feature sizes must be non-negative.
        for (int n : {c.inputBytes, c.outputBytes, c.featureBytes})
            if (n < 0)
                abort();
    }
    // Every report id 0..255 is looked up; an answer must be -1 (no collection) or an index into
    // out.
    for (int id = 0; id < 256; ++id) {
        const int at = tavimo::platform::HidCollectionOfInputReport(out, static_cast<uint8_t>(id));
        if (at < -1 || at >= static_cast<int>(out.size()))
            abort();
    }
    return 0;
}
