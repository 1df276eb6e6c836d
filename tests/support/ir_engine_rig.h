// A multi-point IR frame wired to an engine slot: a synthetic frame whose
// receivers see fans of the senders facing them, loaded into the slot like
// the frame's set-up code does, brought through its baseline, and then fed
// round by round (packets through the ring and the engine) while the
// engine's reports of every round are collected.
#pragma once

#include <vector>

#include "support/synthetic_ir_frame.h"
#include "touch/irengine/ir_track_types.h"

namespace tavimo::test {

// A four-sided frame of width x height (design units, say mm) with senders
// every sndPitch and receivers every rcvPitch along each side; each receiver
// sees the facing senders within `fan` of it along the side. A fan below
// twice the receiver pitch keeps every sender's beams within the four bytes
// a round carries per sender.
SynthGeometry MakeFanFrame(double width, double height, double sndPitch, double rcvPitch, double fan);

// The largest frame the engine accepts: 90 receivers, 1000 senders.
SynthGeometry MakeLargestFrame();

class IrEngineRig {
public:
    IrEngineRig(int seq, SynthGeometry geometry, SynthOptions options = SynthOptions());
    ~IrEngineRig();

    // Set-up and baseline; true when the slot computes touches afterwards.
    bool Start();
    // One round through the ring and the engine; the round's reports.
    std::vector<ACTPOINT> Feed(const std::vector<SynthTouch> &touches);
    // The same round, queued without draining (for benchmarks: the caller
    // drains).
    void Queue(const std::vector<SynthTouch> &touches);
    void Drain();

    // Design units of an engine position.
    double DesignX(int engineX) const;
    double DesignY(int engineY) const;

    SyntheticIRFrame frame;
    const int seq;
};

} // namespace tavimo::test
