/*
 * Builds the flash image and receiver-list replies of a synthetic IR geometry, turns a computed
 * PCB design into such a geometry, and runs BulkIrFrame, which joins a fake HID board to a fake
 * USB bulk device. The constructor loads flash blocks 0x60 and 0x61, installs a handler for
 * 0x02/0xF2 block reads and registers next() as the bulk device's round source. next() gives, in
 * this order of priority, a queued raw byte string, an on-demand round after release(), a streamed
 * round once a period has passed, or nothing. All shared state sits under m_lock, and the
 * destructor waits until no read is inside next(). Thread-local marks let next() sum the reader's
 * CPU time between rounds.
 */
#include "support/bulk_ir_frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <thread>

namespace tavimo::test {

namespace {

// Writes the low 16 bits of v little-endian at at and at+1 (0x1234 gives 0x34, 0x12); d must hold
// at+2 bytes.
void Put16(std::vector<uint8_t> &d, size_t at, int v)
{
    d[at] = static_cast<uint8_t>(v);
    d[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Stores the float's bit pattern little-endian whatever the host byte order, through memcpy rather
// than a pointer cast.
void PutFloat(uint8_t *p, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

int64_t ThreadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Per reading thread: its CPU time when it last left next() with a synthesized round (-1 when it
// did not), and which frame that was, so time spent reading another frame is never charged here.
thread_local int64_t t_lastExitCpu = -1;
thread_local const void *t_lastFrame = nullptr;

} // namespace

// Zero-filled block: the four counts as 16-bit values at bytes 0..7, pcbtype at byte 9; byte 8 and
// bytes 12 onward stay zero.
std::vector<uint8_t> TubeSummaryBlock(const SynthGeometry &g, int pcbtype)
{
    std::vector<uint8_t> d(FakeHidBoard::kFlashBlockSize, 0);
    Put16(d, 0, g.tbsndnum);
    Put16(d, 2, g.rlsndnum);
    Put16(d, 4, g.tbrcvnum);
    Put16(d, 6, g.rlrcvnum);
    d[9] = static_cast<uint8_t>(pcbtype);
    d[10] = 0; // starting corner: bottom-left
    d[11] = 0; // counter-clockwise
    return d;
}

// Senders are indexed bottom 0..T-1, right T..T+R-1, top T+R..2T+R-1, then left; with T=3, R=2 the
// right edge starts at 3, the top at 5 and the left at 8. at() throws std::out_of_range when
// senders is too short for an index used.
std::vector<uint8_t> TubeSenderBlock(const SynthGeometry &g)
{
    std::vector<uint8_t> d(FakeHidBoard::kFlashBlockSize, 0);
    const int T = g.tbsndnum, R = g.rlsndnum;
    auto at = [&](int s) { return g.senders.at(static_cast<size_t>(s)); };
    // The pitch is the gap between an edge's first two senders, and 0 when the edge has at most
    // one.
    const double pitchX = T > 1 ? std::fabs(at(1).x - at(0).x) : 0.0;
    const double pitchY = R > 1 ? std::fabs(at(T + 1).y - at(T).y) : 0.0;
    PutFloat(&d[0], static_cast<float>(g.maxX));
    PutFloat(&d[4], static_cast<float>(g.maxY));
    PutFloat(&d[8], static_cast<float>(pitchX));
    PutFloat(&d[12], static_cast<float>(pitchY));
    PutFloat(&d[16], static_cast<float>(at(0).x));                       // bottom, left to right
    PutFloat(&d[28], static_cast<float>(R > 0 ? at(T).y : 0.0));         // right, upwards
    PutFloat(&d[32], static_cast<float>(at(T + R).x));                   // top, right to left
    PutFloat(&d[44], static_cast<float>(R > 0 ? at(2 * T + R).y : 0.0)); // left, downwards
    return d;
}

// Layout: 02 F3 62, first and last at bytes 5 and 6, then 13-byte records from byte 7 (id, x, y,
// submin and submax as 16-bit little-endian). The bound 7+13*4=59 fits in 64 bytes but a fifth
// record (72) does not, so records beyond four are dropped.
FakeHidBoard::Report ReceiverListReply(int first, int last, const std::vector<RcvRecord> &records)
{
    FakeHidBoard::Report r(64, 0);
    r[0] = 0x02;
    r[1] = 0xF3;
    r[2] = 0x62;
    r[5] = static_cast<uint8_t>(first);
    r[6] = static_cast<uint8_t>(last);
    for (size_t j = 0; j < records.size() && 7 + 13 * (j + 1) <= r.size(); ++j) {
        uint8_t *p = &r[7 + 13 * j];
        const RcvRecord &c = records[j];
        p[0] = static_cast<uint8_t>(c.id);
        PutFloat(p + 1, c.x);
        PutFloat(p + 5, c.y);
        p[9] = static_cast<uint8_t>(c.submin);
        p[10] = static_cast<uint8_t>(c.submin >> 8);
        p[11] = static_cast<uint8_t>(c.submax);
        p[12] = static_cast<uint8_t>(c.submax >> 8);
    }
    return r;
}

// Receivers go in groups of four, the last group shorter: ten receivers give 0..3, 4..7 and 8..9;
// no receivers give no replies.
std::vector<FakeHidBoard::Report> ReceiverListReplies(const SynthGeometry &g)
{
    std::vector<FakeHidBoard::Report> out;
    const int n = static_cast<int>(g.receivers.size());
    for (int first = 0; first < n; first += 4) {
        const int last = std::min(first + 3, n - 1);
        std::vector<RcvRecord> recs;
        for (int k = first; k <= last; ++k) {
            const SynthReceiver &r = g.receivers[static_cast<size_t>(k)];
            recs.push_back({k, static_cast<float>(r.pos.x), static_cast<float>(r.pos.y), r.sndFrom, r.sndTo});
        }
        out.push_back(ReceiverListReply(first, last, recs));
    }
    return out;
}

SynthGeometry GeometryOfDesign(const PCBDESIGNINFO &d)
{
    SynthGeometry g;
    g.maxX = d.maxx;
    g.maxY = d.maxy;
    g.tbrcvnum = d.tbrcvnum;
    g.rlrcvnum = d.rlrcvnum;
    g.tbsndnum = d.tbsndnum;
    g.rlsndnum = d.rlsndnum;
    // Counts are capped at PCB_MAX_SND and PCB_MAX_RCV, and a count of zero or less adds nothing.
    for (int s = 0; s < d.sndNum && s < PCB_MAX_SND; ++s)
        g.senders.push_back({d.sndX[s], d.sndY[s]});
    for (int k = 0; k < d.rcvNum && k < PCB_MAX_RCV; ++k) {
        const PCBRCVINFO &r = d.rcvInfo[k];
        SynthReceiver s;
        s.pos = {r.x, r.y};
        // Design edges: 3 y = maxy, 2 x = maxx, 1 y = 0, 0 x = 0; the
        // synthetic frame numbers them the other way round.
        s.side = 3 - std::clamp(r.side, 0, 3);
        s.sndFrom = r.minSnd;
        s.sndTo = r.maxSnd;
        s.rangeAFrom = r.rangeA[0];
        s.rangeATo = r.rangeA[1];
        s.rangeBFrom = r.rangeB[0];
        s.rangeBTo = r.rangeB[1];
        g.receivers.push_back(s);
    }
    return g;
}

BulkIrFrame::BulkIrFrame(platform::InProcessHid &hid, platform::FakeUsbBulk &usb, const BoardModel &model, int node,
                         int bus, int address, SynthGeometry geometry, SynthOptions options)
    : m_usb(usb), m_board(std::make_unique<FakeHidBoard>(hid, model, node)),
      m_usbIndex(usb.addDevice(model.vendorId, model.productId, bus, address)), m_frame(std::move(geometry), options)
{
    const SynthGeometry &g = m_frame.Geometry();
    m_board->setFlashBlock(0x60, TubeSummaryBlock(g));
    m_board->setFlashBlock(0x61, TubeSenderBlock(g));
    // The replies are made once and the lambda keeps its own copy.
    const std::vector<FakeHidBoard::Report> replies = ReceiverListReplies(g);
    // Block reads as the board serves them; the receiver list comes as a
    // series of replies.
    m_board->on(0x02, 0xF2, [replies](FakeHidBoard &b, const FakeHidBoard::Report &q) {
        // Requests shorter than four bytes get no reply at all.
        if (q.size() < 4)
            return;
        if (q[2] == 0x62) {
            for (const FakeHidBoard::Report &r : replies)
                b.send(r);
            return;
        }
        // Any other block: 02 F3, the block number, two zero bytes and the block contents, padded
        // with zeros or cut to the board's report length.
        FakeHidBoard::Report r = {0x02, 0xF3, q[2], 0x00, 0x00};
        const std::vector<uint8_t> block = b.flashBlock(q[2]);
        r.insert(r.end(), block.begin(), block.end());
        r.resize(static_cast<size_t>(b.reportLen()));
        b.send(r);
    });
    usb.attachHidPath(m_usbIndex, m_board->path());
    // Until setTouches is called, reads hand out the round of a frame with no touches.
    m_round = m_frame.Round({});
    // The callback holds this, so the destructor removes it before anything else.
    usb.setRoundSource(m_usbIndex, [this](int timeoutMs) { return next(timeoutMs); });
}

// After the round source is removed, m_closing wakes every waiting read, and the wait on m_inside
// keeps members alive until each read already inside next() has left.
BulkIrFrame::~BulkIrFrame()
{
    m_usb.setRoundSource(m_usbIndex, nullptr);
    std::unique_lock<std::mutex> g(m_lock);
    m_closing = true;
    m_cv.notify_all();
    m_cv.wait(g, [&] { return m_inside == 0; });
}

void BulkIrFrame::setTouches(const std::vector<SynthTouch> &touches)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_touches = touches;
    // The round is built here once, under the lock; each read copies it.
    m_round = m_frame.Round(touches);
}

void BulkIrFrame::setStreaming(bool on, int periodUs)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_streaming = on;
    m_periodUs = periodUs;
    m_cv.notify_all();
}

void BulkIrFrame::setOnDemand(bool on)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_onDemand = on;
    // Switching on demand either way drops unused releases and restarts the count of waiting
    // reads.
    m_releases = 0;
    m_readsOnDemand = 0;
    m_cv.notify_all();
}

int BulkIrFrame::readsOnDemand() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_readsOnDemand;
}

void BulkIrFrame::release()
{
    std::lock_guard<std::mutex> g(m_lock);
    ++m_releases;
    m_cv.notify_all();
}

std::chrono::steady_clock::time_point BulkIrFrame::lastHandedOut() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_handedOut;
}

void BulkIrFrame::queueRaw(const std::vector<std::vector<uint8_t>> &rounds)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_raw.insert(m_raw.end(), rounds.begin(), rounds.end());
    m_cv.notify_all();
}

int BulkIrFrame::rawQueued() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return static_cast<int>(m_raw.size());
}

void BulkIrFrame::resetReaderCpu()
{
    m_readerCpuNs.store(0);
}

std::vector<uint8_t> BulkIrFrame::next(int timeoutMs)
{
    // The reader's own work since its last read.
    const int64_t entryCpu = ThreadCpuNs();
    // Charged only when this same thread last left next() of this frame with a synthesized round;
    // a first read, a timed-out read or a raw string adds nothing.
    if (t_lastFrame == this && t_lastExitCpu >= 0)
        m_readerCpuNs.fetch_add(entryCpu - t_lastExitCpu);

    std::vector<uint8_t> round;
    bool raw = false;
    {
        std::unique_lock<std::mutex> g(m_lock);
        ++m_inside;
        // A read never blocks for long: the program's stop must not wait
        // for a whole transfer time-out.
        const auto bound = std::chrono::milliseconds(std::min(timeoutMs, 20));
        if (!m_raw.empty()) {
            round = std::move(m_raw.front());
            m_raw.pop_front();
            raw = true;
        } else if (m_onDemand) {
            ++m_readsOnDemand;
            // One release yields exactly one round; a read woken by closing, by on demand going
            // off, or by the time bound returns empty and keeps no release.
            if (m_cv.wait_for(g, bound, [&] { return m_releases > 0 || m_closing || !m_onDemand; }) && m_releases > 0) {
                --m_releases;
                round = m_round;
                m_handedOut = std::chrono::steady_clock::now();
            }
        } else if (m_streaming) {
            // Waits a whole period unless the frame closes, then copies the current round; the
            // period is not shortened by timeoutMs.
            m_cv.wait_for(g, std::chrono::microseconds(m_periodUs), [&] { return m_closing; });
            if (!m_closing)
                round = m_round;
        } else {
            // Idle: waits at most 2 ms (less for a shorter timeout) and returns empty, sooner if
            // streaming or on demand turns on.
            m_cv.wait_for(g, std::min(bound, std::chrono::milliseconds(2)),
                          [&] { return m_closing || m_streaming || m_onDemand; });
        }
        --m_inside;
        // Wakes the destructor, which waits for m_inside to reach 0.
        m_cv.notify_all();
    }
    // roundsHandedOut counts only synthesized rounds, never raw strings.
    if (!round.empty() && !raw)
        m_rounds.fetch_add(1);
    // Only the work that follows a round handed out is the reader's work
    // on a round; a read that timed out is followed by its idle loop.
    t_lastFrame = this;
    t_lastExitCpu = round.empty() || raw ? -1 : ThreadCpuNs();
    return round;
}

} // namespace tavimo::test
