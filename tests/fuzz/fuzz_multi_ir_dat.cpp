// multi_ir.dat as the configuration folder holds it, read into the frame
// models, and every model laid out and judged as the frame test does.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "foundation/folders.h"
#include "foundation/model_tables.h"
#include "foundation/multi_ir_info.h"
#include "foundation/note_cfg.h"
#include "fuzz_support.h"
#include "tools/beam_evaluation.h"
#include "tools/frame_layout.h"
#include "tools/frame_test_globals.h"

namespace {

// A number of the file is in its range or the empty value.
bool Fits(int v, int lo, int hi)
{
    // The empty value passes whatever the range: Fits(5, 0, 3) is false, Fits(NOTE_CFG_EMPTY, 0,
    // 3) is true.
    return v == NOTE_CFG_EMPTY || (v >= lo && v <= hi);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    tavimo::fuzz::QuietProgram();
    snprintf(g_szConfigPath, sizeof g_szConfigPath, "%s", tavimo::fuzz::ScratchDir().c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tavimo::fuzz::WriteScratch("multi_ir.dat", data, size);
    // A fresh table for every input, as at program start.
    for (MULTIIRINFO &m : g_astMultiIRModel)
        m = MULTIIRINFO{};
    g_nMultiIRModelNum = 0;
    // Reading must succeed and leave a model count from 0 to MULTIIR_MODEL_NUM; anything else
    // stops the run.
    if (ReadMultiIRDat() != 0 || g_nMultiIRModelNum < 0 || g_nMultiIRModelNum > MULTIIR_MODEL_NUM)
        abort();
    // Built once and reused by every input; the send lists live on the heap, MULTIIR_SEND_GRID_MAX
    // of them.
    static const BeamValues values;
    static auto lists = std::make_unique<QList<int>[]>(MULTIIR_SEND_GRID_MAX);
    for (int n = 0; n < g_nMultiIRModelNum; ++n) {
        const MULTIIRINFO &m = g_astMultiIRModel[n];
        // The total receiver count gets only an upper bound, with no lower bound and no empty
        // value allowed.
        if (m.nTotalRecvNum > MULTIIR_MAX_RECV || !Fits(m.nTotalSendNum, 0, MULTIIR_MAX_SEND) ||
            !Fits(m.nMirroring, 0, 3))
            abort();
        for (int s = 0; s < 4; ++s) {
            if (m.sidePcbNum[s] > MULTIIR_MAX_SIDE_PCB || !Fits(m.sideRecvNum[s], 0, MULTIIR_MAX_RECV) ||
                !Fits(m.sideStart[s], 0, MULTIIR_MAX_SEND - 1) || !Fits(m.sideEnd[s], 0, MULTIIR_MAX_SEND - 1))
                abort();
            for (int p = 0; p < MULTIIR_MAX_SIDE_PCB; ++p)
                if (!Fits(m.pcbStart[s][p], 0, MULTIIR_MAX_SEND - 1) || !Fits(m.pcbEnd[s][p], 0, MULTIIR_MAX_SEND - 1))
                    abort();
        }
        for (int r = 0; r < MULTIIR_MAX_RECV; ++r)
            if (!Fits(m.startid[r], 0, MULTIIR_MAX_SEND - 1) || !Fits(m.endid[r], 0, MULTIIR_MAX_SEND - 1))
                abort();

        // All four mirrorings are laid out, whatever the model's own nMirroring says.
        for (int mirroring = 0; mirroring < 4; ++mirroring) {
            LayOutReceivers(m, mirroring, [](const QString &number, int pt) {
                return QSize(number.size() * pt * 2 / 3, pt * 4 / 3);
            });
            // Senders are laid out for a 1920 by 1080 area.
            const auto senders = std::make_unique<SendGridLayout>(LayOutSenders(m, mirroring, 1920, 1080));
            SenderHoverLabel(*senders, 0, mirroring, QSize(10, 20));
        }
        const HalfBeams halves = SplitHalves(m);
        // The receiver view is taken at a fixed width of 40 and again at the width of the split
        // halves.
        ReceiverAtNormalView(m, 40, 100);
        ReceiverAtNormalView(m, halves.width(), 300);
        CheckReceivers(m, values, 4096);
        CountFaultyBeams(m, values, BeamThresholds{});
        // Every tested receiver is judged against the limits 15 and 500.
        for (int r = 0; r < TestedReceiverCount(m); ++r)
            ReceiverGood(m, values, r, 15, 500);
        BuildSendRecvLists(m, lists.get(), MULTIIR_SEND_GRID_MAX);
        MultiIRHalfBeams(m);
    }
    return 0;
}
