/*
 * Implements the time stamp, point and tracked-contact types behind a TUIO cursor. TuioTime holds
 * a monotonic tick split into seconds and microseconds. TuioContainer keeps the current position,
 * its motion and a bounded path of past positions; each update variant moves the position, sets
 * motion either as given or derived from the time since the previous stamp, and appends a path
 * point. TuioCursor only adds the cursor id the server hands out.
 */
#include "qtuio/tuio_cursor.h"

#include <cmath>

#include "foundation/ms_clock.h"

namespace TUIO {

TuioTime::TuioTime(long seconds, long microseconds) : m_seconds(seconds), m_micro(microseconds) {}

TuioTime TuioTime::fromMilliseconds(int64_t ms)
{
    // Splits milliseconds into whole seconds and the rest in microseconds: 2345 ms gives 2 s and
    // 345000 µs.
    return TuioTime(static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000));
}

TuioTime TuioTime::sessionTime()
{
    return fromMilliseconds(GetTickMs());
}

int64_t TuioTime::totalMilliseconds() const
{
    return static_cast<int64_t>(m_seconds) * 1000 + m_micro / 1000;
}

TuioPoint::TuioPoint(const TuioTime &time, float x, float y) : m_x(x), m_y(y), m_time(time) {}

float TuioPoint::getDistance(float x, float y) const
{
    const float dx = m_x - x;
    const float dy = m_y - y;
    return std::sqrt(dx * dx + dy * dy);
}

TuioContainer::TuioContainer(const TuioTime &time, int sessionId, float x, float y)
    : TuioPoint(time, x, y), m_sessionId(sessionId)
{
    m_path.emplace_back(time, x, y);
}

void TuioContainer::addPathPoint(const TuioTime &time, float x, float y)
{
    if (m_path.size() < TUIO_MAX_PATH_LENGTH) {
        m_path.emplace_back(time, x, y);
        return;
    }
    // A full path reuses its oldest node, so a held contact costs no
    // allocation per frame.
    m_path.splice(m_path.end(), m_path, m_path.begin());
    m_path.back() = TuioPoint(time, x, y);
}

void TuioContainer::setMotion(float xSpeed, float ySpeed, float motionAccel)
{
    m_xSpeed = xSpeed;
    m_ySpeed = ySpeed;
    m_motionSpeed = std::sqrt(xSpeed * xSpeed + ySpeed * ySpeed);
    m_motionAccel = motionAccel;
    if (motionAccel > 0)
        m_state = TUIO_ACCELERATING;
    else if (motionAccel < 0)
        m_state = TUIO_DECELERATING;
    else
        m_state = TUIO_STOPPED;
}

void TuioContainer::update(const TuioContainer &other)
{
    m_x = other.m_x;
    m_y = other.m_y;
    m_xSpeed = other.m_xSpeed;
    m_ySpeed = other.m_ySpeed;
    m_motionSpeed = other.m_motionSpeed;
    m_motionAccel = other.m_motionAccel;
    m_state = other.m_state;
    // Position and motion come from other, but the time stays this container's own, and the new
    // path point carries that time.
    addPathPoint(m_time, m_x, m_y);
}

void TuioContainer::update(float x, float y, float xSpeed, float ySpeed, float motionAccel)
{
    m_x = x;
    m_y = y;
    setMotion(xSpeed, ySpeed, motionAccel);
    addPathPoint(m_time, m_x, m_y);
}

void TuioContainer::update(const TuioTime &time, float x, float y, float xSpeed, float ySpeed, float motionAccel)
{
    m_time = time;
    update(x, y, xSpeed, ySpeed, motionAccel);
}

void TuioContainer::update(const TuioTime &time, float x, float y)
{
    // Example: stamps 1000 ms and 1020 ms with a move of 0.01 in x give dt 0.02 s and an x speed
    // of 0.5 per second; from a previous speed of 0.3 the acceleration is 10 per second squared.
    const int64_t elapsedMs = time.totalMilliseconds() - m_time.totalMilliseconds();
    const float dt = static_cast<float>(elapsedMs) / 1000.0f;
    const float dx = x - m_x;
    const float dy = y - m_y;
    m_time = time;
    m_x = x;
    m_y = y;
    addPathPoint(time, x, y);
    // Two updates within one millisecond carry no measurable motion; dividing
    // by zero would put infinities on the wire.
    if (dt <= 0.0f)
        return;

    const float lastMotionSpeed = m_motionSpeed;
    m_xSpeed = dx / dt;
    m_ySpeed = dy / dt;
    m_motionSpeed = std::sqrt(dx * dx + dy * dy) / dt;
    m_motionAccel = (m_motionSpeed - lastMotionSpeed) / dt;
    if (m_motionAccel > 0)
        m_state = TUIO_ACCELERATING;
    else if (m_motionAccel < 0)
        m_state = TUIO_DECELERATING;
    else
        m_state = TUIO_STOPPED;
}

void TuioContainer::stop(const TuioTime &time)
{
    // Re-stamps the same position, so speed falls to 0 and a contact that was moving turns
    // DECELERATING.
    update(time, m_x, m_y);
}

void TuioContainer::remove(const TuioTime &time)
{
    // Only time and state change; position and path are kept.
    m_time = time;
    m_state = TUIO_REMOVED;
}

TuioCursor::TuioCursor(const TuioTime &time, int sessionId, int cursorId, float x, float y)
    : TuioContainer(time, sessionId, x, y), m_cursorId(cursorId)
{
}

} // namespace TUIO
