// Frames from the whiteboard application as the TCP server receives them:
// the bytes arrive in pieces whose sizes the input chooses, and what the
// parser leaves of an incomplete frame is carried to the next piece.
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "touch/socket_server.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    tavimo::fuzz::QuietProgram();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // Byte 0: the size of every piece (1..256).
    const size_t piece = size_t(data[0]) + 1;
    std::vector<unsigned char> pending;
    for (size_t at = 1; at < size; at += piece) {
        const size_t n = size - at < piece ? size - at : piece;
        pending.insert(pending.end(), data + at, data + at + n);
        const int used = ProcessReceivedData(pending.data(), int(pending.size()));
        if (used < 0 || size_t(used) > pending.size())
            __builtin_trap();
        pending.erase(pending.begin(), pending.begin() + used);
        // Only the start of one frame, which can still be completed, may
        // wait for more.
        if (pending.size() >= 11)
            __builtin_trap();
    }
    // The answers queued on the way.
    unsigned char f[MAX_FRAME_LEN];
    int len = 0;
    while (TakeAnswer(f, &len) == 1) {
        if (len < 4 || len > MAX_FRAME_LEN || f[0] != 0xF3 || f[len - 1] != 0xF4)
            __builtin_trap();
    }
    return 0;
}
