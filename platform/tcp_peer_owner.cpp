#include "platform/tcp_peer_owner.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace tavimo::platform {

namespace {

std::mutex g_tablesLock;
std::string g_tcp4 = "/proc/net/tcp";
std::string g_tcp6 = "/proc/net/tcp6";

// A line of the table is "sl local rem st tx:rx tr:when retrnsmt uid ...".
constexpr int kUidField = 7;
constexpr int kFields = 8;

bool HexValue(const char *s, size_t n, uint32_t *out)
{
    if (n == 0 || n > 8)
        return false;
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        const char c = s[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            return false;
        v = v << 4 | uint32_t(d);
    }
    *out = v;
    return true;
}

// An address as the kernel prints it: the 32-bit words of the address in
// memory order, each printed as a native integer, then ":" and the port in
// hexadecimal. Gives the address in network byte order.
bool ParseEndpoint(const char *s, size_t n, in6_addr *addr, bool v6, uint16_t *port)
{
    const size_t addrChars = v6 ? 32 : 8;
    if (n != addrChars + 5 || s[addrChars] != ':')
        return false;
    std::memset(addr, 0, sizeof *addr);
    for (size_t w = 0; w < addrChars / 8; ++w) {
        uint32_t word;
        if (!HexValue(s + 8 * w, 8, &word))
            return false;
        std::memcpy(addr->s6_addr + 4 * (v6 ? w : 3), &word, 4);
    }
    if (!v6) {
        // Kept as an IPv4-mapped address so both tables compare alike.
        addr->s6_addr[10] = addr->s6_addr[11] = 0xFF;
    }
    uint32_t p;
    if (!HexValue(s + addrChars + 1, 4, &p))
        return false;
    *port = uint16_t(p);
    return true;
}

in6_addr Mapped(const sockaddr_in &a)
{
    in6_addr m{};
    m.s6_addr[10] = m.s6_addr[11] = 0xFF;
    std::memcpy(m.s6_addr + 12, &a.sin_addr.s_addr, 4);
    return m;
}

long Search(const std::string &path, bool v6, const sockaddr_in &peer, const sockaddr_in &local)
{
    FILE *f = std::fopen(path.c_str(), "re");
    if (!f)
        return -1;
    const in6_addr peerAddr = Mapped(peer), localAddr = Mapped(local);
    const uint16_t peerPort = ntohs(peer.sin_port), localPort = ntohs(local.sin_port);
    long owner = -1;
    char line[512];
    bool first = true;
    while (owner < 0 && std::fgets(line, sizeof line, f)) {
        const size_t len = std::strlen(line);
        if (len + 1 == sizeof line && line[len - 1] != '\n') {
            // A line longer than any the kernel writes: skip its rest.
            int c;
            while ((c = std::fgetc(f)) != EOF && c != '\n') {
            }
            continue;
        }
        if (first) { // the column heads
            first = false;
            continue;
        }
        const char *field[kFields];
        size_t fieldLen[kFields];
        int count = 0;
        for (const char *p = line; *p && count < kFields;) {
            while (*p == ' ' || *p == '\t')
                ++p;
            if (!*p || *p == '\n')
                break;
            const char *start = p;
            while (*p && *p != ' ' && *p != '\t' && *p != '\n')
                ++p;
            field[count] = start;
            fieldLen[count] = size_t(p - start);
            ++count;
        }
        if (count < kFields)
            continue;
        in6_addr a{}, b{};
        uint16_t pa = 0, pb = 0;
        if (!ParseEndpoint(field[1], fieldLen[1], &a, v6, &pa) || !ParseEndpoint(field[2], fieldLen[2], &b, v6, &pb))
            continue;
        if (pa != peerPort || pb != localPort || std::memcmp(&a, &peerAddr, sizeof a) != 0 ||
            std::memcmp(&b, &localAddr, sizeof b) != 0)
            continue;
        char digits[16];
        if (fieldLen[kUidField] == 0 || fieldLen[kUidField] >= sizeof digits)
            continue;
        std::memcpy(digits, field[kUidField], fieldLen[kUidField]);
        digits[fieldLen[kUidField]] = '\0';
        char *end = nullptr;
        const unsigned long uid = std::strtoul(digits, &end, 10);
        if (end && *end == '\0' && digits[0] >= '0' && digits[0] <= '9' && uid <= 0xFFFFFFFFul)
            owner = long(uid);
    }
    std::fclose(f);
    return owner;
}

} // namespace

long TcpPeerOwner(const sockaddr_in &peer, const sockaddr_in &local)
{
    std::string tcp4, tcp6;
    {
        std::lock_guard<std::mutex> g(g_tablesLock);
        tcp4 = g_tcp4;
        tcp6 = g_tcp6;
    }
    const long owner = Search(tcp4, false, peer, local);
    // A client on an IPv6 socket reaches an IPv4 server through a mapped
    // address and is listed in the IPv6 table.
    return owner >= 0 ? owner : Search(tcp6, true, peer, local);
}

void SetTcpSocketTables(const std::string &tcp4, const std::string &tcp6)
{
    std::lock_guard<std::mutex> g(g_tablesLock);
    g_tcp4 = tcp4.empty() ? "/proc/net/tcp" : tcp4;
    g_tcp6 = tcp6.empty() ? "/proc/net/tcp6" : tcp6;
}

} // namespace tavimo::platform
