// A multi-point IR frame of the bulk design as the program meets it: a fake
// HID board whose flash holds the frame's tube geometry (summary 0x60,
// senders 0x61, the receiver list answered to 0x62) and its libusb bulk
// endpoint on the fake bulk service, which streams scan rounds of a
// synthetic frame showing the touches of the moment, as a live frame does.
//
// Also: the flash image of a synthetic geometry, and the synthetic geometry
// of a computed PCB design, so tests drive a frame from either source.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/hid_double.h"
#include "platform/usb_bulk_double.h"
#include "support/board_catalogue.h"
#include "support/fake_hid_board.h"
#include "support/synthetic_ir_frame.h"
#include "touch/irengine/pcb_types.h"

namespace tavimo::test {

// Block 0x60 and 0x61 data (60 bytes each) of a geometry whose senders are
// evenly spaced along each edge, numbered from the bottom-left corner
// counter-clockwise (starting corner 0, direction 0), the synthetic frame's
// own order; pcbtype goes to d9.
std::vector<uint8_t> TubeSummaryBlock(const SynthGeometry &g, int pcbtype = 0);
std::vector<uint8_t> TubeSenderBlock(const SynthGeometry &g);
// The 0x62 replies of the receiver list, four records a report.
std::vector<FakeHidBoard::Report> ReceiverListReplies(const SynthGeometry &g);
// One 0x62 reply: ids first..last announced, the records given.
struct RcvRecord {
    int id;
    float x, y;
    int submin, submax;
};
FakeHidBoard::Report ReceiverListReply(int first, int last, const std::vector<RcvRecord> &records);

// The synthetic geometry of a computed design: the same positions, sender
// windows and scanned ranges.
SynthGeometry GeometryOfDesign(const PCBDESIGNINFO &d);

class BulkIrFrame {
public:
    // A frame of this model on hidraw node `node` and USB device
    // (bus, address); its flash holds the geometry, and its endpoint streams
    // rounds once streaming is on.
    BulkIrFrame(platform::InProcessHid &hid, platform::FakeUsbBulk &usb, const BoardModel &model, int node, int bus,
                int address, SynthGeometry geometry, SynthOptions options = SynthOptions());
    ~BulkIrFrame();
    BulkIrFrame(const BulkIrFrame &) = delete;
    BulkIrFrame &operator=(const BulkIrFrame &) = delete;

    FakeHidBoard &board() { return *m_board; }
    SyntheticIRFrame &frame() { return m_frame; }
    int usbIndex() const { return m_usbIndex; }

    // The touches the rounds show from now on.
    void setTouches(const std::vector<SynthTouch> &touches);
    // Streaming: a round every periodUs of real time while on.
    void setStreaming(bool on, int periodUs = 300);
    // On demand: a read waits until release() hands out one round; the
    // moment it was handed out is kept (steady clock).
    void setOnDemand(bool on);
    // Reads that have waited for a release since on demand was last set:
    // once one has, every round streamed before has gone to the program.
    int readsOnDemand() const;
    void release();
    std::chrono::steady_clock::time_point lastHandedOut() const;
    // The next reads return exactly these byte strings, one a read, in this
    // order and with no streamed round between them (malformed rounds, or
    // rounds the program must see back to back).
    void queueRaw(const std::vector<std::vector<uint8_t>> &rounds);
    // Byte strings queued that no read has returned yet.
    int rawQueued() const;
    int roundsHandedOut() const { return m_rounds.load(); }
    // CPU time the reading thread spent from each round handed out to its
    // next read (its own work on the round: the checks, queueing, waking the
    // process thread), summed, nanoseconds.
    int64_t readerCpuNs() const { return m_readerCpuNs.load(); }
    void resetReaderCpu();

private:
    std::vector<uint8_t> next(int timeoutMs);

    platform::FakeUsbBulk &m_usb;
    std::unique_ptr<FakeHidBoard> m_board;
    int m_usbIndex;
    SyntheticIRFrame m_frame;
    mutable std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<SynthTouch> m_touches;
    std::vector<uint8_t> m_round; // the current touches' round, made once
    std::deque<std::vector<uint8_t>> m_raw;
    bool m_streaming = false;
    int m_periodUs = 300;
    bool m_onDemand = false;
    int m_releases = 0;
    int m_readsOnDemand = 0;
    bool m_closing = false;
    int m_inside = 0; // reads inside next()
    std::chrono::steady_clock::time_point m_handedOut;
    std::atomic<int> m_rounds{0};
    std::atomic<int64_t> m_readerCpuNs{0};
};

} // namespace tavimo::test
