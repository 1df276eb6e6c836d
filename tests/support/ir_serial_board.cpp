/*
 * Plays the board's end of the serial line. PtyBoard hands received bytes to parse, which cuts
 * them into wired or wrapped commands. Handle logs each command's code, tracks the started flag
 * and the last wireless node, and builds a reply that Reply sends back, wrapped when the command
 * was wrapped. The static Record and Wrap helpers build the byte sequences a test writes in with
 * send. The command log is mutex-guarded and the flags atomic, because the answering thread and
 * the test touch them at the same time.
 */
#include "support/ir_serial_board.h"

#include <chrono>
#include <thread>

namespace tavimo::test {

IrSerialBoard::IrSerialBoard(Config config) : m_config(config), m_answer(config.answer)
{
    start();
}

IrSerialBoard::~IrSerialBoard()
{
    // Stopping here, in the derived destructor, keeps parse from running after this object's
    // members are gone.
    stop();
}

void IrSerialBoard::sendSplit(const std::vector<uint8_t> &bytes, size_t at, int pauseMs)
{
    // at must not exceed bytes.size().
    send(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(at)));
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    send(std::vector<uint8_t>(bytes.begin() + static_cast<long>(at), bytes.end()));
}

std::vector<int> IrSerialBoard::commands() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_commands;
}

int IrSerialBoard::count(int command) const
{
    int n = 0;
    for (int c : commands())
        n += c == command;
    return n;
}

void IrSerialBoard::parse(std::vector<uint8_t> &pending)
{
    // Cut whole commands off the front; a byte that starts none is noise.
    while (!pending.empty()) {
        const uint8_t b = pending[0];
        if (b == 0x7E) { // wrapped: 7E len node 7B cmd... CE
            // Bytes wait here until the whole wrapped frame, the length byte plus 2, has arrived.
            if (pending.size() < 2 || pending.size() < static_cast<size_t>(pending[1]) + 2)
                return;
            const size_t total = pending[1] + 2u;
            // The payload runs from byte 4 up to the trailing CE: a length of 11 gives a 13-byte
            // frame with an 8-byte payload. A frame that fails the 7B or CE check is dropped whole
            // without being handled.
            if (total >= 6 && pending[3] == 0x7B && pending[total - 1] == 0xCE)
                Handle(std::vector<uint8_t>(pending.begin() + 4, pending.begin() + static_cast<long>(total) - 1),
                       pending[2]);
            pending.erase(pending.begin(), pending.begin() + static_cast<long>(total));
            continue;
        }
        size_t len = 0;
        // 0x15 and 0x10 take one byte, while 0xFF, 0x18 and 0x19 take four; any other leading byte
        // is discarded one byte at a time.
        if (b == 0x15 || b == 0x10)
            len = 1;
        else if (b == 0xFF || b == 0x18 || b == 0x19)
            len = 4;
        if (len == 0) {
            pending.erase(pending.begin());
            continue;
        }
        // A partial wired command stays in pending until the next read completes it.
        if (pending.size() < len)
            return;
        Handle(std::vector<uint8_t>(pending.begin(), pending.begin() + static_cast<long>(len)), -1);
        pending.erase(pending.begin(), pending.begin() + static_cast<long>(len));
    }
}

void IrSerialBoard::Handle(const std::vector<uint8_t> &cmd, int node)
{
    // A command that starts with FF is logged by its second byte, so FF 17 ... logs 0x17.
    const int code = cmd[0] == 0xFF && cmd.size() >= 2 ? cmd[1] : cmd[0];
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_commands.push_back(code);
    }
    // A node of -1 marks a wired command and leaves lastNode unchanged.
    if (node >= 0)
        m_lastNode.store(node);
    // With answering off, commands are still logged, but no reply goes out.
    if (!m_answer.load())
        return;
    // replyLen must be at least 8, because index 7 is the highest one written; the remaining bytes
    // stay zero.
    std::vector<uint8_t> r(static_cast<size_t>(m_config.replyLen), 0);
    r[0] = 0xFF;
    switch (code) {
    case 0x15:
        r[1] = 0x15;
        r[2] = 0x20;
        m_started.store(false);
        break;
    case 0x10:
        r[1] = 0x10;
        r[2] = 0x20;
        r[3] = static_cast<uint8_t>(m_config.width >> 8);
        r[4] = static_cast<uint8_t>(m_config.width);
        r[5] = static_cast<uint8_t>(m_config.height >> 8);
        r[6] = static_cast<uint8_t>(m_config.height);
        break;
    case 0x17:
        if (m_config.textVersion) {
            r[1] = 0x17;
            for (int i = 0; i < 4; ++i)
                r[2 + static_cast<size_t>(i)] = static_cast<uint8_t>('0' + ((m_config.subType >> (12 - 4 * i)) & 0xF));
        } else {
            r[1] = 0xD7;
            r[2] = static_cast<uint8_t>(m_config.subType >> 8);
            r[3] = static_cast<uint8_t>(m_config.subType);
            // Bytes 4 to 7 become 0x34 to 0x37.
            for (size_t i = 4; i < 8; ++i)
                r[i] = static_cast<uint8_t>(0x30 + i);
        }
        break;
    case 0x16:
        r[1] = 0x16;
        r[2] = 0x20;
        m_started.store(true);
        break;
    case 0x18:
    case 0x19:
        // 0x18 answers 0xD8 and 0x19 answers 0xD9, each echoing the command's second byte.
        r[1] = static_cast<uint8_t>(code + 0xC0);
        r[2] = cmd.size() > 1 ? cmd[1] : 0;
        break;
    // Codes without a case get no reply.
    default: return;
    }
    Reply(r, node);
}

void IrSerialBoard::Reply(std::vector<uint8_t> reply, int node)
{
    send(node >= 0 ? Wrap(reply, node) : reply);
}

std::vector<uint8_t> IrSerialBoard::Record8(int status, int d2, int d3, int d4, int d5, int d6, int d7)
{
    return {0xFF,
            static_cast<uint8_t>(status),
            static_cast<uint8_t>(d2),
            static_cast<uint8_t>(d3),
            static_cast<uint8_t>(d4),
            static_cast<uint8_t>(d5),
            static_cast<uint8_t>(d6),
            static_cast<uint8_t>(d7)};
}

namespace {
void Checksum(std::vector<uint8_t> &r, int error)
{
    int sum = 0;
    for (size_t i = 1; i <= 13; ++i)
        sum += r[i];
    // The checksum is the sum of bytes 1..13, minus 1, plus the error, kept to the low byte: kind
    // 0x80 with all other bytes zero gives 0x7F.
    r[14] = static_cast<uint8_t>(sum - 1 + error);
}
} // namespace

std::vector<uint8_t> IrSerialBoard::Record16(int kind, int x, int y, int checksumError)
{
    std::vector<uint8_t> r(16, 0);
    r[0] = 0xFF;
    r[1] = static_cast<uint8_t>(kind);
    // Weights 1 and 1 around the same point: (p*1 + 1*p) / 2 = p.
    r[2] = 1;
    // Coordinates go out as two 7-bit bytes: x = 300 gives 2 and 44.
    r[3] = static_cast<uint8_t>(x / 128);
    r[4] = static_cast<uint8_t>(x % 128);
    r[5] = 1;
    r[6] = static_cast<uint8_t>(x / 128);
    r[7] = static_cast<uint8_t>(x % 128);
    r[8] = 1;
    r[9] = static_cast<uint8_t>(y / 128);
    r[10] = static_cast<uint8_t>(y % 128);
    r[11] = 1;
    r[12] = static_cast<uint8_t>(y / 128);
    r[13] = static_cast<uint8_t>(y % 128);
    Checksum(r, checksumError);
    return r;
}

std::vector<uint8_t> IrSerialBoard::Record16Kind(int kind, int t1, int t2)
{
    std::vector<uint8_t> r(16, 0);
    r[0] = 0xFF;
    r[1] = static_cast<uint8_t>(kind);
    r[12] = static_cast<uint8_t>(t1);
    r[13] = static_cast<uint8_t>(t2);
    Checksum(r, 0);
    return r;
}

std::vector<uint8_t> IrSerialBoard::Wrap(const std::vector<uint8_t> &record, int node)
{
    std::vector<uint8_t> out(record.size() + 5);
    out[0] = 0x7E;
    // The length counts the node, 7B, the record and CE, so an 8-byte record gives a length of 11
    // and a 13-byte frame.
    out[1] = static_cast<uint8_t>(record.size() + 3);
    out[2] = static_cast<uint8_t>(node);
    out[3] = 0x7B;
    for (size_t i = 0; i < record.size(); ++i)
        out[4 + i] = record[i];
    out.back() = 0xCE;
    return out;
}

} // namespace tavimo::test
