/*
 * Implements the TCP client that hands out whole 0x7E frames and the UDP socket that broadcasts a
 * request and queues the replies. On the TCP side, DataReceived copies socket bytes into a
 * 4096-byte ring (m_nStart, m_nEnd, m_nLen), and ReadData drops stray bytes, waits for a frame to
 * complete and copies it out. Both classes connect the toolkit socket's signals directly to their
 * slots, so the slots run inside the waitFor calls on the calling thread. On the UDP side,
 * BindPort must come before SendBroadcast, DataReceived queues whole datagrams up to 4096 bytes,
 * and ReadData pops the oldest. One flag shared by every QUdpBroadcast limits the logging of
 * failed broadcasts.
 */
#include "boardcomm/lan_sockets.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <algorithm>
#include <atomic>
#include <cstring>

#include "foundation/debug_log.h"

namespace {

// The peer's keep-alive: dropped when it arrives as a chunk of its own.
const unsigned char kKeepAlive[6] = {0x7E, 0x04, 0x00, 0x00, 0x00, 0xCE};

int RemainingMs(const QElapsedTimer &timer, int timeoutMs)
{
    // Clamped at zero: with timeoutMs 500 and 620 ms elapsed this gives 0, not -120, so callers
    // test remaining <= 0.
    return std::max(0, timeoutMs - static_cast<int>(timer.elapsed()));
}

} // namespace

// ---------------------------------------------------------------- TCP client

QTcpClientSocket::QTcpClientSocket(QObject *parent) : QObject(parent)
{
    // The ring array has no initializer of its own; this zeroes it and the three indices.
    ResetBuffer();
}

QTcpClientSocket::~QTcpClientSocket()
{
    // CloseSocket detaches the slots before aborting, so no slot runs on this half-destroyed
    // object.
    CloseSocket();
    ResetBuffer();
}

void QTcpClientSocket::ResetBuffer()
{
    std::memset(m_acBuf, 0, sizeof m_acBuf);
    m_nStart = m_nEnd = m_nLen = 0;
}

void QTcpClientSocket::CloseSocket()
{
    // Cleared even when there is no socket, so SendData and ReadData refuse after any close.
    m_nConnected = 0;
    if (!m_pSocket)
        return;
    // Closing emits the disconnected signal; this object may be going away.
    m_pSocket->disconnect(this);
    // abort drops unsent and unread data at once instead of waiting for the write buffer to drain.
    m_pSocket->abort();
    delete m_pSocket;
    m_pSocket = nullptr;
}

int QTcpClientSocket::ConnectToServer(const char *host, int port, int timeoutMs)
{
    // Any rejected argument gives 1, the same value as a failed connect.
    if (!host || !*host || port <= 0 || port > 65535 || timeoutMs <= 0) {
        WriteDebugLog(LOG_COM, __func__, LOG_LEVEL_NOTICE, "invalid parameter");
        return 1;
    }
    CloseSocket();
    ResetBuffer();

    // Made here so that it belongs to the thread that uses it.
    m_pSocket = new QTcpSocket;
    // DirectConnection makes the slots run synchronously inside waitForConnected and
    // waitForReadyRead, on the thread that made the socket, with no event loop needed.
    connect(m_pSocket, &QTcpSocket::connected, this, &QTcpClientSocket::ConnectedByServer, Qt::DirectConnection);
    connect(m_pSocket, &QTcpSocket::readyRead, this, &QTcpClientSocket::DataReceived, Qt::DirectConnection);
    connect(m_pSocket, &QTcpSocket::disconnected, this, &QTcpClientSocket::DisconnectedByServer, Qt::DirectConnection);
    m_pSocket->connectToHost(QString::fromLatin1(host), static_cast<quint16>(port), QIODevice::ReadWrite);
    if (!m_pSocket->waitForConnected(timeoutMs)) {
        WriteDebugLog(LOG_COM, __func__, LOG_LEVEL_NOTICE, "connect to %s:%d failed(%s)", host, port,
                      m_pSocket->errorString().toLocal8Bit().constData());
        CloseSocket();
        return 1;
    }
    // Set here as well as in ConnectedByServer, so the state is right whether or not the slot ran
    // during the wait.
    m_nConnected = 1;
    return 0;
}

void QTcpClientSocket::ConnectedByServer()
{
    m_nConnected = 1;
}

void QTcpClientSocket::DisconnectedByServer()
{
    m_nConnected = 0;
    if (!m_pSocket)
        return;
    // Closing discards what the socket still holds; keep what fits.
    TakeFromSocket();
    // The socket object stays allocated until CloseSocket; a ReadData call already running can
    // still hand out the frames kept here, but a later ReadData returns -1 because m_nConnected is
    // now 0.
    m_pSocket->close();
}

int QTcpClientSocket::SendData(const void *data, int len)
{
    if (!data || len <= 0 || !m_nConnected || !m_pSocket)
        return -1;
    // accepted counts bytes taken into the socket's write buffer, not bytes delivered to the peer.
    const qint64 accepted = m_pSocket->write(static_cast<const char *>(data), len);
    if (accepted <= 0)
        return -1;
    // No event loop runs the socket: push the bytes out now.
    m_pSocket->flush();
    // The wait is capped at 100 ms and its result is not checked; the return value is still the
    // accepted count.
    if (m_pSocket->bytesToWrite() > 0)
        m_pSocket->waitForBytesWritten(100);
    return static_cast<int>(accepted);
}

void QTcpClientSocket::DataReceived()
{
    while (m_pSocket && m_pSocket->bytesAvailable() > 0) {
        WriteDebugLog(LOG_COM, __func__, LOG_LEVEL_TRACE, "before received, start[%d], end[%d], len[%d]", m_nStart,
                      m_nEnd, m_nLen);
        // Once 800 unread bytes are held, reading stops; the socket keeps the rest until ReadData
        // frees room.
        if (m_nLen >= kHoldLimit)
            return; // the rest stays in the socket until these are taken
        if (m_nEnd >= kBufSize)
            m_nEnd = 0;
        // Never past the end of the buffer and never over unread bytes.
        const qint64 room = std::min(kBufSize - m_nEnd, kBufSize - m_nLen);
        const qint64 want = std::min(m_pSocket->bytesAvailable(), room);
        if (want <= 0)
            return;
        const qint64 got = m_pSocket->read(reinterpret_cast<char *>(m_acBuf + m_nEnd), want);
        if (got <= 0)
            return;
        // The keep-alive is skipped only when one read returns exactly those six bytes; the
        // indices do not move, so the next read overwrites them. Inside a larger chunk it stays in
        // the stream.
        if (got == static_cast<qint64>(sizeof kKeepAlive) &&
            std::memcmp(m_acBuf + m_nEnd, kKeepAlive, sizeof kKeepAlive) == 0)
            continue;
        m_nLen += static_cast<int>(got);
        m_nEnd += static_cast<int>(got);
        WriteDebugLog(LOG_COM, __func__, LOG_LEVEL_TRACE,
                      "after received, nBytesAvailable[%d], start[%d], end[%d], len[%d]", static_cast<int>(got),
                      m_nStart, m_nEnd, m_nLen);
        if (m_nEnd >= kBufSize)
            m_nEnd = 0;
    }
}

void QTcpClientSocket::TakeFromSocket()
{
    // Does nothing at the hold limit, which lets the caller keep calling this while frames are
    // taken out.
    if (m_pSocket && m_nLen < kHoldLimit && m_pSocket->bytesAvailable() > 0)
        DataReceived();
}

bool QTcpClientSocket::WaitForData(int ms)
{
    const int before = m_nLen;
    TakeFromSocket();
    // A keep-alive leaves m_nLen unchanged, so it counts as no new data.
    if (m_nLen != before)
        return true;
    if (!m_pSocket || ms <= 0 || m_pSocket->state() != QAbstractSocket::ConnectedState)
        return false;
    // Delivers readyRead (and disconnected) to the slots on this thread.
    m_pSocket->waitForReadyRead(ms);
    TakeFromSocket();
    return m_nLen != before;
}

unsigned char QTcpClientSocket::At(int offset) const
{
    // The offset must be below m_nLen; the modulo lets a frame run across the end of the buffer.
    return m_acBuf[(m_nStart + offset) % kBufSize];
}

void QTcpClientSocket::Drop(int count)
{
    m_nStart = (m_nStart + count) % kBufSize;
    m_nLen -= count;
    // An empty ring restarts at 0, giving the next read the longest unbroken room.
    if (m_nLen == 0)
        m_nStart = m_nEnd = 0;
}

void QTcpClientSocket::CompactIfDue()
{
    // With kCompactAt 900, a start of 1000 and 50 bytes moves those bytes to 0..49 and sets end to
    // 50. A wrapped run, start 4000 with 200 bytes, becomes 0..199 in order.
    if (m_nStart < kCompactAt)
        return;
    // The waiting bytes may run across the end of the buffer; the rotation
    // keeps their order either way.
    std::rotate(m_acBuf, m_acBuf + m_nStart, m_acBuf + kBufSize);
    m_nStart = 0;
    m_nEnd = m_nLen;
}

int QTcpClientSocket::ReadData(void *buf, int bufLen, int timeoutMs)
{
    // Connection is checked only here; a disconnect during the call is handled inside the loop.
    if (!buf || bufLen <= 0 || timeoutMs <= 0 || !m_nConnected)
        return -1;
    QElapsedTimer timer;
    timer.start();
    WriteDebugLog(LOG_COM, __func__, LOG_LEVEL_TRACE, "raw start[%d], end[%d], len[%d]", m_nStart, m_nEnd, m_nLen);
    auto *out = static_cast<unsigned char *>(buf);
    for (;;) {
        TakeFromSocket();
        // L is the byte after 0x7E: L = 4 gives a 6-byte frame. frameLen is 0 only when fewer than
        // 2 bytes are held or the first byte is not 0x7E.
        const int frameLen = m_nLen >= 2 && At(0) == 0x7E ? At(1) + 2 : 0;
        // Because the hold limit of 800 exceeds the largest frame (255 + 2 = 257 bytes), any frame
        // can be completed before it is examined below.
        if (m_nLen == 0 || (At(0) == 0x7E && (frameLen == 0 || m_nLen < frameLen))) {
            // Nothing, or the start of a frame: wait for the rest. A frame
            // already complete is handed out without waiting.
            const int remaining = RemainingMs(timer, timeoutMs);
            if (remaining <= 0)
                break;
            // A failed wait on a live connection keeps looping, and the remaining-time check ends
            // it; a dead connection ends it at once.
            if (!WaitForData(remaining) && (!m_pSocket || m_pSocket->state() != QAbstractSocket::ConnectedState))
                break; // nothing more will come
            continue;
        }
        WriteDebugLog(LOG_COM, __func__, LOG_LEVEL_TRACE, "while start[%d], end[%d], len[%d]", m_nStart, m_nEnd,
                      m_nLen);
        // Bytes before a 0x7E are dropped one at a time, which resynchronises the stream after a
        // partial or foreign chunk.
        if (At(0) != 0x7E || frameLen > bufLen) {
            if (At(0) != 0x7E) {
                Drop(1);
            } else {
                WriteDebugLog(LOG_COM, __func__, LOG_LEVEL_NOTICE, "frame of %d bytes dropped, buffer holds %d",
                              frameLen, bufLen);
                Drop(frameLen);
            }
            CompactIfDue();
            // A peer that only sends what is dropped does not hold the caller.
            if (timer.elapsed() >= timeoutMs)
                break;
            continue;
        }
        // The copy is split at the end of the ring: a start of 4090 and a 10-byte frame copy 6
        // bytes from 4090..4095, then 4 from 0..3. The second copy is empty when the frame does
        // not wrap.
        const int first = std::min(frameLen, kBufSize - m_nStart);
        std::memcpy(out, m_acBuf + m_nStart, static_cast<size_t>(first));
        std::memcpy(out + first, m_acBuf, static_cast<size_t>(frameLen - first));
        Drop(frameLen);
        CompactIfDue();
        return frameLen;
    }
    // Reached on a time-out or a lost connection, with any incomplete frame left in the ring.
    return 0;
}

// ------------------------------------------------------------ UDP broadcast

namespace {
// Atomic because it is shared by every instance, on whichever thread each one runs.
std::atomic<bool> g_broadcastFailing{false};
} // namespace

QUdpBroadcast::QUdpBroadcast(QObject *parent) : QObject(parent) {}

QUdpBroadcast::~QUdpBroadcast()
{
    StopBroardcast();
}

bool QUdpBroadcast::BindPort(int remotePort, int localPort)
{
    // Rebinding drops the old socket and any datagrams still queued.
    StopBroardcast();
    if (remotePort <= 0 || remotePort > 65535 || localPort < 0 || localPort > 65535)
        return false;
    m_nRemotePort = remotePort;
    m_nLocalPort = localPort;
    // Made here so that it belongs to the thread that uses it.
    m_pSocket = new QUdpSocket;
    connect(m_pSocket, &QUdpSocket::readyRead, this, &QUdpBroadcast::DataReceived, Qt::DirectConnection);
    if (!m_pSocket->bind(QHostAddress::AnyIPv4, static_cast<quint16>(localPort))) {
        WriteDebugLog(LOG_COM, __func__, LOG_LEVEL_NOTICE, "bind port(%d) failed(%s)", localPort,
                      m_pSocket->errorString().toLocal8Bit().constData());
        StopBroardcast();
        return false;
    }
    // Records the port actually bound, which differs from the request when localPort was 0.
    m_nLocalPort = m_pSocket->localPort();
    return true;
}

int QUdpBroadcast::LocalPort() const
{
    return m_pSocket ? m_pSocket->localPort() : 0;
}

bool QUdpBroadcast::IsBound() const
{
    return m_pSocket && m_pSocket->state() == QAbstractSocket::BoundState;
}

int QUdpBroadcast::SendBroadcast(const void *data, int len, int timeoutMs)
{
    if (!data || len <= 0 || timeoutMs <= 0 || !m_pSocket)
        return -1;
    const qint64 sent = m_pSocket->writeDatagram(static_cast<const char *>(data), len, m_broadcastAddress,
                                                 static_cast<quint16>(m_nRemotePort));
    // A machine without a route fails every broadcast of every scan pass:
    // the log says so when it starts failing and when it works again.
    const bool failedBefore = g_broadcastFailing.exchange(sent < 0);
    if (sent < 0) {
        if (!failedBefore)
            WriteDebugLog(LOG_COM, __func__, LOG_LEVEL_NOTICE, "send to %s:%d failed(%s)",
                          m_broadcastAddress.toString().toLatin1().constData(), m_nRemotePort,
                          m_pSocket->errorString().toLocal8Bit().constData());
        return -1;
    }
    if (failedBefore)
        WriteDebugLog(LOG_COM, __func__, LOG_LEVEL_NOTICE, "send to %s:%d works again",
                      m_broadcastAddress.toString().toLatin1().constData(), m_nRemotePort);
    // The wait's result is ignored: replies are left in the queue for ReadData, and the bytes sent
    // are returned even when no reply came.
    WaitForData(timeoutMs);
    return static_cast<int>(sent);
}

void QUdpBroadcast::DataReceived()
{
    // The toolkit complains on stderr when an unbound socket is asked (a
    // failed send can leave it so), and nothing can arrive on it anyway.
    while (IsBound() && m_pSocket->hasPendingDatagrams()) {
        const qint64 size = m_pSocket->pendingDatagramSize();
        Datagram d;
        // A negative pending size becomes an empty buffer instead of a negative resize.
        d.bytes.resize(static_cast<int>(std::max<qint64>(size, 0)));
        const qint64 got = m_pSocket->readDatagram(d.bytes.data(), d.bytes.size(), &d.sender, &d.senderPort);
        if (got < 0)
            break;
        d.bytes.resize(static_cast<int>(got));
        // Empty datagrams are dropped, as is any datagram that would push the queue past 4096
        // bytes: with 4000 bytes queued a 94-byte reply fits (4094), and the next one does not.
        if (got == 0 || m_nQueuedBytes + got > kBufSize) {
            WriteDebugLog(LOG_COM, __func__, LOG_LEVEL_INFO, "datagram of %d bytes dropped, %d bytes unread",
                          static_cast<int>(got), m_nQueuedBytes);
            continue;
        }
        m_nQueuedBytes += static_cast<int>(got);
        m_queue.push_back(std::move(d));
    }
}

int QUdpBroadcast::ReadData(void *buf, int len, int timeoutMs, QHostAddress *sender, quint16 *senderPort)
{
    if (!buf || len <= 0 || timeoutMs <= 0)
        return -1;
    // ReadData does not wait; timeoutMs is only validated, and it takes what has already arrived.
    DataReceived();
    if (m_queue.empty())
        return -1;
    Datagram d = std::move(m_queue.front());
    m_queue.pop_front();
    // The whole datagram size is subtracted, even when only part of it is copied out.
    m_nQueuedBytes -= d.bytes.size();
    const int n = std::min(len, d.bytes.size());
    std::memcpy(buf, d.bytes.constData(), static_cast<size_t>(n));
    if (sender)
        *sender = d.sender;
    if (senderPort)
        *senderPort = d.senderPort;
    return n;
}

bool QUdpBroadcast::WaitForData(int ms)
{
    DataReceived();
    // Blocks only when nothing is queued, so a waiting datagram returns at once.
    if (m_queue.empty() && IsBound() && ms > 0) {
        m_pSocket->waitForReadyRead(ms);
        DataReceived();
    }
    return !m_queue.empty();
}

void QUdpBroadcast::StopBroardcast()
{
    if (m_pSocket) {
        m_pSocket->disconnect(this);
        m_pSocket->abort();
        delete m_pSocket;
        m_pSocket = nullptr;
    }
    // Queued datagrams go with the socket, so a later bind starts from an empty queue.
    m_queue.clear();
    m_nQueuedBytes = 0;
}
