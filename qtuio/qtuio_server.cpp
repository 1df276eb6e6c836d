#include "qtuio/qtuio_server.h"

#include <algorithm>

#include "foundation/debug_log.h"

QTuioServer g_cTuioServer;

QTuioServer::QTuioServer(const char *baseHost, int basePort)
    : TUIO::TuioServer(baseHost, basePort, TUIO::TUIO_MAX_PACKET_SIZE)
{
}

QTuioServer::~QTuioServer()
{
    // The global object goes at process exit, possibly after the log's own
    // statics: end the sender without logging.
    std::lock_guard<std::mutex> guard(m_lock);
    forgetTouches();
    m_pSender.reset();
    m_bStarted = false;
}

bool QTuioServer::isStarted() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bStarted;
}

void QTuioServer::start(const char *host, int port)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_bStarted)
        return;
    m_pSender = std::make_unique<TUIO::TuioServer>(host, port, TUIO_SENDER_PACKET_SIZE);
    m_bStarted = true;
    if (m_pSender->hasSocket())
        WriteDebugLog(LOG_PUB, "start", LOG_LEVEL_DETAIL, "TUIO to %s:%d", host ? host : "", port);
    else
        WriteDebugLog(LOG_PUB, "start", LOG_LEVEL_NOTICE, "could not create socket (%s:%d)", host ? host : "", port);
}

void QTuioServer::stop()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_bStarted)
        return;
    // The cursors die with their sender; a touch remembered past this point
    // would be updated through a freed cursor after the next start.
    forgetTouches();
    m_pSender.reset();
    m_bStarted = false;
    WriteDebugLog(LOG_PUB, "stop", LOG_LEVEL_DETAIL, "TUIO stopped");
}

void QTuioServer::forgetTouches()
{
    m_touchCount = 0;
}

int QTuioServer::findTouch(int id, int count) const
{
    for (int k = 0; k < count; k++)
        if (m_touches[k].id == id)
            return k;
    return -1;
}

void QTuioServer::updateTouchPoints(const TUIOTOUCHPOINT *points, int count)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_bStarted || !m_pSender)
        return;
    if (points == nullptr || count < 0)
        count = 0;
    if (count > TUIO_MAX_TOUCH_POINTS) {
        WriteDebugLog(LOG_PUB, "updateTouchPoints", LOG_LEVEL_NOTICE, "%d touches, only %d read", count,
                      TUIO_MAX_TOUCH_POINTS);
        count = TUIO_MAX_TOUCH_POINTS;
    }

    m_pSender->initFrame(TUIO::TuioTime::sessionTime());

    // This frame's touches in report order; kept[k] marks the last frame's
    // touches that go on.
    Touch next[TUIO_MAX_TOUCH_POINTS];
    int nextCount = 0;
    bool kept[TUIO_MAX_TOUCH_POINTS] = {};
    for (int i = 0; i < count; i++) {
        const int t = points[i].nTouchId;
        const float x = points[i].fX;
        const float y = points[i].fY;
        // A second entry with the same id would make a second cursor whose
        // owner is overwritten at once, and that cursor would never be
        // removed: the first entry of an id is the contact.
        bool repeated = false;
        for (int k = 0; k < nextCount && !repeated; k++)
            repeated = next[k].id == t;
        if (repeated)
            continue;

        const int found = findTouch(t, m_touchCount);
        if (found < 0) {
            next[nextCount++] = Touch{t, m_pSender->addTuioCursor(x, y), x, y};
            continue;
        }
        kept[found] = true;
        Touch touch = m_touches[found];
        const float dx = x - touch.lastX;
        const float dy = y - touch.lastY;
        if (dx * dx + dy * dy > TUIO_MOVE_THRESHOLD_SQ) {
            touch.lastX = x;
            touch.lastY = y;
            m_pSender->updateTuioCursor(touch.cursor, x, y);
        }
        next[nextCount++] = touch;
    }

    for (int k = 0; k < m_touchCount; k++)
        if (!kept[k])
            m_pSender->removeTuioCursor(m_touches[k].cursor);

    std::copy(next, next + nextCount, m_touches);
    m_touchCount = nextCount;
    m_pSender->commitFrame();
}
