/*
 * Two fake firmware bootloaders, each attached to a FakeHidBoard by registering handlers with
 * board.on and answering through it. FakeFwBootloader handles commands E0 to EE: E2 announces a
 * batch of type and index, E4 carries packages, and EE commits every held package except type 1,
 * which is stored the moment it arrives. FakeFuBootloader has a single handler that dispatches
 * start, end, data and read requests on byte 2, writing data into 0xFF-filled areas. Both let a
 * test script refusals or result codes, switch between bootloader and application through
 * restartAs, and read back what the program sent, with one mutex per object guarding the state.
 */
#include "support/fake_bootloader.h"

#include <algorithm>

namespace tavimo::test {

// m_appByte keeps the board's own byte 2 from before any restart, so leaving the bootloader can
// put it back.
FakeFwBootloader::FakeFwBootloader(FakeHidBoard &board) : m_board(board), m_appByte(board.wbReply()[2])
{
    // Burn protocol 1: the new protocol, without area words.
    board.setWBReplyByte(17, 1);
    board.on(0x02, 0xE0, [this](FakeHidBoard &b, const FakeHidBoard::Report &) {
        if (refused(0xE0))
            return;
        ack(b, 0xE0);
        bool boot;
        {
            std::lock_guard<std::mutex> g(m_lock);
            boot = !m_switchFails;
        }
        // Acks first and then restarts; with setSwitchFails(true) the board comes back in
        // application mode instead of the bootloader.
        restart(b, boot);
    });
    board.on(0x02, 0xE1, [this](FakeHidBoard &b, const FakeHidBoard::Report &r) {
        if (refused(0xE1))
            return;
        bool boot;
        {
            std::lock_guard<std::mutex> g(m_lock);
            // A report too short to carry byte 4 is logged as -1.
            m_leaves.push_back(r.size() > 4 ? r[4] : -1);
            boot = m_boot;
        }
        ack(b, 0xE1);
        // The leave is acked either way, but the board restarts only if it is in the bootloader.
        if (boot)
            restart(b, false);
    });
    board.on(0x02, 0xE5, [this](FakeHidBoard &b, const FakeHidBoard::Report &) {
        if (!refused(0xE5))
            ack(b, 0xE5);
    });
    board.on(0x02, 0xE2, [this](FakeHidBoard &b, const FakeHidBoard::Report &r) {
        if (r.size() < 7 || refused(0xE2))
            return;
        {
            std::lock_guard<std::mutex> g(m_lock);
            // The index is 16 bits, low byte first: r[4] = 2, r[5] = 0x34, r[6] = 0x12 gives batch
            // (2, 0x1234). Held packages of an uncommitted earlier batch are dropped here.
            m_batch = {r[4], r[5] | r[6] << 8};
            m_announced.push_back(m_batch);
            m_pending.clear();
        }
        ack(b, 0xE2);
    });
    board.on(0x02, 0xE4, [this](FakeHidBoard &b, const FakeHidBoard::Report &r) {
        if (r.size() < 64 || refused(0xE4))
            return;
        {
            std::lock_guard<std::mutex> g(m_lock);
            const std::pair<int, int> key{r[4], r[5] | r[6] << 8};
            // A package whose type differs from the announced batch is neither stored nor acked,
            // because the return leaves the handler.
            if (key.first != m_batch.first)
                return;
            // Bytes 7 to 63 are the payload, 57 bytes.
            Bytes payload(r.begin() + 7, r.begin() + 64);
            if (key.first == 1)
                m_store[key] = payload;
            else
                m_pending.push_back({key, payload});
        }
        ack(b, 0xE4);
    });
    board.on(0x02, 0xEE, [this](FakeHidBoard &b, const FakeHidBoard::Report &) {
        if (refused(0xEE))
            return;
        {
            std::lock_guard<std::mutex> g(m_lock);
            // Held packages reach the store in arrival order, and a repeated key overwrites the
            // earlier one.
            for (auto &p : m_pending) {
                m_store[p.first] = p.second;
                m_committed.push_back(p.first);
            }
            m_pending.clear();
        }
        ack(b, 0xEE);
    });
    board.on(0x02, 0xE3, [this](FakeHidBoard &b, const FakeHidBoard::Report &r) {
        if (r.size() < 7 || refused(0xE3))
            return;
        FakeHidBoard::Report reply(64, 0);
        reply[0] = 0x02;
        reply[1] = 0xE3;
        reply[2] = 0x08;
        reply[5] = r[4];
        {
            std::lock_guard<std::mutex> g(m_lock);
            auto it = m_store.find({r[4], r[5] | r[6] << 8});
            if (it == m_store.end()) {
                // FF FF at bytes 6 and 7 marks a package that is not stored; otherwise the first
                // 50 stored bytes go out from byte 8.
                reply[6] = reply[7] = 0xFF;
            } else {
                std::copy(it->second.begin(), it->second.begin() + 50, reply.begin() + 8);
            }
        }
        b.sendRaw(reply);
    });
}

// A command with no entry is always answered. With a count above zero, it is answered and the
// count goes down. At zero, every later request is refused. After refuse(0xE4, 2), the first two
// E4 get answers and the third does not.
bool FakeFwBootloader::refused(uint8_t command)
{
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> g(m_lock);
        auto it = m_answersLeft.find(command);
        if (it == m_answersLeft.end())
            return false;
        if (it->second > 0) {
            --it->second;
            return false;
        }
        hook = m_onRefusal;
    }
    // The hook runs outside m_lock, so it can call back into this object.
    if (hook)
        hook();
    return true;
}

void FakeFwBootloader::onRefusal(std::function<void()> hook)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_onRefusal = std::move(hook);
}

void FakeFwBootloader::ack(FakeHidBoard &b, uint8_t command)
{
    b.send({0x02, command, 0x08, 0x00, 0x00});
}

// Queued nodes from setRestartNodes are used first; after that, nodes count up from m_nextNode.
void FakeFwBootloader::restart(FakeHidBoard &b, bool intoBootloader)
{
    int node;
    int64_t after;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_boot = intoBootloader;
        if (!m_nodes.empty()) {
            node = m_nodes.front();
            m_nodes.pop_front();
        } else {
            node = m_nextNode++;
        }
        after = m_backAfterMs;
        ++m_restarts;
    }
    // Byte 2 is set before restartAs, so the board comes back reporting the mode it restarted
    // into.
    b.setWBReplyByte(2, intoBootloader ? 0xFF : m_appByte);
    b.restartAs(node, after);
}

void FakeFwBootloader::setRestart(int firstNode, int64_t backAfterMs)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_nextNode = firstNode;
    m_backAfterMs = backAfterMs;
}

void FakeFwBootloader::setRestartNodes(std::initializer_list<int> nodes)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_nodes.assign(nodes.begin(), nodes.end());
}

void FakeFwBootloader::setSwitchFails(bool fails)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_switchFails = fails;
}

// Only the mode and byte 2 change: no restart happens and restarts() is not counted.
void FakeFwBootloader::startInBootloader()
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_boot = true;
    }
    m_board.setWBReplyByte(2, 0xFF);
}

bool FakeFwBootloader::inBootloader() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_boot;
}

int FakeFwBootloader::restarts() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_restarts;
}

void FakeFwBootloader::setPackage(int type, int index, const Bytes &payload)
{
    // The copy is padded with zeros or cut to kPayload bytes, whatever length the test passes.
    Bytes p(payload);
    p.resize(kPayload, 0);
    std::lock_guard<std::mutex> g(m_lock);
    m_store[{type, index}] = p;
}

void FakeFwBootloader::erasePackage(int type, int index)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_store.erase({type, index});
}

FakeFwBootloader::Bytes FakeFwBootloader::package(int type, int index) const
{
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_store.find({type, index});
    return it == m_store.end() ? Bytes() : it->second;
}

int FakeFwBootloader::u16(int type, int index, int at) const
{
    const Bytes p = package(type, index);
    // Little-endian read at byte `at`; `at + 1` must lie within the package, and a missing package
    // gives -1.
    return p.empty() ? -1 : p[at] | p[at + 1] << 8;
}

void FakeFwBootloader::refuse(uint8_t command, int answersFirst)
{
    std::lock_guard<std::mutex> g(m_lock);
    // A negative count is treated as 0, which refuses from the first request on.
    m_answersLeft[command] = std::max(answersFirst, 0);
}

std::vector<std::pair<int, int>> FakeFwBootloader::announcements() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_announced;
}

std::vector<std::pair<int, int>> FakeFwBootloader::committed() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_committed;
}

std::vector<int> FakeFwBootloader::leaves() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_leaves;
}

namespace {

// Four bytes from `at`, low byte first.
uint32_t U32(const FakeHidBoard::Report &r, int at)
{
    return static_cast<uint32_t>(r[at]) | static_cast<uint32_t>(r[at + 1]) << 8 |
           static_cast<uint32_t>(r[at + 2]) << 16 | static_cast<uint32_t>(r[at + 3]) << 24;
}

} // namespace

FakeFuBootloader::FakeFuBootloader(FakeHidBoard &board) : m_board(board)
{
    // New burn protocol, and where its areas lie.
    board.setWBReplyByte(17, 1);
    // The three area words go into reply bytes 18 to 29, four bytes each, low byte first (area a
    // starts at 18 + 4a); each area starts as kAreaBytes of 0xFF.
    const uint32_t words[3] = {kAppArea, kGenArea, kPrivArea};
    for (int a = 0; a < 3; ++a) {
        for (int i = 0; i < 4; ++i)
            board.setWBReplyByte(18 + 4 * a + i, static_cast<uint8_t>(words[a] >> (8 * i)));
        m_areas[words[a]] = Bytes(kAreaBytes, 0xFF);
    }
    board.on(0x80, 0xFF, [this](FakeHidBoard &b, const FakeHidBoard::Report &r) { handle(b, r); });
}

// The caller holds m_lock. An empty script gives 0, so scriptCodes(Data, {2}) makes the first data
// reply carry 2 and every later one 0.
int FakeFuBootloader::nextCode(Kind kind)
{
    if (m_codes[kind].empty())
        return 0;
    const int c = m_codes[kind].front();
    m_codes[kind].pop_front();
    return c;
}

void FakeFuBootloader::handle(FakeHidBoard &b, const FakeHidBoard::Report &r)
{
    if (r.size() < 64)
        return;
    const int which = r[2] == 0xEE ? Start : r[2] == 0xEF ? End : r[2] == 0xE0 ? Data : r[2] == 0xA0 ? Read : -1;
    if (which < 0)
        return;
    std::function<void()> silentHook;
    {
        std::lock_guard<std::mutex> g(m_lock);
        // A silenced kind gets no reply and nothing is recorded; it runs the hook if one is set,
        // otherwise an empty lambda, so silentHook is non-empty here either way.
        if (m_silent[which])
            silentHook = m_onSilence ? m_onSilence : [] {};
    }
    if (silentHook) {
        // Runs outside m_lock, so the hook can call into this object.
        silentHook();
        return;
    }
    FakeHidBoard::Report reply(64, 0);
    bool restartNow = false;
    int node = 0;
    int64_t after = 0;
    {
        std::lock_guard<std::mutex> g(m_lock);
        const uint8_t code = r[2];
        if (code == 0xEE || code == 0xEF) {
            const Kind kind = code == 0xEE ? Start : End;
            std::copy(r.begin(), r.begin() + 13, reply.begin());
            const int rc = nextCode(kind);
            reply[13] = static_cast<uint8_t>(rc);
            if (kind == Start) {
                // Byte 5 holds the area word and byte 9 the total; both are recorded whatever code
                // is scripted.
                m_starts.emplace_back(U32(r, 5), static_cast<int>(U32(r, 9)));
                // Code 1 sends the board into the bootloader once the reply is out; code 0 starts
                // a new transfer; any other code only records the start.
                if (rc == 1) {
                    m_boot = true;
                    restartNow = true;
                    node = m_nextNode++;
                    after = m_backAfterMs;
                    ++m_restarts;
                } else if (rc == 0) {
                    m_curArea = U32(r, 5);
                    m_curTotal = static_cast<int>(U32(r, 9));
                    m_pending.clear();
                }
            } else {
                ++m_ends;
                if (rc == 0 && m_areas.count(m_curArea)) {
                    Bytes &a = m_areas[m_curArea];
                    // The joined data goes over the start of the area and is cut at its size; area
                    // bytes past the data keep their old contents, and an unknown area is left as
                    // it is.
                    std::copy(m_pending.begin(),
                              m_pending.begin() + static_cast<long>(std::min(m_pending.size(), a.size())), a.begin());
                }
            }
        } else if (code == 0xE0) {
            std::copy(r.begin(), r.begin() + 9, reply.begin());
            const int rc = nextCode(Data);
            reply[9] = static_cast<uint8_t>(rc);
            const int index = static_cast<int>(U32(r, 3));
            // The index from bytes 3 to 6 is logged even when the code refuses the data.
            m_dataIndexes.push_back(index);
            if (rc == 0) {
                // Block n fills bytes n*32 to n*32+31, zero-filling any gap: index 2 lands at 64
                // to 95 and grows pending to 96 bytes.
                if (m_pending.size() < static_cast<size_t>(index + 1) * 32)
                    m_pending.resize(static_cast<size_t>(index + 1) * 32, 0);
                std::copy(r.begin() + 32, r.begin() + 64, m_pending.begin() + index * 32);
            }
        } else if (code == 0xA0) {
            std::copy(r.begin(), r.begin() + 13, reply.begin());
            const int rc = nextCode(Read);
            reply[13] = static_cast<uint8_t>(rc);
            auto it = m_areas.find(U32(r, 3));
            const size_t at = static_cast<size_t>(U32(r, 7)) * 32;
            // A block that is not fully inside the area, an unknown area or a nonzero code leaves
            // the data bytes of the reply at zero.
            if (rc == 0 && it != m_areas.end() && at + 32 <= it->second.size())
                std::copy(it->second.begin() + static_cast<long>(at), it->second.begin() + static_cast<long>(at) + 32,
                          reply.begin() + 32);
        } else {
            return;
        }
    }
    // The reply goes out before the restart, so the program sees the code 1 before the board drops
    // away.
    b.send(reply);
    if (restartNow) {
        b.setWBReplyByte(2, 0xFF);
        b.restartAs(node, after);
    }
}

void FakeFuBootloader::setRestart(int firstNode, int64_t backAfterMs)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_nextNode = firstNode;
    m_backAfterMs = backAfterMs;
}

int FakeFuBootloader::restarts() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_restarts;
}

FakeFuBootloader::Bytes FakeFuBootloader::area(uint32_t word) const
{
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_areas.find(word);
    return it == m_areas.end() ? Bytes() : it->second;
}

void FakeFuBootloader::setArea(uint32_t word, const Bytes &bytes)
{
    std::lock_guard<std::mutex> g(m_lock);
    Bytes a(kAreaBytes, 0xFF);
    // Bytes past the given data stay 0xFF, and data longer than kAreaBytes is cut off.
    std::copy(bytes.begin(), bytes.begin() + static_cast<long>(std::min(bytes.size(), a.size())), a.begin());
    m_areas[word] = a;
}

void FakeFuBootloader::scriptCodes(Kind kind, std::initializer_list<int> codes)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_codes[kind].assign(codes.begin(), codes.end());
}

void FakeFuBootloader::silence(Kind kind)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_silent[kind] = true;
}

void FakeFuBootloader::onSilence(std::function<void()> hook)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_onSilence = std::move(hook);
}

bool FakeFuBootloader::inBootloader() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_boot;
}

std::vector<std::pair<uint32_t, int>> FakeFuBootloader::starts() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_starts;
}

std::vector<int> FakeFuBootloader::dataIndexes() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_dataIndexes;
}

int FakeFuBootloader::ends() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_ends;
}

} // namespace tavimo::test
