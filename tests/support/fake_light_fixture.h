// The motorised light-tube fixture behind the in-process HID service: it
// echoes the 06 commands (mode, motor reset, measurement, stop), answers the
// handshake with work mode 90, keeps its four gains in flash block 0x80 and,
// once the program's fixture thread has it open, sends the reports a test
// scripted for the motor reset or the measurement.
//
// Reports sent while nobody reads are lost, and the fixture thread gives up
// after 500 ms of silence on the program's clock: a test runs the clock in
// manual mode and moves it only while mayClockMove() holds, so the thread
// never times out waiting for a stream that the fixture is about to send.
// Nor does a command time out waiting for its answer (an echo, the
// handshake, a flash block): once the answer is sent, the clock moves only a
// few milliseconds (the pause before the program reads) until the program
// has closed the command's connection or started the fixture thread, however
// long a busy machine keeps the program's HID read thread from passing the
// answer on. A command left unanswered times out as before.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "support/fake_hid_board.h"

namespace tavimo::test {

class FakeLightFixture {
public:
    using Report = FakeHidBoard::Report;

    explicit FakeLightFixture(platform::InProcessHid &hid, int node = 0);
    ~FakeLightFixture();
    FakeLightFixture(const FakeLightFixture &) = delete;
    FakeLightFixture &operator=(const FakeLightFixture &) = delete;

    FakeHidBoard &board() { return m_board; }
    // Gains in flash order: sender, receiver, reference sender, reference receiver.
    void setGains(float snd, float rcv, float stdSnd, float stdRcv);
    // The reports the fixture sends after the measurement (01) or motor
    // reset (03) command, once the fixture thread reads them.
    void streamAfter(uint8_t command, std::vector<Report> reports);
    bool mayClockMove();
    // Every 06 command written, in order.
    std::vector<Report> commands() const;

    // Value packets (29 values each unless said), the sender currents and
    // the end report with the centre step.
    static std::vector<Report> RunReports(const std::vector<int> &values, int centre, int testSnd = 0, int stdSnd = 0,
                                          int perPacket = 29);
    static std::vector<Report> ResetReports(int target);

private:
    void arm(uint8_t command);
    void holdClockForAnswer(int64_t roomMs);

    // The fixture's board, which tells the fixture of every command it answers.
    class Board : public FakeHidBoard {
    public:
        Board(FakeLightFixture &owner, platform::InProcessHid &hid, const std::string &path)
            : FakeHidBoard(hid, path, 64), m_owner(owner)
        {
        }
        void onOutputReport(platform::InProcessHidDevice &device, const Report &report) override;

    private:
        FakeLightFixture &m_owner;
    };

    Board m_board;
    mutable std::mutex m_lock;
    std::vector<Report> m_commands;
    std::vector<Report> m_afterMeasure;
    std::vector<Report> m_afterReset;
    std::atomic<bool> m_pending{false};
    // The answer the clock is held for (under m_lock): how far the program's
    // clock may move, and the connections open and whether the fixture
    // thread ran when it was sent.
    bool m_answerHeld = false;
    int64_t m_answerUntil = 0;
    int m_openAtAnswer = 0;
    bool m_threadAtAnswer = false;
    std::thread m_streamer;
};

} // namespace tavimo::test
