// A wireless dongle on the master side of a pseudo-terminal, as the new or
// the old RF module: a thread answers the probes, node lists, binds,
// unbinds and the signal-detection stop; the test pushes signal frames,
// packages, noise and unsolicited frames into the line. A board behind the
// dongle can be attached: the frames the program wraps for a node go to the
// board's own line and the board's bytes come back unchanged.
#pragma once

#include "support/pty_line.h"
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavimo::test {

class FakeDongle {
public:
    using Ieee = std::array<uint8_t, 8>;
    struct Node {
        Ieee ieee{};
        int id = 0; // inner id, 0 unbound
        std::string name;
        uint8_t type = 0x21;
    };
    struct Config {
        bool oldModule = false;
        Ieee ieee{0xD0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
        std::vector<Node> nodes;
        // Name bytes after the name: 0xFF as some firmware pads, or 0.
        bool padFF = false;
        bool answer = true;
    };

    explicit FakeDongle(Config config);
    FakeDongle() : FakeDongle(Config{}) {}
    ~FakeDongle();
    FakeDongle(const FakeDongle &) = delete;
    FakeDongle &operator=(const FakeDongle &) = delete;

    const std::string &slavePath() const { return m_line.slavePath(); }
    bool ok() const { return m_line.ok(); }

    void send(const std::vector<uint8_t> &bytes);
    void setAnswer(bool answer) { m_answer.store(answer); }
    // Bytes written ahead of every later reply (noise, unsolicited frames).
    void setReplyPrefix(const std::vector<uint8_t> &bytes);
    // Frames appended to every node list (duplicates, malformed frames).
    void setNodeListExtra(const std::vector<uint8_t> &bytes);
    // Whether binds and unbinds are confirmed (byte 12 of the reply).
    void setConfirm(bool confirm) { m_confirm.store(confirm); }
    // Relays node-wrapped frames to the line at path and its bytes back.
    bool attachBoard(const std::string &path);

    // Whole frames the program sent.
    std::vector<std::vector<uint8_t>> requests() const;
    // Requests with this command byte (byte 3).
    int count(int command) const;
    std::vector<Node> nodes() const;
    bool signalRunning() const { return m_signal.load(); }
    // Nothing the program sent waits for the dongle, in the line or in
    // hand, nor for an attached board or its answer's relay, and nothing
    // the dongle sent waits for the program: whatever is still to come from
    // either is silence.
    bool quiet() const;
    // Whether a running dongle has bytes the program wrote in hand or on
    // their way through it (to an attached board and the board's answer
    // back): a serial read of the program waits on for them (the test
    // clock's pollMs), as for a board simulator.
    static bool RequestInHand();

    // Frames as the dongle sends them.
    static std::vector<uint8_t> NewNodeFrame(const Node &node, bool padFF = false);
    static std::vector<uint8_t> OldNodeFrame(const Node &node, const Ieee &boundTo, bool padFF = false);
    static std::vector<uint8_t> SignalFrame(int channelByte, const std::vector<uint8_t> &levels);
    static std::vector<uint8_t> Package(int number, int count);

private:
    void Run();
    // The program's bytes or a board's answer still on their way through.
    bool relaying() const;
    void Handle(const std::vector<uint8_t> &frame);
    void Reply(const std::vector<uint8_t> &bytes);
    std::vector<uint8_t> NodeList(int which) const;

    Config m_config;
    PtyLine m_line;
    // Set once, before the thread looks at it; read without the lock by
    // RequestInHand().
    std::atomic<int> m_board{-1};
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_answer{true};
    std::atomic<bool> m_confirm{true};
    std::atomic<bool> m_signal{false};
    std::atomic<bool> m_busy{false};
    mutable std::mutex m_lock;
    std::vector<std::vector<uint8_t>> m_requests;
    std::vector<Node> m_nodes;
    std::vector<uint8_t> m_prefix;
    std::vector<uint8_t> m_extra;
};

} // namespace tavimo::test
