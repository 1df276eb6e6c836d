#include "support/fake_light_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "boardcomm/ir_tube_test.h"
#include "platform/clock.h"

namespace tavimo::test {
namespace {

// How far the clock may move past an answer: the program pauses 60 ms
// before it reads a flash block's answer and 1 ms before any other, and each
// read gives up 50 ms later.
int64_t AnswerRoomMs(const FakeLightFixture::Report &command)
{
    const bool flash = command.size() > 1 && command[0] == 0x02 && (command[1] == 0xF0 || command[1] == 0xF2);
    return flash ? 80 : 10;
}

} // namespace

FakeLightFixture::FakeLightFixture(platform::InProcessHid &hid, int node)
    : m_board(*this, hid, FakeHidBoard::PathOf(node, 0x4623, 0x011a))
{
    m_board.setWBReplyByte(2, 90);
    setGains(1.0f, 1.0f, 1.0f, 1.0f);
    for (uint8_t code : {0x06, 0x03, 0x01, 0x02}) {
        m_board.on(0x06, code, [this, code](FakeHidBoard &b, const Report &r) {
            {
                std::lock_guard<std::mutex> g(m_lock);
                m_commands.push_back(r);
            }
            b.send({0x06, code});
            if (code == 0x01 || code == 0x03)
                arm(code);
        });
    }
}

FakeLightFixture::~FakeLightFixture()
{
    m_pending = false;
    if (m_streamer.joinable())
        m_streamer.join();
}

void FakeLightFixture::setGains(float snd, float rcv, float stdSnd, float stdRcv)
{
    std::vector<uint8_t> block(FakeHidBoard::kFlashBlockSize, 0);
    const float g[4] = {snd, rcv, stdSnd, stdRcv};
    std::memcpy(block.data(), g, sizeof g);
    m_board.setFlashBlock(0x80, block);
}

void FakeLightFixture::streamAfter(uint8_t command, std::vector<Report> reports)
{
    std::lock_guard<std::mutex> g(m_lock);
    (command == 0x01 ? m_afterMeasure : m_afterReset) = std::move(reports);
}

void FakeLightFixture::Board::onOutputReport(platform::InProcessHidDevice &device, const Report &report)
{
    const int sent = sentCount();
    FakeHidBoard::onOutputReport(device, report);
    if (sentCount() != sent)
        m_owner.holdClockForAnswer(AnswerRoomMs(report));
}

void FakeLightFixture::holdClockForAnswer(int64_t roomMs)
{
    // Runs inside the program's write, on its connection: the count
    // includes the command's own connection.
    const int open = m_board.device().openConnections();
    const bool thread = IRTube_ThreadRunning();
    std::lock_guard<std::mutex> g(m_lock);
    m_answerHeld = true;
    m_answerUntil = platform::clock().monotonicMs() + roomMs;
    m_openAtAnswer = open;
    m_threadAtAnswer = thread;
}

bool FakeLightFixture::mayClockMove()
{
    // Counted under the lock, so an answer recorded meanwhile is never
    // compared with the count from before its command's connection opened.
    std::lock_guard<std::mutex> g(m_lock);
    const int open = m_board.device().openConnections();
    const bool thread = IRTube_ThreadRunning();
    if (m_answerHeld) {
        // The program has read the answer once it closed the command's
        // connection, or started the thread, which it does after closing.
        if (open < m_openAtAnswer || (thread && !m_threadAtAnswer))
            m_answerHeld = false;
        else if (platform::clock().monotonicMs() >= m_answerUntil)
            return false;
    }
    return !(m_pending.load() && thread && open > 0);
}

std::vector<FakeLightFixture::Report> FakeLightFixture::commands() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_commands;
}

void FakeLightFixture::arm(uint8_t command)
{
    std::vector<Report> reports;
    {
        std::lock_guard<std::mutex> g(m_lock);
        reports = command == 0x01 ? m_afterMeasure : m_afterReset;
    }
    if (reports.empty())
        return;
    // Runs on the program's thread inside its write: the previous stream is
    // long sent (its thread was stopped before this command).
    if (m_streamer.joinable())
        m_streamer.join();
    m_pending = true;
    m_streamer = std::thread([this, reports] {
        // The command's own connection closes before the fixture thread
        // starts, so an open connection while it runs is the thread's.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (m_pending.load() && !(IRTube_ThreadRunning() && m_board.device().openConnections() > 0)) {
            if (std::chrono::steady_clock::now() > end)
                break;
            std::this_thread::yield();
        }
        for (const Report &r : reports)
            m_board.send(r);
        m_pending = false;
    });
}

std::vector<FakeLightFixture::Report> FakeLightFixture::RunReports(const std::vector<int> &values, int centre,
                                                                   int testSnd, int stdSnd, int perPacket)
{
    std::vector<Report> out;
    const int n = static_cast<int>(values.size());
    const int packets = (n + perPacket - 1) / perPacket;
    out.push_back({0x06, 0x07, 0, 0, static_cast<uint8_t>(testSnd & 0xFF), static_cast<uint8_t>(testSnd >> 8),
                   static_cast<uint8_t>(stdSnd & 0xFF), static_cast<uint8_t>(stdSnd >> 8)});
    for (int p = 0; p < packets; ++p) {
        const int first = p * perPacket;
        const int count = std::min(perPacket, n - first);
        Report r = {0x06, 0x04, static_cast<uint8_t>(packets), static_cast<uint8_t>(p), static_cast<uint8_t>(count)};
        for (int i = 0; i < count; ++i) {
            const int v = values[static_cast<size_t>(first + i)];
            r.push_back(static_cast<uint8_t>(v & 0xFF));
            r.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        }
        out.push_back(r);
    }
    out.push_back({0x06, 0x02, 0, 0, static_cast<uint8_t>(centre & 0xFF), static_cast<uint8_t>(centre >> 8)});
    return out;
}

std::vector<FakeLightFixture::Report> FakeLightFixture::ResetReports(int target)
{
    std::vector<Report> out;
    for (int c = 10; c < target + 10; c += 10) {
        const int v = std::min(c, target);
        out.push_back({0x06, 0x05, static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8)});
    }
    return out;
}

} // namespace tavimo::test
