// What a LAN module or the access point sends on its TCP link, cut into
// frames by the TCP client socket: a peer on loopback writes the input's
// chunks (a selector byte giving the reader's buffer length 1..256, a length
// byte and that many bytes), and after each chunk the client hands out every
// complete frame. A frame handed out is whole (7E, L, ..., L + 2 bytes) and
// no byte lands past the reader's buffer.
#include <QCoreApplication>
#include <arpa/inet.h>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "boardcomm/lan_sockets.h"
#include "fuzz_support.h"

namespace {

int g_listen = -1;
int g_port = 0;

void Listen()
{
    g_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(g_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(g_listen, 4) != 0 ||
        getsockname(g_listen, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        __builtin_trap();
    g_port = ntohs(a.sin_port);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    tavimo::fuzz::QuietProgram();
    static QCoreApplication app(*argc, *argv);
    Listen();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tavimo::fuzz::Bytes in(data, size);
    QTcpClientSocket client;
    if (client.ConnectToServer("127.0.0.1", g_port, 1000) != 0)
        __builtin_trap();
    pollfd p{g_listen, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0)
        __builtin_trap();
    const int peer = accept4(g_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0)
        __builtin_trap();

    unsigned char buf[256 + 16];
    while (in.left() > 0) {
        const int bufLen = in.u8() + 1;
        size_t got = 0;
        const uint8_t *bytes = in.take(in.u8(), &got);
        if (got > 0 && send(peer, bytes, got, MSG_NOSIGNAL) != static_cast<ssize_t>(got))
            __builtin_trap();
        for (;;) {
            std::memset(buf, 0xA5, sizeof buf);
            const int n = client.ReadData(buf, bufLen, 1);
            if (n <= 0)
                break;
            if (n > bufLen || buf[0] != 0x7E || n != buf[1] + 2)
                __builtin_trap();
            for (size_t i = static_cast<size_t>(bufLen); i < sizeof buf; ++i)
                if (buf[i] != 0xA5)
                    __builtin_trap();
        }
        if (client.PendingBytes() < 0 || client.PendingBytes() > QTcpClientSocket::kBufSize)
            __builtin_trap();
    }
    close(peer);
    return 0;
}
