// The program's TUIO server: turns the contacts of each HID touch report into
// one TUIO frame.
#pragma once

#include <memory>
#include <mutex>

#include "qtuio/tuio_server.h"
#include "qtuio/tuio_touch.h"

constexpr int TUIO_SENDER_PACKET_SIZE = 1500;
// A contact must move further than this (squared, normalised units) before
// its cursor is updated.
constexpr float TUIO_MOVE_THRESHOLD_SQ = 0.00001f;

// The base sender announces an empty set to baseHost:basePort when the object
// is built and again when it goes; the frames go through a separate sender
// that start() creates.
class QTuioServer : public TUIO::TuioServer {
public:
    explicit QTuioServer(const char *baseHost = "127.0.0.1", int basePort = 3333);
    ~QTuioServer() override;

    // Creates the sender towards host:port unless one is running already.
    void start(const char *host, int port);
    // Ends the sender, which announces an empty set.
    void stop();
    // One frame from the first count entries; nothing while stopped. Runs on
    // the caller's (reader) thread.
    void updateTouchPoints(const TUIOTOUCHPOINT *points, int count);

    bool isStarted() const;

private:
    struct Touch {
        int id;
        TUIO::TuioCursor *cursor;
        float lastX;
        float lastY;
    };

    void forgetTouches();
    int findTouch(int id, int count) const;

    // start and stop come from the user-interface thread, frames from reader
    // threads: one lock keeps them from overlapping.
    mutable std::mutex m_lock;
    bool m_bStarted = false;
    std::unique_ptr<TUIO::TuioServer> m_pSender;
    // The cursors of the last frame, one per contact id. A report holds at
    // most TUIO_MAX_TOUCH_POINTS contacts, so a fixed table is enough and a
    // frame allocates nothing.
    Touch m_touches[TUIO_MAX_TOUCH_POINTS] = {};
    int m_touchCount = 0;
};

extern QTuioServer g_cTuioServer;
