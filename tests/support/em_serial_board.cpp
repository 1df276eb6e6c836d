/*
 * Simulates a serial EM board: parse cuts the bytes the program writes into frames that start with
 * 7E and whose second byte counts the bytes after itself, and Handle logs each complete frame
 * ending in CE with the program's clock before it decides whether to answer. Frame, Pen and
 * Heartbeat build the board's own frames for a test to push. commands, count and ticks read the
 * log under the same lock Handle writes it with.
 */
#include "support/em_serial_board.h"

#include "boardcomm/em_board.h"
#include "foundation/ms_clock.h"

namespace tavimo::test {

EmSerialBoard::EmSerialBoard(Config config) : m_config(std::move(config))
{
    start();
}

EmSerialBoard::~EmSerialBoard()
{
    stop();
}

std::vector<std::vector<uint8_t>> EmSerialBoard::commands() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_commands;
}

// Locks once and walks m_commands and m_ticks together by index, so each tick stays paired with
// its command.
std::vector<int64_t> EmSerialBoard::ticks(int command) const
{
    std::lock_guard<std::mutex> g(m_lock);
    std::vector<int64_t> out;
    for (size_t i = 0; i < m_commands.size(); ++i)
        if (m_commands[i].size() > 4 && m_commands[i][4] == command)
            out.push_back(m_ticks[i]);
    return out;
}

// Works on one locked copy from commands(); frames of five bytes or fewer never match.
int EmSerialBoard::count(int command) const
{
    int n = 0;
    for (const auto &c : commands())
        n += c.size() > 4 && c[4] == command;
    return n;
}

// The length byte counts source, FA, command, payload and CE, so Heartbeat(id) gives 7E 04 id FA
// 52 CE: six bytes, and parse's total of length + 2 is also 6.
std::vector<uint8_t> EmSerialBoard::Frame(int command, const std::vector<uint8_t> &payload, int source)
{
    std::vector<uint8_t> b = {0x7E, static_cast<uint8_t>(payload.size() + 4), static_cast<uint8_t>(source), 0xFA,
                              static_cast<uint8_t>(command)};
    for (uint8_t v : payload)
        b.push_back(v);
    b.push_back(0xCE);
    return b;
}

// Each value goes out as two bytes, low byte first, and anything above 16 bits is dropped: x = 300
// becomes 2C 01.
std::vector<uint8_t> EmSerialBoard::Pen(int x, int y, int freq)
{
    return Frame(0x11, {static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(y),
                        static_cast<uint8_t>(y >> 8), static_cast<uint8_t>(freq), static_cast<uint8_t>(freq >> 8)});
}

std::vector<uint8_t> EmSerialBoard::Heartbeat(int id)
{
    return Frame(0x52, {}, id);
}

void EmSerialBoard::parse(std::vector<uint8_t> &pending)
{
    for (;;) {
        // Bytes before a 7E are thrown away, so a stray byte cannot shift the frame boundaries.
        while (!pending.empty() && pending[0] != 0x7E)
            pending.erase(pending.begin());
        // An incomplete frame stays in pending, and the next call finishes it once more bytes
        // arrive.
        if (pending.size() < 2 || pending.size() < pending[1] + 2u)
            return;
        const size_t total = pending[1] + 2u;
        std::vector<uint8_t> cmd(pending.begin(), pending.begin() + static_cast<long>(total));
        pending.erase(pending.begin(), pending.begin() + static_cast<long>(total));
        // A frame that is too short or lacks the CE is still taken out of pending, but it is
        // neither logged nor answered.
        if (cmd.back() == 0xCE && cmd.size() >= 6)
            Handle(cmd);
    }
}

void EmSerialBoard::Handle(const std::vector<uint8_t> &cmd)
{
    {
        // Every whole command is logged before any filter below, so the log also holds commands
        // this board leaves unanswered.
        std::lock_guard<std::mutex> g(m_lock);
        m_commands.push_back(cmd);
        m_ticks.push_back(GetTickMs());
    }
    if (!m_config.answer)
        return;
    const uint8_t command = cmd[4];
    // With answerHandshakes off, the hardware query still gets its answer.
    if (!m_config.answerHandshakes && (command == 0x51 || command == 0x10))
        return;
    if (command == 0xFF && cmd.size() == 9) { // hardware query: 03 03 type, 03 02 version
        const bool type = cmd[6] == 0x03;
        send({0x7E, 0x09, 0x00, 0xFA, 0xFF, 0x03, static_cast<uint8_t>(type ? 0x03 : 0x02), 0x01,
              static_cast<uint8_t>(type ? m_config.firmwareType : 0x05), 0x0C, 0xCE});
        return;
    }
    // 11 bytes = 7E, length, source, FA, command, key, four letters, CE; the reply XORs the first
    // five characters of model with the same key, so model needs at least five.
    if (command == 0x51 && cmd.size() == 11) {
        const uint8_t key = cmd[5];
        for (int i = 0; i < 4; ++i)
            if ((cmd[6 + i] ^ key) != EM_OLD_HANDSHAKE_LETTERS[i])
                return;
        std::vector<uint8_t> r = {0x7E, 0x09, 0x00, 0xFA, 0x51};
        for (int i = 0; i < 5; ++i)
            r.push_back(static_cast<uint8_t>(m_config.model[static_cast<size_t>(i)] ^ key));
        r.push_back(0xCE);
        send(r);
        return;
    }
    if (command == 0x10 && cmd.size() == 12) {
        const uint8_t key = cmd[5];
        for (int i = 0; i < 5; ++i)
            if ((cmd[6 + i] ^ key) != EM_NEW_HANDSHAKE_LETTERS[i])
                return;
        // A nonzero nfcKind takes the place of boardType in the first answered byte.
        const uint8_t a[6] = {static_cast<uint8_t>(m_config.nfcKind ? m_config.nfcKind : m_config.boardType),
                              static_cast<uint8_t>(m_config.firmwareType),
                              static_cast<uint8_t>(m_config.subtypeCode),
                              0x02,
                              0x03,
                              0x00};
        std::vector<uint8_t> r = {0x7E, 0x0B, 0x00, 0xFA, 0x10};
        // The checksum is the low byte of the sum of the bytes after the XOR, not before it.
        unsigned sum = 0;
        for (uint8_t v : a) {
            r.push_back(static_cast<uint8_t>(v ^ key));
            sum += r.back();
        }
        r.push_back(static_cast<uint8_t>(sum));
        r.push_back(0xCE);
        send(r);
    }
}

} // namespace tavimo::test
