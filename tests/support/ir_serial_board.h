// A single-point IR board on the master side of a pseudo-terminal: a thread
// answers the board's commands (stop, version, detect, start, the two rate
// commands, wired or wrapped for a wireless node) and the test pushes data
// records, noise, split records and malformed frames into the line. The
// program opens slavePath() like any serial port.
#pragma once

#include "support/pty_board.h"
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace tavimo::test {

class IrSerialBoard : public PtyBoard {
public:
    struct Config {
        // Firmware id; textVersion answers the version command in the
        // four-digit text form (needs an id of decimal digits in hex).
        int subType = 0x4567;
        bool textVersion = true;
        int width = 4000; // detect reply
        int height = 3000;
        int replyLen = 8; // 16 on a 115200-baud wireless link
        bool wireless = false;
        bool answer = true; // false: a port with something else on it
    };

    explicit IrSerialBoard(Config config);
    IrSerialBoard() : IrSerialBoard(Config{}) {}
    ~IrSerialBoard() override;

    // Raw bytes go into the line with send() (records, noise, anything).
    // The bytes in two writes with a pause between, as a slow line splits them.
    void sendSplit(const std::vector<uint8_t> &bytes, size_t at, int pauseMs = 30);

    // Commands seen, by first byte (0x15 stop, 0x10 detect, 0x17 version,
    // 0x16 start, 0x18/0x19 rates).
    std::vector<int> commands() const;
    int count(int command) const;
    bool started() const { return m_started.load(); }
    // Node id of the last wrapped command (-1 none).
    int lastNode() const { return m_lastNode.load(); }
    void setAnswer(bool answer) { m_answer.store(answer); }

    // Records as the boards send them.
    // 8-byte record: FF, status, D2..D7.
    static std::vector<uint8_t> Record8(int status, int d2, int d3, int d4, int d5, int d6, int d7);
    // 16-byte position record (kind 0x7F or 0x7A): the same position twice
    // with equal weights, checksum filled in (off by `checksumError`).
    static std::vector<uint8_t> Record16(int kind, int x, int y, int checksumError = 0);
    // 16-byte record of another kind (0x80 keep-alive, 0x9F pen tray with
    // slot bytes t1, t2).
    static std::vector<uint8_t> Record16Kind(int kind, int t1 = 0, int t2 = 0);
    // The record wrapped for a wireless node.
    static std::vector<uint8_t> Wrap(const std::vector<uint8_t> &record, int node);

private:
    void parse(std::vector<uint8_t> &pending) override;
    void Handle(const std::vector<uint8_t> &cmd, int node);
    void Reply(std::vector<uint8_t> reply, int node);

    Config m_config;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_answer{true};
    std::atomic<int> m_lastNode{-1};
    mutable std::mutex m_lock;
    std::vector<int> m_commands;
};

} // namespace tavimo::test
