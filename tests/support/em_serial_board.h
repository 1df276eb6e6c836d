// A serial EM pen board on the master side of a pseudo-terminal: a thread
// answers the hardware queries and the old or new subtype handshake with
// the key byte of each request, records every command (including heartbeat
// answers and pressure thresholds) with the program's clock at its arrival,
// and the test pushes report frames into the line. With nfcKind set the new
// handshake answers as an NFC module.
#pragma once

#include "support/pty_board.h"
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tavimo::test {

class EmSerialBoard : public PtyBoard {
public:
    struct Config {
        int firmwareType = 37; // below 33 the board speaks the old handshake
        int boardType = 1;     // new handshake's board type
        int subtypeCode = 3;   // new handshake's subtype code
        std::string model = "R6440";
        char nfcKind = 0; // '0' or '1': an NFC module answers the new handshake
        bool answer = true;
        bool answerHandshakes = true; // false: the hardware queries only
    };

    explicit EmSerialBoard(Config config);
    EmSerialBoard() : EmSerialBoard(Config{}) {}
    ~EmSerialBoard() override;

    // Whole commands the program sent (7E .. CE).
    std::vector<std::vector<uint8_t>> commands() const;
    // Commands whose command byte (byte 4) is `command`.
    int count(int command) const;
    // The program's clock when each command of that kind had arrived whole.
    std::vector<int64_t> ticks(int command) const;

    // Frames as the board sends them: 7E, length, source, FA, command, payload, CE.
    static std::vector<uint8_t> Frame(int command, const std::vector<uint8_t> &payload, int source = 0);
    static std::vector<uint8_t> Pen(int x, int y, int freq);
    static std::vector<uint8_t> Heartbeat(int id);

private:
    void parse(std::vector<uint8_t> &pending) override;
    void Handle(const std::vector<uint8_t> &cmd);

    Config m_config;
    mutable std::mutex m_lock;
    std::vector<std::vector<uint8_t>> m_commands;
    std::vector<int64_t> m_ticks; // one per command
};

} // namespace tavimo::test
