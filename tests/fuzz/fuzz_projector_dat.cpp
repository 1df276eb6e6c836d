// projector.dat as the configuration folder holds it, read into the table
// of projector models.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/folders.h"
#include "foundation/projector_dat.h"
#include "fuzz_support.h"

// Runs once before any input: silences the debug log and points the configuration path at the
// scratch folder, so ReadProjectorDat reads the file that each input writes there.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    tavimo::fuzz::QuietProgram();
    snprintf(g_szConfigPath, sizeof g_szConfigPath, "%s", tavimo::fuzz::ScratchDir().c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tavimo::fuzz::WriteScratch("projector.dat", data, size);
    // Every entry is reset before each read, so whatever an earlier input left cannot pass the
    // checks below.
    static PROJECTORINFO table[PROJECTOR_MAX_NUM];
    for (PROJECTORINFO &p : table)
        p = PROJECTORINFO();
    int count = -1;
    const int result = ReadProjectorDat(table, &count);
    // Starting count at -1 catches a reader that never sets it; the result must be 0 or -1 and the
    // count must lie within 0..PROJECTOR_MAX_NUM.
    if ((result != 0 && result != -1) || count < 0 || count > PROJECTOR_MAX_NUM)
        abort();
    for (int n = 0; n < PROJECTOR_MAX_NUM; ++n) {
        const PROJECTORINFO &p = table[n];
        if (!std::memchr(p.name, 0, sizeof p.name))
            abort();
        for (const unsigned char *slot : p.cmd)
            if (slot[0] > PROJECTOR_SLOT_MAX_BYTES)
                abort();
        if (n < count && p.serial[0] != PROJECTOR_SERIAL_COUNT)
            abort();
    }
    return 0;
}
