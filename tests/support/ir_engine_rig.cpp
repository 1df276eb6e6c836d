#include "support/ir_engine_rig.h"

#include "touch/irengine/base_info.h"
#include "touch/irengine/bulk_buffer.h"
#include "touch/irengine/pre_points.h"

namespace tavimo::test {

SynthGeometry MakeFanFrame(double width, double height, double sndPitch, double rcvPitch, double fan)
{
    const int tbSnd = static_cast<int>(width / sndPitch);
    const int rlSnd = static_cast<int>(height / sndPitch);
    const int tbRcv = static_cast<int>(width / rcvPitch);
    const int rlRcv = static_cast<int>(height / rcvPitch);
    return MakeRectFrame(width, height, EvenPositions(tbSnd, sndPitch / 2, sndPitch),
                         EvenPositions(rlSnd, sndPitch / 2, sndPitch), EvenPositions(tbRcv, rcvPitch / 2, rcvPitch),
                         EvenPositions(rlRcv, rcvPitch / 2, rcvPitch), fan);
}

SynthGeometry MakeLargestFrame()
{
    // 300 + 200 senders and 27 + 18 receivers per side pair.
    return MakeFanFrame(2400, 1600, 8, 2400.0 / 27, 1.9 * 2400.0 / 27);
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
    if (base.FinishSet(seq) != 1)
        return false;
    // The control thread switched the frame to full data.
    g_cBulkBuffer[seq].nSwitchPending.store(0);
    DrainIRSlot(seq);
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
    pre.nOutNum = 0;
    Queue(touches);
    Drain();
    return std::vector<ACTPOINT>(pre.out, pre.out + pre.nOutNum);
}

double IrEngineRig::DesignX(int engineX) const
{
    return engineX * frame.Geometry().maxX / IR_ENGINE_UNITS;
}

double IrEngineRig::DesignY(int engineY) const
{
    return engineY * frame.Geometry().maxY / IR_ENGINE_UNITS;
}

} // namespace tavimo::test
