// Serial-to-Ethernet modules with EM boards behind them, on loopback
// addresses: a thread answers the UDP search and port query that reach the
// network's two ports (standing in for the broadcast address) from each
// module's own address, accepts each module's TCP link, answers the EM
// handshake with the key of the request, records every frame the driver sends,
// and the test pushes report frames into a module's link.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_peers.h"

namespace tavimo::test {

class FakeLanNetwork {
public:
    struct Module {
        std::string ip = "127.0.0.2"; // where it answers from and listens
        std::string announcedIp;      // what its search reply says (empty: ip)
        std::string portReplyFromIp;  // where its port reply comes from (empty: ip)
        std::array<uint8_t, 6> mac{{0x00, 0x1B, 0x5E, 0x40, 0x00, 0x02}};
        int boardType = 1;
        int firmwareType = 37;
        bool answerSearch = true;
        bool badSearchChecksum = false;
        bool answerPortQuery = true;
        int reportedPort = -1; // -1: its real TCP port
        bool answerHandshake = true;
        uint8_t handshakeEnd = 0xCE; // the reply's end byte
        bool badHandshakeSum = false;
    };

    FakeLanNetwork();
    ~FakeLanNetwork();
    FakeLanNetwork(const FakeLanNetwork &) = delete;
    FakeLanNetwork &operator=(const FakeLanNetwork &) = delete;

    // Adds a module (before start); its index.
    int add(const Module &module);
    void start();
    // Points the driver's search at this network: broadcast 127.0.0.1, the
    // network's ports, any free local ports.
    void pointDriverHere() const;

    int searchPort() const { return m_search.port(); }
    int queryPort() const { return m_query.port(); }
    int tcpPort(int module) const;
    int searches() const { return m_searches.load(); }
    int portQueries() const { return m_portQueries.load(); }
    // A search or port query waits for the modules, in their socket or in
    // hand: their replies are not all sent yet. Any thread may ask.
    bool holdsRequest() const;
    // Bytes the driver sent on a module's link that the module has not yet
    // taken and cut into frames. Any thread may ask.
    bool holdsLinkBytes(int module) const;

    // The module's TCP side.
    bool send(int module, const Bytes &bytes);
    int connections(int module) const;
    bool connected(int module) const;
    std::vector<Bytes> frames(int module) const; // 7E .. frames from the driver
    int count(int module, int command) const;    // frames whose byte 4 is `command`
    void dropLink(int module);
    // Changes how a module answers from now on (not its addresses).
    void configure(int module, const std::function<void(Module &)> &change);

    static Bytes SearchReply(const std::string &ip, const std::array<uint8_t, 6> &mac);
    static Bytes PortReply(const std::array<uint8_t, 6> &mac, int port);

private:
    struct Node;
    void Run();
    void Serve(Node &node);
    void Handle(Node &node, const Bytes &frame);

    LoopbackUdpPeer m_search;
    LoopbackUdpPeer m_query;
    std::vector<std::unique_ptr<Node>> m_nodes;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_searches{0};
    std::atomic<int> m_portQueries{0};
    std::atomic<bool> m_answering{false}; // set before a request leaves its socket
    mutable std::mutex m_lock;
};

} // namespace tavimo::test
