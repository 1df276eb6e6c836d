// A board-information file as the burning tools read it into the board record.
#include <cstdlib>
#include <cstring>

#include "foundation/board_info_file.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    tavimo::fuzz::QuietProgram();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = tavimo::fuzz::WriteScratch("boardinfo.dat", data, size);
    for (const bool extended : {false, true}) {
        BOARDINFO r;
        std::memset(&r, 0, sizeof r);
        const int result = GetBoardCommonInfo(0, &r, path.c_str(), extended);
        if (result != BOARDINFO_FILE_OK && result != BOARDINFO_FILE_KEY_MISSING &&
            result != BOARDINFO_FILE_OUT_OF_RANGE)
            abort();
        // The layout values the key geometry works on are in their ranges.
        const int32_t *sizes = &r.nLeftHotkeyNum; // three counts, then width, height, interval
        for (int i = 0; i < 6; ++i)
            if (sizes[i] < 0 || sizes[i] > (i < 3 ? BOARDINFO_STRIP_KEY_MAX : BOARDINFO_KEY_SIZE_MAX))
                abort();
        const int32_t *positions = &r.nScrX0; // screen, then the three strips
        for (int i = 0; i < 16; ++i)
            if (positions[i] < 0 || positions[i] > BOARDINFO_POSITION_MAX)
                abort();
        // Every text ends inside its field; the extra bytes fit the record.
        if (!std::memchr(r.acSubType, 0, sizeof r.acSubType) || !std::memchr(r.acSerialNum, 0, sizeof r.acSerialNum) ||
            !std::memchr(r.acBomNo, 0, sizeof r.acBomNo))
            abort();
        if (r.nExtraGenParmNum < 0 || r.nExtraGenParmNum > BOARDINFO_EXTRA_PARM_NUM || r.nSpecCfgPkgNum != 0)
            abort();
    }
    return 0;
}
