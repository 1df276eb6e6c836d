/*
 * Reads TUIO datagrams from a loopback UDP socket and checks each one against the layout of a TUIO
 * 1.1 bundle. DecodeTuioBundle parses a datagram with oscpack and fills a TuioBundle, recording
 * the first broken rule in its error string. DecodeMessage handles the messages in order and uses
 * each one's index and the element count to require alive first and fseq last. TuioReceiver owns
 * the socket: nextRaw waits with poll and reads one datagram, and next, skip, quiet and drain are
 * built on it.
 */
#include "tuio_receiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <osc/OscReceivedElements.h>

namespace tavimo::test {

bool TuioBundle::hasSet(int sessionId) const
{
    return set(sessionId) != nullptr;
}

const TuioSet *TuioBundle::set(int sessionId) const
{
    for (const TuioSet &s : sets)
        if (s.sessionId == sessionId)
            return &s;
    return nullptr;
}

namespace {

std::string ArgTypes(const osc::ReceivedMessage &m)
{
    std::string t = m.TypeTags() ? m.TypeTags() : "";
    return t;
}

// index is the message's position in the bundle and total is the element count. The first mismatch
// sets b.error and returns, keeping whatever was filled in before it.
void DecodeMessage(const osc::ReceivedMessage &m, TuioBundle &b, int index, int total)
{
    const std::string address = m.AddressPattern();
    // The first message fixes the profile and every later one must match it; "/tuio/2Dcur"
    // followed by "/tuio/2Dobj" gives "mixed profiles /tuio/2Dcur and /tuio/2Dobj".
    if (b.profile.empty())
        b.profile = address;
    if (address != b.profile) {
        b.error = "mixed profiles " + b.profile + " and " + address;
        return;
    }
    if (address != "/tuio/2Dcur" && address != "/tuio/2Dobj") {
        b.error = "unknown profile " + address;
        return;
    }
    const std::string types = ArgTypes(m);
    // The first tag must be a string holding the command; rest keeps the tags of the arguments
    // after it.
    if (types.empty() || types[0] != 's') {
        b.error = "message without a command";
        return;
    }
    auto arg = m.ArgumentsBegin();
    const std::string command = (arg++)->AsString();
    const std::string rest = types.substr(1);

    if (command == "alive") {
        // alive must be element 0 and carry only ints; an empty rest passes, so an alive with no
        // ids is accepted.
        if (index != 0 || rest.find_first_not_of('i') != std::string::npos) {
            b.error = "bad alive message (" + types + ")";
            return;
        }
        for (; arg != m.ArgumentsEnd(); ++arg)
            b.alive.push_back(arg->AsInt32());
    } else if (command == "set") {
        // set is accepted only under 2Dcur, with an id and five floats, and never in the first or
        // last slot, since alive and fseq hold those.
        if (address != "/tuio/2Dcur" || rest != "ifffff" || index == 0 || index == total - 1) {
            b.error = "bad set message (" + types + ")";
            return;
        }
        TuioSet s;
        s.sessionId = (arg++)->AsInt32();
        s.x = (arg++)->AsFloat();
        s.y = (arg++)->AsFloat();
        s.xSpeed = (arg++)->AsFloat();
        s.ySpeed = (arg++)->AsFloat();
        s.accel = (arg++)->AsFloat();
        b.sets.push_back(s);
    } else if (command == "fseq") {
        if (rest != "i" || index != total - 1) {
            b.error = "bad fseq message (" + types + ")";
            return;
        }
        b.fseq = arg->AsInt32();
    } else {
        b.error = "unknown command " + command;
    }
}

} // namespace

TuioBundle DecodeTuioBundle(const char *data, size_t size)
{
    TuioBundle b;
    b.bytes = size;
    try {
        osc::ReceivedPacket packet(data, static_cast<osc::osc_bundle_element_size_t>(size));
        if (!packet.IsBundle()) {
            b.error = "not a bundle";
            return b;
        }
        osc::ReceivedBundle bundle(packet);
        b.timeTag = bundle.TimeTag();
        // Time tag 1 means immediate in OSC. The loop below runs only while error is empty, so any
        // other tag leaves every message undecoded.
        if (b.timeTag != 1)
            b.error = "time tag is not immediate";
        const int total = static_cast<int>(bundle.ElementCount());
        int index = 0;
        for (auto e = bundle.ElementsBegin(); e != bundle.ElementsEnd() && b.error.empty(); ++e, ++index) {
            if (e->IsBundle()) {
                b.error = "nested bundle";
                break;
            }
            DecodeMessage(osc::ReceivedMessage(*e), b, index, total);
        }
        // Fewer than two elements cannot hold both alive and fseq.
        if (b.error.empty() && total < 2)
            b.error = "bundle without alive and fseq";
    } catch (const std::exception &ex) {
        b.error = std::string("malformed: ") + ex.what();
    }
    return b;
}

TuioReceiver::TuioReceiver()
{
    // If the socket or bind fails, m_fd or m_port shows it: nextRaw then returns nullopt or port()
    // stays 0.
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname reads back for port().
    a.sin_port = 0;
    if (m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
        socklen_t len = sizeof a;
        getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        // Asks for a 4 MiB buffer so datagrams queue while the test is not reading; the kernel may
        // cap it.
        int buf = 4 << 20;
        setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
    }
}

TuioReceiver::~TuioReceiver()
{
    if (m_fd >= 0)
        close(m_fd);
}

std::optional<std::vector<char>> TuioReceiver::nextRaw(int timeoutMs)
{
    if (m_fd < 0)
        return std::nullopt;
    pollfd p{m_fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0)
        return std::nullopt;
    // 70000 bytes exceeds any UDP payload, so a datagram is never cut short.
    std::vector<char> buf(70000);
    const ssize_t n = recv(m_fd, buf.data(), buf.size(), 0);
    if (n < 0)
        return std::nullopt;
    buf.resize(static_cast<size_t>(n));
    return buf;
}

std::optional<TuioBundle> TuioReceiver::next(int timeoutMs)
{
    auto raw = nextRaw(timeoutMs);
    if (!raw)
        return std::nullopt;
    return DecodeTuioBundle(raw->data(), raw->size());
}

std::optional<TuioBundle> TuioReceiver::next(const std::string &profile, int timeoutMs)
{
    for (;;) {
        auto b = next(timeoutMs);
        // Also returns bundles that carry an error, so a malformed datagram ends the wait instead
        // of being skipped.
        if (!b || b->profile == profile || !b->error.empty())
            return b;
    }
}

int TuioReceiver::skip(int n, int timeoutMs)
{
    int got = 0;
    // Counts raw datagrams without decoding them, and stops at the first timeout.
    while (got < n && nextRaw(timeoutMs))
        got++;
    return got;
}

bool TuioReceiver::quiet(int ms)
{
    return !nextRaw(ms);
}

int TuioReceiver::drain()
{
    int n = 0;
    // A zero timeout makes poll return at once, so this ends as soon as the queue is empty.
    while (nextRaw(0))
        n++;
    return n;
}

} // namespace tavimo::test
