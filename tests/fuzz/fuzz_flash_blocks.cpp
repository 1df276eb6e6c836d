// Flash blocks as a board returns them, through their unpackers, the
// calibration points a board stores through the driverless-mode computation,
// and a frame's tube geometry (summary, senders, receiver records) through
// the numbering into an engine slot.
#include <cstring>

#include "boardcomm/flash_layout.h"
#include "boardcomm/ir_tube_geometry.h"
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
        // Each round takes up to FLASH_DATA_LEN bytes, and copying them into the zeroed d means
        // every unpacker sees a whole block: a short last round is padded with zeros.
        const uint8_t *bytes = in.take(FLASH_DATA_LEN, &got);
        uint8_t d[FLASH_DATA_LEN] = {};
        std::memcpy(d, bytes, got);
        // Zeroed so any field an unpacker leaves alone is still defined.
        BOARDINFO info;
        std::memset(&info, 0, sizeof info);
        // Values 0 to 9 pick an unpacker or computation; only 10 falls through to the default.
        switch (selector % 11) {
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
            // All three groups are unpacked into the same 17-point array before the parameters are
            // computed from it.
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
        case 9: {
            IRTUBESUMMARY sum;
            // A refused summary ends the round, so the geometry is only ever built from an
            // accepted one.
            if (!IR_UnpackTubeSummary(d, &sum))
                break;
            IRTUBEGEOMETRY geo{};
            geo.tbrcvnum = sum.tbrcvnum;
            geo.rlrcvnum = sum.rlrcvnum;
            geo.tbsndnum = sum.tbsndnum;
            geo.rlsndnum = sum.rlsndnum;
            size_t more = 0;
            // The sender block is read from the following input bytes, so the next round's
            // selector starts after it.
            const uint8_t *senders = in.take(FLASH_DATA_LEN, &more);
            uint8_t s[FLASH_DATA_LEN] = {};
            std::memcpy(s, senders, more);
            IR_UnpackTubeSenders(s, &geo);
            HID_CalcIRTubSnderLogicPosNew(0, sum.startpos, sum.scandir, &geo);
            // Receiver records as the reader accepts them: ids and windows
            // inside the frame, positions from the input.
            IRRCVENTRY entries[IR_MAX_RCV];
            float x[IR_MAX_RCV] = {}, y[IR_MAX_RCV] = {};
            // Ids are drawn modulo this count, so each lies in 0..sndTotal-1.
            const int sndTotal = 2 * (sum.tbsndnum + sum.rlsndnum);
            for (int k = 0; k < IR_MAX_RCV; ++k) {
                const int a = in.u16() % sndTotal, b = in.u16() % sndTotal;
                // Fields are the index, the lower id, the higher id and the span counted
                // inclusively: a=7, b=3 gives {k, 3, 7, 5}.
                entries[k] = {k, a < b ? a : b, a < b ? b : a, (a < b ? b - a : a - b) + 1};
                // A 16-bit value minus 1000 spans -1000 to 64535, so positions can also fall
                // outside the frame.
                x[k] = static_cast<float>(in.u16()) - 1000.0f;
                y[k] = static_cast<float>(in.u16()) - 1000.0f;
            }
            // With no left/right receivers the two-sided numbering takes x only; otherwise the
            // four-sided one also uses the start position, scan direction and y.
            if (sum.rlrcvnum == 0)
                HID_CalcIR2TubRcverLogicPos(0, &geo, entries, x);
            else
                HID_CalcIRTubRcverLogicPos(0, sum.startpos, sum.scandir, &geo, entries, x, y);
            break;
        }
        // The offset runs from 0 to FLASH_DATA_LEN - 2, so it and the byte after it lie inside d.
        default: FlashGet16(d, selector % (FLASH_DATA_LEN - 1)); break;
        }
    }
    return 0;
}
