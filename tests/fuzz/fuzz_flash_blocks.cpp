// Flash blocks as a board returns them, through their unpackers, and the
// calibration points a board stores through the driverless-mode computation.
#include <cstring>

#include "boardcomm/flash_layout.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    tavimo::fuzz::QuietProgram();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tavimo::fuzz::Bytes in(data, size);
    while (in.left() > 0) {
        const uint8_t selector = in.u8();
        size_t got = 0;
        const uint8_t *bytes = in.take(FLASH_DATA_LEN, &got);
        uint8_t d[FLASH_DATA_LEN] = {};
        std::memcpy(d, bytes, got);
        BOARDINFO info;
        std::memset(&info, 0, sizeof info);
        switch (selector % 10) {
        case 0: FlashUnpackSubtype(d, &info); break;
        case 1: FlashUnpackSn(d, &info); break;
        case 2: FlashUnpackDefaults(d, &info); break;
        case 3: {
            SLEEPINTERVAL sleep;
            FlashUnpackSleep(d, &sleep);
            break;
        }
        case 4: FlashUnpackDisplay(d, &info); break;
        case 5: {
            float rates[8];
            FlashUnpackPosRate(d, rates);
            break;
        }
        case 6: {
            CALPOINT points[17];
            std::memset(points, 0, sizeof points);
            for (int group = 0; group < 3; ++group)
                FlashUnpackCalGroup(group, d, points);
            AUTOCALIPARAM param;
            CalcAutoCalibrateParams(points, &param);
            break;
        }
        case 7: {
            int gains[4];
            FlashUnpackIncr(d, gains);
            break;
        }
        case 8: {
            float gains[4];
            FlashUnpackTubeGain(d, gains);
            break;
        }
        default: FlashGet16(d, selector % (FLASH_DATA_LEN - 1)); break;
        }
    }
    return 0;
}
