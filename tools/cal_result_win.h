// The draw-line result window of the multi-point IR frame test: the frame
// reports its touch points as line-test reports and the window draws the
// strokes, one colour per touch id, over the whole desktop.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QPointF>
#include <QRegion>
#include <QVector>
#include <QWidget>
#include <atomic>
#include <mutex>

class QTimer;

struct ResultPoint {
    double x = 0; // raw 0..32767, then pixels
    double y = 0;
    qint8 id = 0;
    quint8 flag = 0;
    quint8 state = 0; // 7 down or moving, 4 released
};
Q_DECLARE_METATYPE(ResultPoint)
Q_DECLARE_METATYPE(QList<ResultPoint>)

constexpr int LINE_REPORT_MIN_LEN = 62;
constexpr quint8 LINE_STATE_DOWN = 7;
constexpr quint8 LINE_STATE_UP = 4;

// The points of a line-test report; false for an invalid report (shorter
// than 62 bytes, byte 2 not 0, byte 3 not 1, more than 8 records).
bool ParseLineReport(const QByteArray &report, QList<ResultPoint> *points);
// Raw 0..32767 onto a width x height window, truncated toward zero.
void ScaleLinePoints(QList<ResultPoint> *points, int width, int height);
// Open strokes by touch id; a release ends its stroke (what it drew stays on
// the canvas).
struct LineStrokes {
    QMap<int, QVector<QPointF>> open;
};
// What one merged point adds to the picture: the segment from its stroke's
// last point, or, for the first point of a stroke, the point alone.
struct LineMark {
    int id = 0;
    QPointF from;
    QPointF to;
    bool first = false;
};
// Merges the points into the strokes; with marks, also notes what each
// point adds to the picture, in report order.
void MergeLinePoints(const QList<ResultPoint> &points, LineStrokes *strokes, QVector<LineMark> *marks = nullptr);
// The colour of a touch id (32 colours, repeated for other ids).
QColor LineIdColor(int id);

class CalResultWin : public QWidget {
    Q_OBJECT
public:
    explicit CalResultWin(QWidget *parent = nullptr);
    ~CalResultWin() override;

    // Any thread: parses the report and hands its points to the window. The
    // points of reports that arrive before the window takes them wait
    // together; one queued call takes them all.
    void DataGeted(const QByteArray &report);

    bool Stopped() const { return m_bStopped; }
    int DataRecvCount() const { return m_nDataRecvCount.load(); }
    const QImage &Canvas() const { return m_imgCanvas; }
    const LineStrokes &Strokes() const { return m_strokes; }

public slots:
    void startPlay();
    void stopPlay();
    void reportIdPoints(QList<ResultPoint> curpoints);
    void reportModelNetLine(QList<QLineF> &backlines);
    void checkDataRecvCount();
    void clearScreen();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void TakeWaitingPoints();
    // Draws what the marks add onto the kept picture; returns the area changed.
    QRegion DrawMarks(const QVector<LineMark> &marks);

    bool m_bStopped = true;
    std::atomic<int> m_nDataRecvCount{0};
    int m_nLastRecvCount = 0;
    LineStrokes m_strokes;
    QImage m_imgCanvas;
    QList<QLineF> m_listBackLines;
    QTimer *m_pCheckTimer = nullptr;
    // Points handed over by DataGeted and not yet taken, and whether a call
    // to take them is queued; shared with the reporting thread.
    std::mutex m_waitingLock;
    QList<ResultPoint> m_waitingPoints;
    bool m_bTakeQueued = false;
};

// The one draw-line window: made on first use over the whole desktop, then
// reused; started and shown. The line test's reports reach it from then on.
CalResultWin *ShowDrawLineWindow();
// The window if it was made, else nullptr.
CalResultWin *DrawLineWindow();
