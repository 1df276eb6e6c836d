// Who owns the other end of a TCP connection on this machine: the kernel's
// tables of TCP sockets (/proc/net/tcp and tcp6) list every socket with its
// two addresses and the uid that owns it. A local client's socket is the entry
// whose local address is the client's and whose remote address is ours.
#pragma once

#include <netinet/in.h>
#include <string>

namespace tavimo::platform {

// The uid owning the socket at `peer` that is connected to `local` (both
// IPv4, as accept and getsockname give them); -1 when no entry of the tables
// matches or the tables cannot be read.
long TcpPeerOwner(const sockaddr_in &peer, const sockaddr_in &local);

// Where the tables are read from (tests give fake ones); empty texts bring
// back /proc/net/tcp and /proc/net/tcp6.
void SetTcpSocketTables(const std::string &tcp4, const std::string &tcp6);

} // namespace tavimo::platform
