/*
 * Sends TUIO 2D cursor frames as OSC bundles over UDP. A frame is initFrame, then addTuioCursor,
 * updateTuioCursor and removeTuioCursor for each change, then commitFrame. commitFrame sends the
 * full alive set with a set message for each cursor stamped in this frame, or, when nothing
 * changed, a bare alive bundle at most once per new second; the object profile only ever gets
 * empty alive bundles. Cursor ids are reused: removed cursors below the highest id wait in a free
 * list, and a new cursor takes the one nearest its position. All encoding goes through one
 * preallocated packet buffer, and a missing socket or failed send leaves the server silent.
 */
#include "qtuio/tuio_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <ip/IpEndpointName.h>
#include <ip/UdpSocket.h>
#include <osc/OscOutboundPacketStream.h>

#include "foundation/debug_log.h"

namespace TUIO {
namespace {

const char *const kCursorProfile = "/tuio/2Dcur";
const char *const kObjectProfile = "/tuio/2Dobj";

// Resolves a host name or dotted address to an IPv4 address in host order.
// A name that does not resolve is a failure rather than the "any" address
// the socket library would fall back to, which would quietly send to this
// machine.
bool ResolveIPv4(const char *host, unsigned long *address)
{
    if (host == nullptr || host[0] == '\0')
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    // Only the first resolved address is used.
    const auto *in = reinterpret_cast<const sockaddr_in *>(found->ai_addr);
    *address = ntohl(in->sin_addr.s_addr);
    freeaddrinfo(found);
    return true;
}

} // namespace

TuioServer::TuioServer(const char *host, int port, int packetSize)
{
    // Example: a request of 1500 bytes stays 1500, while 100 becomes 576.
    const int size = std::clamp(packetSize, TUIO_MIN_PACKET_SIZE, TUIO_MAX_PACKET_SIZE);
    m_packet.resize(static_cast<size_t>(size));

    unsigned long address = 0;
    // A bad port or unresolved host leaves m_socket null, and every later send does nothing.
    if (port > 0 && port <= 65535 && ResolveIPv4(host, &address)) {
        try {
            m_socket = std::make_unique<UdpTransmitSocket>(IpEndpointName(address, port));
        } catch (...) {
            m_socket.reset();
        }
    }
    if (!m_socket)
        fprintf(stderr, "could not create socket\n");

    m_frameTime = TuioTime::sessionTime();
    // Starting at the construction second means the first keep-alive goes out once the second
    // advances.
    m_lastCursorAliveSecond = m_frameTime.seconds();
    m_lastObjectAliveSecond = m_frameTime.seconds();

    sendEmptyBundles();
}

TuioServer::~TuioServer()
{
    sendEmptyBundles();
}

void TuioServer::initFrame(const TuioTime &time)
{
    m_frameTime = time;
    // Starts at -1, so the first frame is number 0.
    m_frameNumber++;
}

TuioCursor *TuioServer::addTuioCursor(float x, float y)
{
    // Each new cursor gets a new session id, even when it reuses a freed cursor id.
    m_sessionCounter++;
    const int count = static_cast<int>(m_cursors.size());
    int cursorId = count;
    // Example: ids 0, 1, 2 live, then 1 removed, leaves count 2, max id 2 and free {1}; the next
    // cursor takes id 1. With no free ids the new id is the live count.
    if (m_maxCursorId < count || m_freeCursors.empty()) {
        m_maxCursorId = cursorId;
    } else {
        auto closest = m_freeCursors.begin();
        // The nearest freed cursor by its last position is chosen.
        float best = (*closest)->getDistance(x, y);
        for (auto it = std::next(closest); it != m_freeCursors.end(); ++it) {
            const float d = (*it)->getDistance(x, y);
            if (d < best) {
                best = d;
                closest = it;
            }
        }
        cursorId = (*closest)->getCursorID();
        m_freeCursors.erase(closest);
    }

    m_cursors.push_back(std::make_unique<TuioCursor>(m_frameTime, m_sessionCounter, cursorId, x, y));
    m_cursorsUpdated = true;
    return m_cursors.back().get();
}

void TuioServer::updateTuioCursor(TuioCursor *cursor, float x, float y)
{
    // A cursor already stamped with the frame time, because it was added or updated in this frame,
    // is left as it is.
    if (cursor == nullptr || cursor->getTuioTime() == m_frameTime)
        return;
    cursor->update(m_frameTime, x, y);
    m_cursorsUpdated = true;
}

void TuioServer::removeTuioCursor(TuioCursor *cursor)
{
    if (cursor == nullptr)
        return;
    auto it = std::find_if(m_cursors.begin(), m_cursors.end(),
                           [cursor](const std::unique_ptr<TuioCursor> &c) { return c.get() == cursor; });
    if (it == m_cursors.end())
        return;
    // Ownership is taken before erasing, so the object outlives the list entry for remove() and a
    // possible move to the free list.
    std::unique_ptr<TuioCursor> removed = std::move(*it);
    m_cursors.erase(it);
    removed->remove(m_frameTime);
    m_cursorsUpdated = true;

    const int id = removed->getCursorID();
    // Example: ids 0 and 2 live with free {1}; removing 2 makes the max 0 and drops free entry 1,
    // so the next add takes id 1 from the count.
    if (id == m_maxCursorId) {
        removed.reset();
        m_maxCursorId = -1;
        if (!m_cursors.empty()) {
            for (const auto &c : m_cursors)
                m_maxCursorId = std::max(m_maxCursorId, c->getCursorID());
            m_freeCursors.remove_if(
                [this](const std::unique_ptr<TuioCursor> &c) { return c->getCursorID() > m_maxCursorId; });
        } else {
            m_freeCursors.clear();
        }
    } else if (id < m_maxCursorId) {
        // The freed cursor keeps its last position for nearest matching; otherwise it is destroyed
        // when removed goes out of scope.
        m_freeCursors.push_back(std::move(removed));
    }
}

void TuioServer::commitFrame()
{
    // The encoder throws when a message outgrows the packet (only possible
    // with far more cursors than a board reports); the frame is then lost,
    // never the program.
    try {
        if (m_cursorsUpdated) {
            sendCursorFrame();
        } else if (m_frameTime.seconds() > m_lastCursorAliveSecond) {
            m_lastCursorAliveSecond = m_frameTime.seconds();
            sendCursorAlive();
        }
        // m_objectsUpdated never becomes true, so this sends an empty object alive once per new
        // second.
        if (!m_objectsUpdated && m_frameTime.seconds() > m_lastObjectAliveSecond) {
            m_lastObjectAliveSecond = m_frameTime.seconds();
            sendObjectAlive();
        }
    } catch (...) {
        WriteDebugLog(LOG_PUB, "commitFrame", LOG_LEVEL_NOTICE, "frame %d does not fit a %d-byte packet", m_frameNumber,
                      static_cast<int>(m_packet.size()));
    }
    // Flags are cleared even when encoding failed, so a lost frame is not resent.
    m_cursorsUpdated = false;
    m_objectsUpdated = false;
}

void TuioServer::send(const char *data, std::size_t size)
{
    if (!m_socket)
        return;
    try {
        m_socket->Send(data, size);
    } catch (...) {
        // Sending errors are ignored: the next frame carries the full state.
    }
}

void TuioServer::sendEmptyBundle(const char *profile)
{
    osc::OutboundPacketStream p(m_packet.data(), m_packet.size());
    p << osc::BeginBundleImmediate;
    p << osc::BeginMessage(profile) << "alive" << osc::EndMessage;
    // Empty bundles carry frame sequence -1 instead of a frame number.
    p << osc::BeginMessage(profile) << "fseq" << -1 << osc::EndMessage;
    p << osc::EndBundle;
    send(p.Data(), p.Size());
}

void TuioServer::sendEmptyBundles()
{
    try {
        sendEmptyBundle(kCursorProfile);
        sendEmptyBundle(kObjectProfile);
    } catch (...) {
    }
}

void TuioServer::startCursorBundle(osc::OutboundPacketStream &p)
{
    // Clear rewinds the same buffer, so a bundle started after a full one reuses it.
    p.Clear();
    p << osc::BeginBundleImmediate;
    p << osc::BeginMessage(kCursorProfile) << "alive";
    for (const auto &c : m_cursors)
        p << c->getSessionID();
    p << osc::EndMessage;
}

void TuioServer::closeAndSend(osc::OutboundPacketStream &p)
{
    p << osc::BeginMessage(kCursorProfile) << "fseq" << m_frameNumber << osc::EndMessage;
    p << osc::EndBundle;
    send(p.Data(), p.Size());
}

void TuioServer::sendCursorFrame()
{
    osc::OutboundPacketStream p(m_packet.data(), m_packet.size());
    startCursorBundle(p);
    for (const auto &c : m_cursors) {
        // When less than one set message and the closing fseq still fit, the bundle is sent and a
        // new one starts, again with the whole alive list; an alive list too large for the packet
        // makes the encoder throw, which commitFrame catches.
        if (p.Capacity() - p.Size() < static_cast<std::size_t>(TUIO_CURSOR_MESSAGE_ROOM)) {
            closeAndSend(p);
            startCursorBundle(p);
        }
        // Cursors not stamped in this frame appear only in the alive list.
        if (c->getTuioTime() == m_frameTime) {
            p << osc::BeginMessage(kCursorProfile) << "set" << c->getSessionID() << c->getX() << c->getY()
              << c->getXSpeed() << c->getYSpeed() << c->getMotionAccel() << osc::EndMessage;
        }
    }
    closeAndSend(p);
}

void TuioServer::sendCursorAlive()
{
    osc::OutboundPacketStream p(m_packet.data(), m_packet.size());
    startCursorBundle(p);
    closeAndSend(p);
}

void TuioServer::sendObjectAlive()
{
    osc::OutboundPacketStream p(m_packet.data(), m_packet.size());
    p << osc::BeginBundleImmediate;
    p << osc::BeginMessage(kObjectProfile) << "alive" << osc::EndMessage;
    p << osc::BeginMessage(kObjectProfile) << "fseq" << m_frameNumber << osc::EndMessage;
    p << osc::EndBundle;
    send(p.Data(), p.Size());
}

} // namespace TUIO
