/*
 * Draws the line test's touch reports as coloured strokes on a desktop-sized image. Reports come
 * in on the line-test thread through TakeLineReport and wait in an inbox. DeliverLineReports
 * passes them on the user-interface thread to the window's DataGeted, which parses them and
 * batches the points until TakeWaitingPoints hands them to reportIdPoints. There the points are
 * scaled to the window and merged into the open strokes by touch id, and only the new marks are
 * drawn onto m_imgCanvas, which paintEvent copies out region by region. A five-second timer clears
 * the picture when no report arrived since its last tick.
 */
#include "tools/cal_result_win.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "boardcomm/irmult_frame_test.h"
#include "foundation/debug_log.h"
#include "foundation/misc_helpers.h"
#include "platform/display.h"

namespace {

const QColor kIdColors[32] = {
    QColor(255, 0, 0),   QColor(0, 0, 255),   QColor(255, 0, 255), QColor(0, 255, 0),     QColor(255, 255, 0),
    QColor(0, 128, 0),   QColor(0, 0, 128),   QColor(0, 255, 255), QColor(0, 128, 128),   QColor(255, 0, 255),
    QColor(128, 0, 128), QColor(255, 255, 0), QColor(128, 128, 0), QColor(160, 160, 164), QColor(128, 128, 128),
    QColor(255, 0, 0),   QColor(0, 0, 128),   QColor(0, 255, 255), QColor(0, 128, 128),   QColor(255, 0, 255),
    QColor(255, 255, 0), QColor(255, 0, 0),   QColor(128, 0, 0),   QColor(0, 255, 0),     QColor(0, 128, 0),
    QColor(0, 0, 255),   QColor(0, 0, 128),   QColor(0, 255, 255), QColor(0, 128, 128),   QColor(255, 0, 255),
    QColor(255, 255, 0), QColor(255, 0, 0),
};

const QColor kCanvasGrey(128, 128, 128);

// Reads a little-endian signed 16-bit value from at and at + 1, low byte first: bytes 0xFF, 0x7F
// give 32767 and bytes 0x00, 0x80 give -32768. The caller keeps at + 1 inside the array.
int Int16(const QByteArray &b, int at)
{
    return static_cast<qint16>(static_cast<quint16>(static_cast<quint8>(b[at]) | static_cast<quint8>(b[at + 1]) << 8));
}

// A guarded pointer, so it reads null once the window is destroyed, and ShowDrawLineWindow then
// makes a new one.
QPointer<CalResultWin> &TheWindow()
{
    static QPointer<CalResultWin> window;
    return window;
}

// Reports of the line-test thread on their way to the user-interface
// thread. Eight fingers at 200 reports a second outrun a busy user-interface
// thread, so the reports wait here together and one queued call at a time
// takes them all: the event queue stays short and no report is lost.
struct LineReportInbox {
    std::mutex lock;
    QVector<QByteArray> reports;
    bool deliveryQueued = false;
};

LineReportInbox &Inbox()
{
    static LineReportInbox *inbox = new LineReportInbox; // outlives the line-test thread
    return *inbox;
}

// On the user-interface thread: the window of this moment takes them.
void DeliverLineReports()
{
    // Swapping under the lock takes every waiting report at once and resets deliveryQueued in the
    // same step, so a report appended after this point queues a new delivery instead of waiting
    // with nobody to take it.
    QVector<QByteArray> reports;
    {
        std::lock_guard<std::mutex> g(Inbox().lock);
        reports.swap(Inbox().reports);
        Inbox().deliveryQueued = false;
    }
    // Reports that arrive when no window exists are dropped.
    CalResultWin *w = DrawLineWindow();
    if (!w)
        return;
    for (const QByteArray &r : qAsConst(reports))
        w->DataGeted(r);
}

// On the line-test thread.
void TakeLineReport(const unsigned char *report, int len)
{
    // Without an application object there is no event loop to queue onto, so the report is
    // dropped.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // The bytes are copied into a QByteArray before the lock, so the inbox holds its own copy
    // after this call returns.
    const QByteArray bytes(reinterpret_cast<const char *>(report), len);
    bool queue = false;
    {
        std::lock_guard<std::mutex> g(Inbox().lock);
        Inbox().reports.append(bytes);
        // Only the report that finds no delivery queued posts one; later reports are taken by that
        // same delivery.
        queue = !Inbox().deliveryQueued;
        Inbox().deliveryQueued = true;
    }
    if (queue)
        QMetaObject::invokeMethod(
            app, [] { DeliverLineReports(); }, Qt::QueuedConnection);
}

// The part of the window a mark paints: its box, grown by the pen's square
// caps and the circle's size.
QRect MarkArea(const LineMark &m)
{
    // A segment from (10,20) to (4,8) normalises to the box (4,8)-(10,20). The margins of 3 on the
    // top and left and 4 on the bottom and right cover the 4x4 circle drawn around a first point
    // and the pen's caps.
    const QRectF box = QRectF(m.from, m.to).normalized();
    return box.toAlignedRect().adjusted(-3, -3, 4, 4);
}

} // namespace

bool ParseLineReport(const QByteArray &report, QList<ResultPoint> *points)
{
    // Bytes 2 and 3 mark the report type, and byte 4 is the record count, read signed. Eight
    // records of 7 bytes from byte 5 end at byte 60, so the 62-byte minimum keeps every read
    // inside the report. With points null the report is only checked.
    if (report.size() < LINE_REPORT_MIN_LEN || report[2] != 0 || report[3] != 1)
        return false;
    const int count = static_cast<qint8>(report[4]);
    if (count > 8)
        return false;
    if (points) {
        points->clear();
        for (int k = 0; k < count; ++k) {
            const int at = 5 + 7 * k;
            ResultPoint p;
            p.id = static_cast<qint8>(report[at]);
            p.flag = static_cast<quint8>(report[at + 1]);
            p.state = static_cast<quint8>(report[at + 2]);
            p.x = Int16(report, at + 3);
            p.y = Int16(report, at + 5);
            points->append(p);
        }
    }
    return true;
}

void ScaleLinePoints(QList<ResultPoint> *points, int width, int height)
{
    for (ResultPoint &p : *points) {
        // Integer division truncates: raw x 16384 on a 1920-wide window gives 16384 * 1920 / 32767
        // = 960.
        p.x = static_cast<double>(static_cast<int>(p.x) * width / 32767);
        p.y = static_cast<double>(static_cast<int>(p.y) * height / 32767);
    }
}

void MergeLinePoints(const QList<ResultPoint> &points, LineStrokes *strokes, QVector<LineMark> *marks)
{
    for (const ResultPoint &p : points) {
        const int id = p.id;
        const auto open = strokes->open.find(id);
        // A down point whose id has no open stroke, or an empty one, starts a stroke and marks a
        // dot. Otherwise it marks a segment from the stroke's last point.
        if (p.state == LINE_STATE_DOWN) {
            const QPointF at(p.x, p.y);
            if (open == strokes->open.end() || open.value().isEmpty()) {
                if (marks)
                    marks->append({id, at, at, true});
                strokes->open[id].append(at);
            } else {
                if (marks)
                    marks->append({id, open.value().constLast(), at, false});
                open.value().append(at);
            }
        } else if (p.state == LINE_STATE_UP && open != strokes->open.end()) {
            strokes->open.erase(open);
        }
    }
}

QColor LineIdColor(int id)
{
    // The double modulo keeps negative ids in range: id -1 gives ((-1 % 32) + 32) % 32 = 31.
    return kIdColors[((id % 32) + 32) % 32];
}

CalResultWin::CalResultWin(QWidget *parent) : QWidget(parent)
{
    // Registered so the point types can travel through queued signal connections.
    qRegisterMetaType<ResultPoint>("ResultPoint");
    qRegisterMetaType<QList<ResultPoint>>("QList<ResultPoint>");
    const tavimo::platform::ScreenRect d = tavimo::platform::VirtualDesktop(tavimo::platform::display());
    // The canvas spans the whole virtual desktop, at least 1x1, so points scaled to a window that
    // ShowDrawLineWindow placed over the desktop land inside it.
    m_imgCanvas = QImage(std::max(d.width, 1), std::max(d.height, 1), QImage::Format_RGB32);
    m_imgCanvas.fill(kCanvasGrey);
    setCursor(QCursor(Qt::BlankCursor));
    m_pCheckTimer = new QTimer(this);
    connect(m_pCheckTimer, &QTimer::timeout, this, &CalResultWin::checkDataRecvCount);
    m_pCheckTimer->start(5000);
}

CalResultWin::~CalResultWin() = default;

void CalResultWin::DataGeted(const QByteArray &report)
{
    const char *fn = "CalResultWin::DataGeted";
    // The hex dump is built only when trace logging is on, which keeps its cost off the report
    // path otherwise.
    if (DebugLogWanted(LOG_GUI, LOG_LEVEL_TRACE)) {
        QString hex;
        BytesToHexText(report, &hex);
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_TRACE, "  szData size == %d", hex.size());
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_TRACE, "  szData == %s", hex.toLocal8Bit().constData());
    }
    QList<ResultPoint> points;
    if (!ParseLineReport(report, &points))
        return;
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_TRACE, "  DataGeted valid data!!");
    // Counted before the window takes the points, so checkDataRecvCount also sees reports that
    // arrive while the window is stopped.
    m_nDataRecvCount.fetch_add(1);
    bool queue = false;
    {
        std::lock_guard<std::mutex> g(m_waitingLock);
        m_waitingPoints.append(points);
        // As with the inbox, one queued TakeWaitingPoints serves every batch appended before it
        // runs.
        queue = !m_bTakeQueued;
        m_bTakeQueued = true;
    }
    if (queue)
        QMetaObject::invokeMethod(
            this, [this] { TakeWaitingPoints(); }, Qt::QueuedConnection);
}

void CalResultWin::TakeWaitingPoints()
{
    QList<ResultPoint> points;
    {
        std::lock_guard<std::mutex> g(m_waitingLock);
        points.swap(m_waitingPoints);
        // Resetting the flag inside the same lock as the swap lets the next DataGeted queue a
        // fresh call.
        m_bTakeQueued = false;
    }
    if (!points.isEmpty())
        reportIdPoints(points);
}

void CalResultWin::startPlay()
{
    m_bStopped = false;
    {
        // Points of the run before belong to the picture cleared here.
        std::lock_guard<std::mutex> g(m_waitingLock);
        m_waitingPoints.clear();
    }
    // The picture and the open strokes are reset before showing, so each run starts on grey.
    clearScreen();
    show();
}

void CalResultWin::stopPlay()
{
    m_bStopped = true;
    // Open strokes are dropped so the next run's first point starts a new stroke instead of
    // joining one from this run. The canvas is kept until startPlay clears it.
    m_strokes.open.clear();
    hide();
}

void CalResultWin::reportIdPoints(QList<ResultPoint> curpoints)
{
    // Points taken after stopPlay or a close are discarded, though DataGeted still counted them.
    if (m_bStopped)
        return;
    // Scaled to the window's current size, while the canvas keeps the desktop's size.
    ScaleLinePoints(&curpoints, width(), height());
    // Only what the report adds is drawn, onto the picture kept from before,
    // and only that area repainted: the cost stays that of the report however
    // much the picture holds.
    QVector<LineMark> marks;
    MergeLinePoints(curpoints, &m_strokes, &marks);
    const QRegion changed = DrawMarks(marks);
    if (!changed.isEmpty())
        update(changed);
}

void CalResultWin::reportModelNetLine(QList<QLineF> &backlines)
{
    m_listBackLines = backlines;
}

void CalResultWin::checkDataRecvCount()
{
    const int count = m_nDataRecvCount.load();
    // The same nonzero count on two ticks five seconds apart means no report arrived in between,
    // so the picture is cleared, and it is cleared again at each later quiet tick. A count of 0
    // never clears it.
    if (count == m_nLastRecvCount && count != 0) {
        WriteDebugLog(LOG_GUI, "CalResultWin::checkDataRecvCount", LOG_LEVEL_TRACE, " clearScreen()  free memory!!");
        clearScreen();
    } else if (count != m_nLastRecvCount) {
        m_nLastRecvCount = count;
    }
}

void CalResultWin::clearScreen()
{
    // Dropping the open strokes too makes the next down point draw a dot rather than a segment
    // from a point that is no longer on the canvas.
    m_strokes = LineStrokes();
    m_imgCanvas.fill(kCanvasGrey);
    update();
}

QRegion CalResultWin::DrawMarks(const QVector<LineMark> &marks)
{
    if (marks.isEmpty())
        return QRegion();
    QPainter p(&m_imgCanvas);
    p.setBrush(Qt::NoBrush);
    // One box per touch id: a batch of reports repaints a few strips of the
    // window, not the box around all fingers.
    QMap<int, QRect> areas;
    for (const LineMark &m : marks) {
        p.setPen(QPen(LineIdColor(m.id), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        if (m.first)
            p.drawEllipse(QRectF(m.to.x() - 2, m.to.y() - 2, 4, 4));
        else
            p.drawLine(m.from, m.to);
        // areas[m.id] starts as a null QRect, and uniting a null rect with another gives the
        // other, so the first mark of an id sets its box.
        QRect &area = areas[m.id];
        area = area.united(MarkArea(m));
    }
    QRegion changed;
    for (const QRect &r : qAsConst(areas))
        changed += r;
    return changed;
}

void CalResultWin::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    // Only the damaged region is copied from the canvas, rectangle by rectangle, at the same
    // coordinates: the window's origin is the canvas origin.
    for (const QRect &r : event->region())
        p.drawImage(r, m_imgCanvas, r);
}

void CalResultWin::mouseDoubleClickEvent(QMouseEvent *)
{
    close();
}

void CalResultWin::keyReleaseEvent(QKeyEvent *event)
{
    switch (event->key()) {
    // Escape closes the window, which also stops the line test. C or Delete clears the picture, F
    // goes full screen, and R is consumed with no action. Other keys go to QWidget.
    case Qt::Key_Escape: close(); return;
    case Qt::Key_C:
    case Qt::Key_Delete: clearScreen(); return;
    case Qt::Key_F: showFullScreen(); return;
    case Qt::Key_R: return;
    default: QWidget::keyReleaseEvent(event);
    }
}

void CalResultWin::closeEvent(QCloseEvent *event)
{
    // Stops taking points as stopPlay does, then also stops the line test on the device and gives
    // back the arrow cursor.
    m_bStopped = true;
    m_strokes.open.clear();
    hide();
    WriteDebugLog(LOG_GUI, "CalResultWin::closeEvent", LOG_LEVEL_DETAIL,
                  "  closeEvent to call Com interface IRMULTDevLineTest_Stop");
    IRMULTDevLineTest_Stop();
    setCursor(QCursor(Qt::ArrowCursor));
    QWidget::closeEvent(event);
}

CalResultWin *ShowDrawLineWindow()
{
    QPointer<CalResultWin> &w = TheWindow();
    // Made once, as a frameless popup over the virtual desktop's rectangle. The report hook is
    // installed only here, so later calls reuse both the window and the hook.
    if (!w) {
        w = new CalResultWin(nullptr);
        w->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
        const tavimo::platform::ScreenRect d = tavimo::platform::VirtualDesktop(tavimo::platform::display());
        w->setGeometry(d.x, d.y, d.width, d.height);
        IRMULT_SetLineReportHook(&TakeLineReport);
    }
    // Set again on every show because closeEvent gives back the arrow cursor.
    w->setCursor(QCursor(Qt::BlankCursor));
    w->startPlay();
    return w.data();
}

CalResultWin *DrawLineWindow()
{
    return TheWindow().data();
}
