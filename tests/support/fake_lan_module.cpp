/*
 * Simulates LAN modules on loopback. pointDriverHere aims the driver's global settings at two UDP
 * sockets, and one thread started by start() polls them together with each module's TCP listener
 * and client. A search request gets a reply from every module set to answer, while a port query
 * gets a reply only from the module whose MAC it carries. Bytes on a module's link are cut into
 * 7E-framed frames, which are recorded, and the handshake frame is answered. Modules are added
 * before start(); each round the thread matches poll slots to modules by their position in the
 * list.
 */
#include "support/fake_lan_module.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "boardcomm/em_board.h"
#include "boardcomm/lan_board.h"

namespace tavimo::test {

struct FakeLanNetwork::Node {
    // Port replies go out from portReplyFromIp when it is set, so a test can make them come from a
    // different address than the search replies.
    explicit Node(const Module &m)
        : module(m), udp(m.ip), portReplyUdp(m.portReplyFromIp.empty() ? m.ip : m.portReplyFromIp), tcp(m.ip)
    {
    }
    Module module;
    LoopbackUdpPeer udp;          // search replies
    LoopbackUdpPeer portReplyUdp; // port replies
    LoopbackTcpServer tcp;
    Bytes pending; // bytes of the link not yet cut into frames
    std::vector<Bytes> frames;
    // Counts accepted clients, so each reconnect raises it by one.
    int connections = 0;
};

FakeLanNetwork::FakeLanNetwork() = default;

FakeLanNetwork::~FakeLanNetwork()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

int FakeLanNetwork::add(const Module &module)
{
    m_nodes.push_back(std::make_unique<Node>(module));
    return static_cast<int>(m_nodes.size()) - 1;
}

void FakeLanNetwork::start()
{
    m_thread = std::thread([this] { Run(); });
}

void FakeLanNetwork::pointDriverHere() const
{
    // Replaces the driver's global network settings wholesale with loopback and this network's
    // search and query ports.
    LANNETCONFIG net{"127.0.0.1", searchPort(), 0, queryPort(), 0};
    g_com_stLanNet = net;
}

int FakeLanNetwork::tcpPort(int module) const
{
    return m_nodes.at(static_cast<size_t>(module))->tcp.port();
}

Bytes FakeLanNetwork::SearchReply(const std::string &ip, const std::array<uint8_t, 6> &mac)
{
    Bytes r(LAN_SEARCH_REPLY_LEN, 0);
    r[0] = 0xFE;
    r[1] = 0x5E;
    r[2] = 0x01;
    unsigned a[4] = {};
    std::sscanf(ip.c_str(), "%u.%u.%u.%u", &a[0], &a[1], &a[2], &a[3]);
    for (int i = 0; i < 4; ++i)
        r[5 + static_cast<size_t>(i)] = static_cast<uint8_t>(a[i]);
    for (size_t i = 9; i < 83; ++i)
        r[i] = static_cast<uint8_t>('A' + i % 26); // the module's name and settings
    std::memcpy(r.data() + 83, mac.data(), 6);
    r[93] = LAN_Checksum(r.data(), 93);
    return r;
}

Bytes FakeLanNetwork::PortReply(const std::array<uint8_t, 6> &mac, int port)
{
    Bytes r(130, 0);
    r[0] = 0x61;
    r[1] = 0xFF;
    std::memcpy(r.data() + 2, mac.data(), 6);
    // The port goes low byte first at bytes 126 and 127: port 5000 gives 88 13.
    r[126] = static_cast<uint8_t>(port);
    r[127] = static_cast<uint8_t>(port >> 8);
    return r;
}

bool FakeLanNetwork::send(int module, const Bytes &bytes)
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_nodes.at(static_cast<size_t>(module))->tcp.send(bytes);
}

int FakeLanNetwork::connections(int module) const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_nodes.at(static_cast<size_t>(module))->connections;
}

bool FakeLanNetwork::connected(int module) const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_nodes.at(static_cast<size_t>(module))->tcp.hasClient();
}

std::vector<Bytes> FakeLanNetwork::frames(int module) const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_nodes.at(static_cast<size_t>(module))->frames;
}

int FakeLanNetwork::count(int module, int command) const
{
    int n = 0;
    // The command is frame byte 4; frames of four bytes or fewer are never counted.
    for (const Bytes &f : frames(module))
        if (f.size() > 4 && f[4] == command)
            ++n;
    return n;
}

bool FakeLanNetwork::holdsRequest() const
{
    // The sockets first: a request gone from them is already marked as in
    // hand.
    pollfd fds[] = {{m_search.fd(), POLLIN, 0}, {m_query.fd(), POLLIN, 0}};
    return poll(fds, 2, 0) > 0 || m_answering.load();
}

bool FakeLanNetwork::holdsLinkBytes(int module) const
{
    // Under the lock the network thread takes bytes and records their frames
    // in one go: they are in the socket or among the frames.
    std::lock_guard<std::mutex> g(m_lock);
    pollfd p = {m_nodes.at(static_cast<size_t>(module))->tcp.clientFd(), POLLIN, 0};
    return p.fd >= 0 && poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

void FakeLanNetwork::configure(int module, const std::function<void(Module &)> &change)
{
    std::lock_guard<std::mutex> g(m_lock);
    change(m_nodes.at(static_cast<size_t>(module))->module);
}

void FakeLanNetwork::dropLink(int module)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_nodes.at(static_cast<size_t>(module))->tcp.closeClient();
}

void FakeLanNetwork::Run()
{
    while (!m_stop.load()) {
        std::vector<pollfd> fds = {{m_search.fd(), POLLIN, 0}, {m_query.fd(), POLLIN, 0}};
        {
            std::lock_guard<std::mutex> g(m_lock);
            for (auto &n : m_nodes) {
                fds.push_back({n->tcp.listenFd(), POLLIN, 0});
                fds.push_back({n->tcp.clientFd(), POLLIN, 0});
            }
        }
        // The 10 ms timeout lets the loop see m_stop within about that time; an idle round simply
        // starts again.
        if (poll(fds.data(), fds.size(), 10) <= 0)
            continue;
        // Raised before the request is taken from its socket, so that
        // holdsRequest() sees it in one place or the other.
        m_answering = true;
        // The lock stays held for the rest of the round, Serve included, which is what
        // holdsLinkBytes relies on.
        std::lock_guard<std::mutex> g(m_lock);
        Bytes d;
        std::string fromIp;
        int fromPort = 0;
        if ((fds[0].revents & POLLIN) && m_search.receive(&d, 0, &fromIp, &fromPort)) {
            ++m_searches;
            // Only an exact 4-byte search request is answered; any other datagram on the search
            // port is counted and dropped.
            if (d == Bytes(LAN_SEARCH_REQUEST, LAN_SEARCH_REQUEST + 4))
                for (auto &n : m_nodes) {
                    if (!n->module.answerSearch)
                        continue;
                    Bytes r = SearchReply(n->module.announcedIp.empty() ? n->module.ip : n->module.announcedIp,
                                          n->module.mac);
                    if (n->module.badSearchChecksum)
                        r[93] ^= 0x5A;
                    n->udp.sendTo(fromIp, fromPort, r);
                }
        }
        if ((fds[1].revents & POLLIN) && m_query.receive(&d, 0, &fromIp, &fromPort)) {
            ++m_portQueries;
            // A port query is 9 bytes: 51 09, six MAC bytes, and the checksum of the first eight.
            // A reportedPort that is not negative replaces the real TCP port in the reply.
            if (d.size() == 9 && d[0] == 0x51 && d[1] == 0x09 && d[8] == LAN_Checksum(d.data(), 8))
                for (auto &n : m_nodes)
                    if (n->module.answerPortQuery && std::memcmp(d.data() + 2, n->module.mac.data(), 6) == 0)
                        n->portReplyUdp.sendTo(fromIp, fromPort,
                                               PortReply(n->module.mac, n->module.reportedPort >= 0
                                                                            ? n->module.reportedPort
                                                                            : n->tcp.port()));
        }
        // Cleared once both UDP sockets are handled and before any TCP work, so holdsRequest
        // covers UDP requests only.
        m_answering = false;
        for (size_t i = 0; i < m_nodes.size(); ++i) {
            Node &n = *m_nodes[i];
            // Module i owns poll slot 2+2i for its listener and slot 3+2i for its client.
            if (fds[2 + 2 * i].revents & POLLIN) {
                if (n.tcp.acceptClient(0)) {
                    ++n.connections;
                    // Bytes left over from an earlier connection are dropped, so they never join
                    // the new client's frames.
                    n.pending.clear();
                }
                continue; // the new client's fd is polled next round
            }
            // A client fd of -1 means no client. POLLHUP also leads to Serve, where a zero-byte
            // recv closes the link.
            if (fds[3 + 2 * i].fd >= 0 && (fds[3 + 2 * i].revents & (POLLIN | POLLHUP)))
                Serve(n);
        }
    }
}

void FakeLanNetwork::Serve(Node &node)
{
    uint8_t buf[1024];
    const ssize_t got = ::recv(node.tcp.clientFd(), buf, sizeof buf, MSG_DONTWAIT);
    // A peer close or a hard error closes the client; EAGAIN and EINTR leave it open with nothing
    // added.
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
        node.tcp.closeClient();
        return;
    }
    if (got < 0)
        return;
    node.pending.insert(node.pending.end(), buf, buf + got);
    for (;;) {
        size_t start = 0;
        // Bytes before the next 7E are discarded. A frame is complete once its length byte plus
        // two bytes are present, so 7E 0A needs 12 bytes. Several frames from one read are all
        // recorded and handled.
        while (start < node.pending.size() && node.pending[start] != 0x7E)
            ++start;
        node.pending.erase(node.pending.begin(), node.pending.begin() + static_cast<long>(start));
        if (node.pending.size() < 2 || node.pending.size() < node.pending[1] + 2u)
            return;
        const Bytes frame(node.pending.begin(), node.pending.begin() + node.pending[1] + 2);
        node.pending.erase(node.pending.begin(), node.pending.begin() + static_cast<long>(frame.size()));
        node.frames.push_back(frame);
        Handle(node, frame);
    }
}

void FakeLanNetwork::Handle(Node &node, const Bytes &frame)
{
    // The EM handshake: 7E 0A 00 7A 10 key, five letters XOR key, CE.
    if (frame.size() != 12 || frame[4] != 0x10 || !node.module.answerHandshake)
        return;
    const uint8_t key = frame[5];
    for (int i = 0; i < 5; ++i)
        if ((frame[6 + static_cast<size_t>(i)] ^ key) != EM_NEW_HANDSHAKE_LETTERS[i])
            return;
    const uint8_t a[6] = {
        static_cast<uint8_t>(node.module.boardType), static_cast<uint8_t>(node.module.firmwareType), 3, 1, 2, 0};
    Bytes r = {0x7E, 11, 0x00, 0xFA, 0x10};
    // The sum runs over the encoded bytes and keeps its low byte. badHandshakeSum adds 1 so the
    // sum never matches. The reply totals 13 bytes, its length byte 11 plus two.
    unsigned sum = 0;
    for (uint8_t v : a) {
        r.push_back(static_cast<uint8_t>(v ^ key));
        sum += r.back();
    }
    r.push_back(static_cast<uint8_t>(sum + (node.module.badHandshakeSum ? 1 : 0)));
    r.push_back(node.module.handshakeEnd);
    node.tcp.send(r);
}

} // namespace tavimo::test
