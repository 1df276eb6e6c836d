/*
 * Builds fan-geometry synthetic frames and drives one engine slot with them. The slot is reset
 * when the rig is constructed and again when it is destroyed. Start loads the frame into the
 * slot's CBaseInfo and runs empty baseline rounds. Feed then pushes one synthetic round through
 * QueueRound and DrainIRSlot and reads the reports back from the slot's CPrePoints.
 */
#include "support/ir_engine_rig.h"

#include <cmath>

#include "touch/irengine/base_info.h"
#include "touch/irengine/bulk_buffer.h"
#include "touch/irengine/pre_points.h"

namespace tavimo::test {

SynthGeometry MakeFanFrame(double width, double height, double sndPitch, double rcvPitch, double fan)
{
    // Counts rounded, so a pitch that divides a side exactly gives its count.
    auto count = [](double len, double pitch) { return static_cast<int>(std::lround(len / pitch - 0.49)); };
    return MakeRectFrame(width, height, EvenPositions(count(width, sndPitch), sndPitch / 2, sndPitch),
                         EvenPositions(count(height, sndPitch), sndPitch / 2, sndPitch),
                         EvenPositions(count(width, rcvPitch), rcvPitch / 2, rcvPitch),
                         EvenPositions(count(height, rcvPitch), rcvPitch / 2, rcvPitch), fan);
}

SynthGeometry MakeLargestFrame()
{
    // 300 + 200 senders and 27 + 18 receivers per side pair.
    const double rcvPitch = 2400.0 / 27;
    return MakeFanFrame(2400, 1600, 8, rcvPitch, 1.9 * rcvPitch);
}

IrEngineRig::IrEngineRig(int seqNo, SynthGeometry geometry, SynthOptions options)
    : frame(std::move(geometry), options), seq(seqNo)
{
    ResetIRSlot(seq);
}

IrEngineRig::~IrEngineRig()
{
    ResetIRSlot(seq);
}

bool IrEngineRig::Start()
{
    CBaseInfo &base = g_cBaseInfo[seq];
    frame.LoadInto(base);
    // Unless FinishSet returns 1, the slot is left unconfigured and Start reports false.
    if (base.FinishSet(seq) != 1)
        return false;
    // The control thread switched the frame to full data.
    g_cBulkBuffer[seq].nSwitchPending.store(0);
    DrainIRSlot(seq);
    // 31 empty rounds take the engine through its baseline, and getBaseOK then tells whether it
    // finished.
    for (int r = 0; r < 31; ++r) {
        Queue({});
        Drain();
    }
    return base.GetConfig().getBaseOK == 1;
}

void IrEngineRig::Queue(const std::vector<SynthTouch> &touches)
{
    QueueRound(seq, frame.Round(touches));
}

void IrEngineRig::Drain()
{
    DrainIRSlot(seq);
}

std::vector<ACTPOINT> IrEngineRig::Feed(const std::vector<SynthTouch> &touches)
{
    CPrePoints &pre = g_cPrePoints[seq];
    // Resetting the count means a round with no reports returns an empty vector, not the previous
    // round's points.
    pre.nOutNum = 0;
    Queue(touches);
    Drain();
    return std::vector<ACTPOINT>(pre.out, pre.out + pre.nOutNum);
}

double IrEngineRig::DesignX(int engineX) const
{
    // Scales proportionally: IR_ENGINE_UNITS maps to maxX, and half of it to maxX / 2.
    return engineX * frame.Geometry().maxX / IR_ENGINE_UNITS;
}

double IrEngineRig::DesignY(int engineY) const
{
    return engineY * frame.Geometry().maxY / IR_ENGINE_UNITS;
}

} // namespace tavimo::test
