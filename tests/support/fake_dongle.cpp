/*
 * Simulates a serial dongle on the master end of a pseudo-terminal line. A thread gathers the
 * program's bytes into frames (7E, a length byte, the command at byte 3, CE last), records each
 * one, and answers the commands it knows from a list of nodes that binding and unbinding change.
 * Frames of command 7B pass on to an attached board, and whatever that board writes goes back on
 * the line. Every running dongle sits in a shared set, so RequestInHand can tell the test clock
 * whether any request or answer is still between the program and a board.
 */
#include "support/fake_dongle.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "support/pty_board.h"

namespace tavimo::test {

namespace {

// The dongles whose thread runs.
std::mutex g_runningLock;
std::set<const FakeDongle *> g_running;

// Bytes written to one end of a pseudo-terminal reach the other through a
// kernel worker, which a busy machine may hold back for a hundred
// milliseconds; until then the count of bytes to read leaves them out. A
// poll of the reading end first waits for that worker, so bytes still on
// their way count.
int Unread(int fd)
{
    if (fd < 0)
        return 0;
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, 0);
    int n = 0;
    return ::ioctl(fd, FIONREAD, &n) == 0 ? n : 0;
}

// Fills exactly 16 bytes from `at`: a longer name is cut to its first 16, and a shorter one is
// padded with FF or 00 as padFF says.
void PutName(std::vector<uint8_t> &f, size_t at, const std::string &name, bool padFF)
{
    for (size_t i = 0; i < 16; ++i)
        f[at + i] = i < name.size() ? static_cast<uint8_t>(name[i]) : (padFF ? 0xFF : 0x00);
}

} // namespace

FakeDongle::FakeDongle(Config config) : m_config(config), m_answer(config.answer), m_nodes(config.nodes)
{
    // Without a working line the dongle neither joins the running set nor starts its thread, so
    // the destructor has nothing to join.
    if (!m_line.ok())
        return;
    {
        std::lock_guard<std::mutex> g(g_runningLock);
        g_running.insert(this);
    }
    m_thread = std::thread(&FakeDongle::Run, this);
}

FakeDongle::~FakeDongle()
{
    {
        // The dongle leaves the set first, under the lock RequestInHand holds while it asks each
        // dongle, so no such call is still using this one once the thread stops and the board
        // closes.
        std::lock_guard<std::mutex> g(g_runningLock);
        g_running.erase(this);
    }
    m_stop.store(true);
    if (m_thread.joinable())
        m_thread.join();
    if (m_board >= 0)
        ::close(m_board);
}

void FakeDongle::send(const std::vector<uint8_t> &bytes)
{
    m_line.send(bytes);
}

void FakeDongle::setReplyPrefix(const std::vector<uint8_t> &bytes)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_prefix = bytes;
}

void FakeDongle::setNodeListExtra(const std::vector<uint8_t> &bytes)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_extra = bytes;
}

bool FakeDongle::attachBoard(const std::string &path)
{
    // Before the thread looks at it: attach right after construction.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    termios raw{};
    // Raw mode lets the board's frames cross the pseudo-terminal byte for byte, with no line
    // editing or translation.
    if (tcgetattr(fd, &raw) == 0) {
        cfmakeraw(&raw);
        tcsetattr(fd, TCSANOW, &raw);
    }
    std::lock_guard<std::mutex> g(m_lock);
    // Run reads m_board afresh on each pass, so the new board is polled from the next pass, within
    // one 10 ms poll.
    m_board = fd;
    return true;
}

std::vector<std::vector<uint8_t>> FakeDongle::requests() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_requests;
}

int FakeDongle::count(int command) const
{
    int n = 0;
    // Every recorded frame is at least five bytes long, so each one counts by its command byte; 7B
    // frames are never recorded and so never count.
    for (const auto &r : requests())
        n += r.size() > 3 && r[3] == command;
    return n;
}

bool FakeDongle::relaying() const
{
    // A request still unread on the master end counts as in hand, and so does one the thread is
    // cutting and answering.
    if (m_busy.load() || Unread(m_line.master()) > 0)
        return true;
    const int board = m_board.load();
    // An attached board's answer not yet relayed, or a request relayed to
    // the board that it has not answered.
    return board >= 0 && (Unread(board) > 0 || PtyBoard::RequestInHand());
}

bool FakeDongle::quiet() const
{
    // Nothing of the program's left to answer, and nothing of ours left for
    // the program to read: an answer still on the line must not be outrun
    // by a time-out while the program's reader waits for the CPU.
    return !relaying() && m_line.unread() == 0;
}

bool FakeDongle::RequestInHand()
{
    std::lock_guard<std::mutex> g(g_runningLock);
    for (const FakeDongle *d : g_running)
        if (d->relaying())
            return true;
    return false;
}

std::vector<FakeDongle::Node> FakeDongle::nodes() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_nodes;
}

std::vector<uint8_t> FakeDongle::NewNodeFrame(const Node &node, bool padFF)
{
    // 32 bytes with length byte 30 (32 less the 7E and the length byte): IEEE address at 5 to 12,
    // the low byte of the id at 13, the name at 14 to 29, and the type at 30.
    std::vector<uint8_t> f(32, 0);
    f[0] = 0x7E;
    f[1] = 30;
    f[3] = 0x06;
    std::copy(node.ieee.begin(), node.ieee.end(), f.begin() + 5);
    f[13] = static_cast<uint8_t>(node.id);
    PutName(f, 14, node.name, padFF);
    f[30] = node.type;
    f[31] = 0xCE;
    return f;
}

std::vector<uint8_t> FakeDongle::OldNodeFrame(const Node &node, const Ieee &boundTo, bool padFF)
{
    // 44 bytes with length byte 42: id at 2, IEEE address at 4 to 11, type at 20, name at 24 to
    // 39. Only a node with a nonzero id carries the address it is bound to (12 to 19) and a 1 at
    // 21.
    std::vector<uint8_t> f(44, 0);
    f[0] = 0x7E;
    f[1] = 42;
    f[2] = static_cast<uint8_t>(node.id);
    f[3] = 0x06;
    std::copy(node.ieee.begin(), node.ieee.end(), f.begin() + 4);
    if (node.id != 0) {
        std::copy(boundTo.begin(), boundTo.end(), f.begin() + 12);
        f[21] = 1;
    }
    f[20] = node.type;
    PutName(f, 24, node.name, padFF);
    f[43] = 0xCE;
    return f;
}

std::vector<uint8_t> FakeDongle::SignalFrame(int channelByte, const std::vector<uint8_t> &levels)
{
    std::vector<uint8_t> f(22, 0);
    f[0] = 0x7E;
    f[1] = 0x14;
    f[3] = 0xFC;
    f[4] = static_cast<uint8_t>(channelByte);
    // Up to 16 levels go from byte 5 on; missing ones stay zero, and any past the 16th are
    // dropped.
    for (size_t i = 0; i < 16 && i < levels.size(); ++i)
        f[5 + i] = levels[i];
    f[21] = 0xCE;
    return f;
}

std::vector<uint8_t> FakeDongle::Package(int number, int count)
{
    std::vector<uint8_t> f(15, 0);
    f[0] = 0x7E;
    f[1] = 0x0D;
    f[3] = 0xFA;
    // Bytes 4 to 11 hold 0xA4 up to 0xAB, each being 0xA0 plus its own offset.
    for (size_t i = 4; i < 12; ++i)
        f[i] = static_cast<uint8_t>(0xA0 + i);
    f[12] = static_cast<uint8_t>(number);
    f[13] = static_cast<uint8_t>(count);
    f[14] = 0xCE;
    return f;
}

std::vector<uint8_t> FakeDongle::NodeList(int which) const
{
    // The caller holds m_lock. A `which` of 1 leaves out nodes with id 0, 2 keeps only those, and
    // any other value lists all; the extra bytes follow whatever the filter kept.
    std::vector<uint8_t> out;
    for (const Node &n : m_nodes) {
        if ((which == 1 && n.id == 0) || (which == 2 && n.id != 0))
            continue;
        const auto f =
            m_config.oldModule ? OldNodeFrame(n, m_config.ieee, m_config.padFF) : NewNodeFrame(n, m_config.padFF);
        out.insert(out.end(), f.begin(), f.end());
    }
    out.insert(out.end(), m_extra.begin(), m_extra.end());
    return out;
}

void FakeDongle::Reply(const std::vector<uint8_t> &bytes)
{
    std::vector<uint8_t> out;
    {
        std::lock_guard<std::mutex> g(m_lock);
        // Only the prefix is copied under the lock; the send happens outside it.
        out = m_prefix;
    }
    out.insert(out.end(), bytes.begin(), bytes.end());
    send(out);
}

void FakeDongle::Handle(const std::vector<uint8_t> &f)
{
    const int cmd = f[3];
    // Forwarded whole and not recorded as a request; without an attached board the frame is
    // dropped.
    if (cmd == 0x7B) { // for the board behind the dongle
        std::lock_guard<std::mutex> g(m_lock);
        if (m_board >= 0 && ::write(m_board, f.data(), f.size()) < 0)
            return;
        return;
    }
    {
        std::lock_guard<std::mutex> g(m_lock);
        // Recorded even when answering is off, so a test can see what the program asked of a
        // silent dongle.
        m_requests.push_back(f);
    }
    if (!m_answer.load())
        return;
    const bool old = m_config.oldModule;
    const Ieee &me = m_config.ieee;
    // Each command is answered only at its exact frame size, and 01, 00 and 03 only in the
    // matching module generation; anything else is recorded and left unanswered.
    if (cmd == 0x01 && f.size() == 5 && !old) {
        std::vector<uint8_t> r(13, 0);
        r[0] = 0x7E;
        r[1] = 0x0B;
        r[3] = 0x02;
        std::copy(me.begin(), me.end(), r.begin() + 4);
        r[12] = 0xCE;
        Reply(r);
    } else if (cmd == 0x00 && f.size() == 6 && old) {
        // Data byte 00 asks for the module itself, answered as an unbound node (id 0) carrying its
        // own address; any other value lists every node.
        if (f[4] == 0x00) {
            Node self;
            self.ieee = me;
            auto r = OldNodeFrame(self, Ieee{}, false);
            Reply(r);
        } else {
            std::vector<uint8_t> list;
            {
                std::lock_guard<std::mutex> g(m_lock);
                list = NodeList(0);
            }
            Reply(list);
        }
    } else if (cmd == 0x03 && f.size() == 6 && !old) {
        std::vector<uint8_t> list;
        {
            std::lock_guard<std::mutex> g(m_lock);
            list = NodeList(f[4]);
        }
        Reply(list);
    } else if ((cmd == 0x05 && f.size() == 30) || (cmd == 0x07 && f.size() == 14)) {
        Ieee ieee;
        std::copy(f.begin() + 4, f.begin() + 12, ieee.begin());
        bool known = false;
        {
            std::lock_guard<std::mutex> g(m_lock);
            for (Node &n : m_nodes) {
                if (n.ieee != ieee)
                    continue;
                known = true;
                // Without confirmation the first match only marks the address as known and nothing
                // changes.
                if (!m_confirm.load())
                    break;
                // With confirmation every node of that address changes. Binding gives an unbound
                // node one more than the highest id so far (ids 0, 2 and 5 give 6) and takes name
                // and type from the frame; unbinding sets the id back to 0.
                if (cmd == 0x05) {
                    if (n.id == 0) {
                        int top = 0;
                        for (const Node &o : m_nodes)
                            top = std::max(top, o.id);
                        n.id = top + 1;
                    }
                    n.name.assign(reinterpret_cast<const char *>(&f[12]), 16);
                    // The 16 name bytes are cut at the first NUL, so a name that fills all 16
                    // keeps them all.
                    n.name.resize(n.name.find('\0') == std::string::npos ? 16 : n.name.find('\0'));
                    n.type = f[28];
                } else {
                    n.id = 0;
                }
            }
        }
        std::vector<uint8_t> r(14, 0);
        r[0] = 0x7E;
        r[1] = 0x0C;
        r[3] = static_cast<uint8_t>(cmd == 0x05 ? 0x08 : 0x0A);
        std::copy(ieee.begin(), ieee.end(), r.begin() + 4);
        // 1 only for a known address with confirmation on; an unknown address is answered too,
        // with 0.
        r[12] = known && m_confirm.load() ? 1 : 0;
        r[13] = 0xCE;
        Reply(r);
    } else if (cmd == 0x23 && f.size() == 5) {
        // Signal reporting starts with no reply; 24 stops it and is answered with an F4 frame.
        m_signal.store(true);
    } else if (cmd == 0x24 && f.size() == 5) {
        m_signal.store(false);
        Reply({0x7E, 0x03, 0x00, 0xF4, 0xCE});
    }
}

void FakeDongle::Run()
{
    std::vector<uint8_t> pending;
    while (!m_stop.load()) {
        int board;
        {
            std::lock_guard<std::mutex> g(m_lock);
            board = m_board;
        }
        pollfd p[2] = {{m_line.master(), POLLIN, 0}, {board, POLLIN, 0}};
        if (poll(p, board >= 0 ? 2 : 1, 10) <= 0)
            continue;
        uint8_t buf[512];
        // The board's bytes are relayed as they come, without the reply prefix and without waiting
        // for a whole frame.
        if (board >= 0 && (p[1].revents & POLLIN)) {
            const ssize_t n = ::read(board, buf, sizeof buf);
            if (n > 0)
                send(std::vector<uint8_t>(buf, buf + n));
        }
        if (!(p[0].revents & POLLIN))
            continue;
        // Busy before the bytes leave the line, until their reply is in it.
        m_busy.store(true);
        const ssize_t n = ::read(m_line.master(), buf, sizeof buf);
        if (n <= 0) {
            // Still busy if a partial frame from an earlier read waits for the rest.
            m_busy.store(!pending.empty());
            continue;
        }
        pending.insert(pending.end(), buf, buf + n);
        // Cut whole frames off the front; anything else is noise.
        while (!pending.empty()) {
            if (pending[0] != 0x7E) {
                pending.erase(pending.begin());
                continue;
            }
            // A frame's total size is its length byte plus two: 7E 03 00 F4 CE has length 3 and
            // five bytes. Until all of them have arrived, the bytes wait in pending for the next
            // read.
            if (pending.size() < 2 || pending.size() < pending[1] + 2u)
                break;
            const size_t total = pending[1] + 2u;
            // A frame too short to hold a command, or one not ending in CE, loses only its leading
            // 7E, and the search resumes at the next byte.
            if (total < 5 || pending[total - 1] != 0xCE) {
                pending.erase(pending.begin());
                continue;
            }
            Handle(std::vector<uint8_t>(pending.begin(), pending.begin() + static_cast<long>(total)));
            pending.erase(pending.begin(), pending.begin() + static_cast<long>(total));
        }
        // Stays busy while a partial frame waits, so RequestInHand still reports a request in
        // hand.
        m_busy.store(!pending.empty());
    }
}

} // namespace tavimo::test
