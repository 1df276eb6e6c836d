/*
 * Simulated serial boards for tests. A shared base keeps, under a lock, each request recognised
 * with its kind, the line's baud and the tick time. The QX board answers the single letters V, M
 * and C and a handshake word ending in CRLF. The early board answers 7-byte handshake frames that
 * begin with 0xFF and carry four letters XORed with a key byte, and it XORs its own output with
 * that key. Both boards record every request, but reply only when answering is on and, if a baud
 * is set, the line runs at it. Constructors call start(), destructors stop(); parse gets the bytes
 * not yet consumed and leaves an incomplete request in pending.
 */
#include "support/em_family_boards.h"

#include <algorithm>
#include <cstring>

#include "boardcomm/qxem_board.h"
#include "boardcomm/uvra_board.h"
#include "foundation/ms_clock.h"

namespace tavimo::test {

// Returns a copy taken under the lock, so callers can look while the board thread keeps recording.
std::vector<SerialRequest> SimulatedSerialBoard::requests() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_requests;
}

int SimulatedSerialBoard::count(char kind) const
{
    const auto all = requests();
    return static_cast<int>(
        std::count_if(all.begin(), all.end(), [&](const SerialRequest &r) { return r.kind == kind; }));
}

void SimulatedSerialBoard::record(SerialRequest r)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_requests.push_back(r);
}

// ---- QX family ---------------------------------------------------------------

QxEmBoard::QxEmBoard(Config config) : m_config(std::move(config))
{
    if (m_config.reply.empty())
        m_config.reply = QXEM_HANDSHAKE_REPLY;
    start();
}

QxEmBoard::~QxEmBoard()
{
    stop();
}

// Each coordinate is split into a low 7-bit byte and a high byte: x=300 gives 44 and 2. Pen 2
// gives 0xF2, any other pen 0xF1.
std::vector<uint8_t> QxEmBoard::Position(int pen, int status, int x, int y)
{
    return {static_cast<uint8_t>(pen == 2 ? 0xF2 : 0xF1),
            static_cast<uint8_t>(status),
            static_cast<uint8_t>(x % 128),
            static_cast<uint8_t>(x / 128),
            static_cast<uint8_t>(y % 128),
            static_cast<uint8_t>(y / 128)};
}

std::vector<uint8_t> QxEmBoard::Heartbeat()
{
    return {0x57, 0x61, 0x26, 0x6C, 0x24};
}

void QxEmBoard::parse(std::vector<uint8_t> &pending)
{
    // Requests are padded with zero bytes; a request starts at its first
    // letter, so the padding is simply skipped.
    std::string word(QXEM_HANDSHAKE_COMMAND);
    word += "\r\n";
    for (;;) {
        while (!pending.empty() && pending[0] == 0)
            pending.erase(pending.begin());
        if (pending.empty())
            return;
        const uint8_t b = pending[0];
        if (b == 'V' || b == 'M' || b == 'C') {
            pending.erase(pending.begin());
            answer(static_cast<char>(b));
            continue;
        }
        // A partial match of the word's prefix is kept in pending for the next call. A byte that
        // matches nothing is dropped alone, and the scan goes on from the byte after it.
        const size_t have = std::min(pending.size(), word.size());
        if (std::memcmp(pending.data(), word.data(), have) == 0) {
            if (have < word.size())
                return; // the rest of the word is on its way
            pending.erase(pending.begin(), pending.begin() + static_cast<long>(word.size()));
            answer('H');
            continue;
        }
        pending.erase(pending.begin());
    }
}

void QxEmBoard::answer(char kind)
{
    const int baud = lineBaud();
    record({kind, baud, GetTickMs()});
    // The request is recorded even when it gets no answer.
    if (!m_config.answer || (m_config.baud != 0 && baud != m_config.baud))
        return;
    switch (kind) {
    case 'H': send(std::vector<uint8_t>(m_config.reply.begin(), m_config.reply.end())); break;
    case 'V': send(m_config.version); break;
    case 'M': send(m_config.penType); break;
    default: break; // the heartbeat is not answered
    }
}

// ---- early family --------------------------------------------------------------

UvraBoard::UvraBoard(Config config) : m_config(std::move(config))
{
    start();
}

UvraBoard::~UvraBoard()
{
    stop();
}

std::vector<uint8_t> UvraBoard::Report(int status, int x, int y)
{
    // The same 7-bit split as Position, with the status first and no pen byte.
    return {static_cast<uint8_t>(status), static_cast<uint8_t>(x % 128), static_cast<uint8_t>(x / 128),
            static_cast<uint8_t>(y % 128), static_cast<uint8_t>(y / 128)};
}

void UvraBoard::sendPlain(const std::vector<uint8_t> &plain)
{
    std::vector<uint8_t> b = plain;
    for (uint8_t &v : b)
        v = static_cast<uint8_t>(v ^ key());
    send(b);
}

void UvraBoard::parse(std::vector<uint8_t> &pending)
{
    for (;;) {
        // Everything before the next 0xFF is discarded.
        while (!pending.empty() && pending[0] != 0xFF)
            pending.erase(pending.begin());
        if (pending.size() < 7)
            return;
        const uint8_t key = pending[1];
        // A frame is FF, the key, four letters XORed with the key, and 00 at byte 6. On a mismatch
        // only the 0xFF is dropped, so a later 0xFF inside it can still start a frame.
        bool letters = pending[6] == 0x00;
        for (int i = 0; i < 4; ++i)
            letters = letters && (pending[2 + i] ^ key) == UVRA_HANDSHAKE_LETTERS[i];
        if (!letters) {
            pending.erase(pending.begin());
            continue;
        }
        pending.erase(pending.begin(), pending.begin() + 7);
        const int baud = lineBaud();
        SerialRequest r{'H', baud, GetTickMs()};
        r.key = key;
        record(r);
        if (!m_config.answer || (m_config.baud != 0 && baud != m_config.baud))
            continue;
        // The key is kept only when answering, so sendPlain uses the key of the last handshake
        // answered.
        m_key.store(key);
        std::vector<uint8_t> reply(m_config.model.begin(), m_config.model.end());
        // The model is padded with spaces or cut to five bytes, then XORed with the key.
        reply.resize(5, ' ');
        for (uint8_t &v : reply)
            v = static_cast<uint8_t>(v ^ key);
        send(reply);
    }
}

} // namespace tavimo::test
