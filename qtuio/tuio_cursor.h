// One TUIO 2D cursor and the time base it is stamped with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>

namespace TUIO {

// Session time: seconds and microseconds of the monotonic tick count.
class TuioTime {
public:
    TuioTime() = default;
    TuioTime(long seconds, long microseconds);

    static TuioTime fromMilliseconds(int64_t ms);
    static TuioTime sessionTime(); // now, from the program's monotonic clock

    long seconds() const { return m_seconds; }
    long microseconds() const { return m_micro; }
    // Milliseconds since the tick origin (microseconds cut to whole ms).
    int64_t totalMilliseconds() const;

    bool operator==(const TuioTime &o) const { return m_seconds == o.m_seconds && m_micro == o.m_micro; }
    bool operator!=(const TuioTime &o) const { return !(*this == o); }

private:
    long m_seconds = 0;
    long m_micro = 0;
};

class TuioPoint {
public:
    TuioPoint(const TuioTime &time, float x, float y);
    virtual ~TuioPoint() = default;

    float getX() const { return m_x; }
    float getY() const { return m_y; }
    const TuioTime &getTuioTime() const { return m_time; }
    float getDistance(float x, float y) const;

protected:
    float m_x;
    float m_y;
    TuioTime m_time;
};

enum TuioState {
    TUIO_ADDED = 0,
    TUIO_ACCELERATING = 1,
    TUIO_DECELERATING = 2,
    TUIO_STOPPED = 3,
    TUIO_REMOVED = 4,
};

// Points a contact's path keeps: the newest ones. A contact held for hours
// would otherwise grow its path with every update.
constexpr std::size_t TUIO_MAX_PATH_LENGTH = 128;

// A tracked contact with its motion: speeds and acceleration per second.
class TuioContainer : public TuioPoint {
public:
    TuioContainer(const TuioTime &time, int sessionId, float x, float y);
    ~TuioContainer() override = default;

    virtual void update(const TuioContainer &other);
    virtual void update(float x, float y, float xSpeed, float ySpeed, float motionAccel);
    virtual void update(const TuioTime &time, float x, float y, float xSpeed, float ySpeed, float motionAccel);
    // Speeds and acceleration follow from the move since the last update.
    virtual void update(const TuioTime &time, float x, float y);
    virtual void stop(const TuioTime &time);
    virtual void remove(const TuioTime &time);
    virtual int getSessionID() const { return m_sessionId; }
    virtual float getXSpeed() const { return m_xSpeed; }
    virtual float getYSpeed() const { return m_ySpeed; }
    virtual TuioPoint getPosition() const { return TuioPoint(m_time, m_x, m_y); }
    // The last TUIO_MAX_PATH_LENGTH positions, oldest first.
    virtual const std::list<TuioPoint> &getPath() const { return m_path; }
    virtual float getMotionSpeed() const { return m_motionSpeed; }
    virtual float getMotionAccel() const { return m_motionAccel; }
    virtual int getTuioState() const { return m_state; }
    virtual bool isMoving() const { return m_state == TUIO_ACCELERATING || m_state == TUIO_DECELERATING; }

protected:
    void setMotion(float xSpeed, float ySpeed, float motionAccel);
    void addPathPoint(const TuioTime &time, float x, float y);

    int m_sessionId;
    float m_xSpeed = 0.0f;
    float m_ySpeed = 0.0f;
    float m_motionSpeed = 0.0f;
    float m_motionAccel = 0.0f;
    int m_state = TUIO_ADDED;
    std::list<TuioPoint> m_path;
};

class TuioCursor : public TuioContainer {
public:
    TuioCursor(const TuioTime &time, int sessionId, int cursorId, float x, float y);

    int getCursorID() const { return m_cursorId; }

private:
    int m_cursorId;
};

} // namespace TUIO
