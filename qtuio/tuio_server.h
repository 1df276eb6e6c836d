// TUIO 1.1 sender of the 2D cursor profile: OSC bundles over one connected
// UDP socket.
#pragma once

#include <list>
#include <memory>
#include <vector>

#include "qtuio/tuio_cursor.h"

class UdpTransmitSocket;
namespace osc {
class OutboundPacketStream;
}

namespace TUIO {

constexpr int TUIO_MIN_PACKET_SIZE = 576;
constexpr int TUIO_MAX_PACKET_SIZE = 65536;
// Room kept free in a bundle for one "set" message plus the closing "fseq".
constexpr int TUIO_CURSOR_MESSAGE_ROOM = 88;

class TuioServer {
public:
    // Announces an empty cursor set and an empty object set to host:port.
    TuioServer(const char *host, int port, int packetSize);
    // Announces the empty sets again.
    virtual ~TuioServer();

    TuioServer(const TuioServer &) = delete;
    TuioServer &operator=(const TuioServer &) = delete;

    void initFrame(const TuioTime &time);
    // The returned cursor stays owned by the server; it is valid until it is
    // removed.
    TuioCursor *addTuioCursor(float x, float y);
    void updateTuioCursor(TuioCursor *cursor, float x, float y);
    void removeTuioCursor(TuioCursor *cursor);
    void commitFrame();

    bool hasSocket() const { return m_socket != nullptr; }
    int frameNumber() const { return m_frameNumber; }
    const TuioTime &frameTime() const { return m_frameTime; }
    int cursorCount() const { return static_cast<int>(m_cursors.size()); }
    int freeCursorCount() const { return static_cast<int>(m_freeCursors.size()); }
    int maxCursorId() const { return m_maxCursorId; }

private:
    void sendEmptyBundles();
    void sendEmptyBundle(const char *profile);
    void startCursorBundle(osc::OutboundPacketStream &p);
    void closeAndSend(osc::OutboundPacketStream &p);
    void sendCursorFrame();
    void sendCursorAlive();
    void sendObjectAlive();
    void send(const char *data, std::size_t size);

    std::unique_ptr<UdpTransmitSocket> m_socket;
    std::vector<char> m_packet;

    TuioTime m_frameTime;
    int m_frameNumber = -1;
    int m_sessionCounter = -1;
    int m_maxCursorId = -1;
    std::list<std::unique_ptr<TuioCursor>> m_cursors;
    std::list<std::unique_ptr<TuioCursor>> m_freeCursors;
    bool m_cursorsUpdated = false;
    bool m_objectsUpdated = false; // the program has no objects; stays false
    long m_lastCursorAliveSecond = 0;
    long m_lastObjectAliveSecond = 0;
};

} // namespace TUIO
