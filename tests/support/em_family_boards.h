// The two older serial EM board families on the master side of a
// pseudo-terminal. Each answers its handshake only while the program's side
// of the line runs at the board's own rate, records every request with the
// rate and the program's clock at its arrival, and the test pushes reports.
//
// QxEmBoard: 32-byte letter requests (handshake word + CR LF, "V", "M", the
// active heartbeat "C"), 6-byte position packets and a 5-byte heartbeat.
// UvraBoard: a keyed handshake answered by a model name XORed with the key;
// reports are 5 bytes XORed with the key of the last answered handshake.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "support/pty_board.h"

namespace tavimo::test {

// What a simulator saw from the program.
struct SerialRequest {
    char kind;       // QX: 'H' handshake, 'V', 'M', 'C'; early family: 'H'
    int baud;        // the program's rate when it arrived
    int64_t tick;    // the program's monotonic clock when it arrived
    uint8_t key = 0; // early family: the request's key byte
};

// A family's simulator: the shared line and thread, and the requests seen.
class SimulatedSerialBoard : public PtyBoard {
public:
    std::vector<SerialRequest> requests() const;
    int count(char kind) const;

protected:
    void record(SerialRequest r);

private:
    mutable std::mutex m_lock;
    std::vector<SerialRequest> m_requests;
};

class QxEmBoard : public SimulatedSerialBoard {
public:
    struct Config {
        int baud = 57600;  // the board's rate (0: any)
        std::string reply; // empty: the family's answer word
        std::vector<uint8_t> version = {0x30, 0x01};
        std::vector<uint8_t> penType = {0x44, 0x55};
        bool answer = true;
    };
    explicit QxEmBoard(Config config);
    QxEmBoard() : QxEmBoard(Config{}) {}
    ~QxEmBoard() override;

    // P0 F1 / F2, P1 the status (81 hover, 83 down, 85 right button), 7-bit pairs.
    static std::vector<uint8_t> Position(int pen, int status, int x, int y);
    static std::vector<uint8_t> Heartbeat();

private:
    void parse(std::vector<uint8_t> &pending) override;
    void answer(char kind);

    Config m_config;
};

class UvraBoard : public SimulatedSerialBoard {
public:
    struct Config {
        std::string model = "KP310";
        int baud = 19200;
        bool answer = true;
    };
    explicit UvraBoard(Config config);
    UvraBoard() : UvraBoard(Config{}) {}
    ~UvraBoard() override;

    // The key of the last handshake this board answered.
    uint8_t key() const { return m_key.load(); }
    // Sends the 5 bytes XORed with key().
    void sendPlain(const std::vector<uint8_t> &plain);
    // Status byte and 7-bit pairs, before the XOR.
    static std::vector<uint8_t> Report(int status, int x, int y);

private:
    void parse(std::vector<uint8_t> &pending) override;

    Config m_config;
    std::atomic<uint8_t> m_key{0};
};

} // namespace tavimo::test
