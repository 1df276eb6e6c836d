// The two socket objects through which LAN boards and the access point are
// reached: a TCP client that hands out whole 0x7E frames, and a UDP socket that
// broadcasts a request and queues the replies.
//
// Both are used from one thread at a time and need no event loop there: the
// toolkit socket is made on the thread that connects (or binds) it, its
// signals reach the slots directly, and the blocking waits of the read calls
// deliver them.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <deque>

class QTcpSocket;
class QUdpSocket;

class QTcpClientSocket : public QObject {
    Q_OBJECT
public:
    static constexpr int kBufSize = 4096;
    // Unread bytes from which a receive leaves further bytes in the socket.
    static constexpr int kHoldLimit = 800;
    // Where the unread bytes are moved back to the front of the buffer.
    static constexpr int kCompactAt = 900;

    explicit QTcpClientSocket(QObject *parent = nullptr);
    ~QTcpClientSocket() override;

    // 0 connected; 1 failed, timed out, or a null/empty host, a port outside
    // 1..65535 or a time-out of 0 or less. A current connection is closed
    // first and whatever it left unread is dropped.
    int ConnectToServer(const char *host, int port, int timeoutMs);
    // The number of bytes the socket accepted; -1 when not connected, on a
    // null buffer or a length of 0 or less, or when the write failed.
    int SendData(const void *data, int len);
    // One whole frame (0x7E, L, ..., L + 2 bytes) copied into `buf`: its
    // length; 0 when none was complete within the time-out; -1 on a null
    // buffer, a buffer length or time-out of 0 or less, or when not
    // connected. A frame longer than `bufLen` is taken out of the stream and
    // dropped, never copied.
    int ReadData(void *buf, int bufLen, int timeoutMs);

    bool IsConnected() const { return m_nConnected != 0; }
    // Bytes received and not taken yet.
    int PendingBytes() const { return m_nLen; }

public slots:
    void ConnectedByServer();
    void DisconnectedByServer();
    void DataReceived();

private:
    void CloseSocket();
    void ResetBuffer();
    unsigned char At(int offset) const; // offset from m_nStart, across the end
    void Drop(int count);               // takes bytes from m_nStart
    void CompactIfDue();
    bool WaitForData(int ms); // true when new bytes came into the buffer
    void TakeFromSocket();    // takes what the socket holds while there is room

    QTcpSocket *m_pSocket = nullptr;
    int m_nConnected = 0;
    unsigned char m_acBuf[kBufSize];
    int m_nStart = 0;
    int m_nEnd = 0;
    int m_nLen = 0;
};

class QUdpBroadcast : public QObject {
    Q_OBJECT
public:
    // Bytes of datagrams held unread; a datagram that does not fit is dropped.
    static constexpr int kBufSize = 4096;

    explicit QUdpBroadcast(QObject *parent = nullptr);
    ~QUdpBroadcast() override;

    // Where SendBroadcast sends to; the limited broadcast address unless set.
    void SetBroadcastAddress(const QHostAddress &address) { m_broadcastAddress = address; }
    QHostAddress BroadcastAddress() const { return m_broadcastAddress; }

    // Binds the local port (0: any free port) on all IPv4 addresses; stores
    // both ports. False when a port is out of range or the bind fails.
    bool BindPort(int remotePort, int localPort);
    // The port bound, 0 when none.
    int LocalPort() const;
    // Sends one datagram to the broadcast address on the remote port, then
    // waits at most the time-out for a datagram to arrive. Bytes sent; -1 on
    // a null buffer, a length or time-out of 0 or less, an unbound socket or
    // a failed send.
    int SendBroadcast(const void *data, int len, int timeoutMs);
    // The oldest unread datagram, whole: the number of its bytes copied into
    // `buf` (at most `len`; the rest of a longer datagram is dropped), with
    // its sender when asked. -1 at once when none is waiting, on a null
    // buffer or a length or time-out of 0 or less.
    int ReadData(void *buf, int len, int timeoutMs, QHostAddress *sender = nullptr, quint16 *senderPort = nullptr);
    // Waits at most `ms` for a datagram; true when one is waiting to be read.
    // Returns at once when the socket is not bound: nothing can come then.
    bool WaitForData(int ms);
    // Whether the socket is bound (a failed send can leave it unbound).
    bool IsBound() const;

public slots:
    void DataReceived();
    void StopBroardcast();

private:
    struct Datagram {
        QByteArray bytes;
        QHostAddress sender;
        quint16 senderPort = 0;
    };

    QUdpSocket *m_pSocket = nullptr;
    int m_nLocalPort = 0;
    int m_nRemotePort = 0;
    QHostAddress m_broadcastAddress{QHostAddress::Broadcast};
    std::deque<Datagram> m_queue;
    int m_nQueuedBytes = 0;
};
