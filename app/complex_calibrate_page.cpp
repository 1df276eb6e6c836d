/*
 * Runs the four-target composite calibration page. OnInitDialog places targets near the screen
 * corners and resets all state. StartFlashTimer's 50 ms tick blinks the current cross and, through
 * Frame, closes the page a few ticks after a quit, a lost board or the end. Each EM or IR reading
 * passes through OnWBClicked into the CompositeSampler, and a completed pair sends GotoNextPoint
 * to the next target. After the fourth it ends the board's calibration, saves the pairs and
 * computes the EM-to-IR map, while m_bEnded keeps Pub_EndCalibrate from running twice.
 */
#include "app/complex_calibrate_page.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

#include "app/gui_globals.h"
#include "boardcomm/device_requests.h"
#include "foundation/debug_log.h"
#include "foundation/lang_text.h"
#include "touch/connect_pool.h"
#include "touch/screen_geometry.h"
#include "touch/service_modes.h"

namespace {

// The board this page calibrates is the one its opener put into
// calibration: the first pool slot.
constexpr int kSlot = 0;

// A slot that is not in use yields port 0.
int SlotComNo()
{
    return g_cPool.IsUsed(kSlot) ? g_cPool.ConInfo[kSlot].comNo : 0;
}

// The cross is centred a/2 in from the rectangle's top-left corner, and each line reaches a pixels
// beyond the rectangle on both sides.
void Cross(QPainter &p, const QRect &r, int a)
{
    p.drawLine(r.left() - a, r.top() + a / 2, r.right() + a, r.top() + a / 2);
    p.drawLine(r.left() + a / 2, r.top() - a, r.left() + a / 2, r.bottom() + a);
}

} // namespace

ComplexBrdCalibrate::ComplexBrdCalibrate(QWidget *parent) : QDialog(parent)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    setCursor(Qt::BlankCursor);
}

void ComplexBrdCalibrate::OnInitDialog()
{
    gui_WidgetType = WIDGET_COMPLEX_CALIBRATE;
    WriteDebugLog(LOG_GUI, "ComplexBrdCalibrate::OnInitDialog", LOG_LEVEL_DETAIL, "ComplexBrdCalibrate::OnInitDialog");
    m_nScreenW = g_nMainScreenX;
    m_nScreenH = g_nMainScreenY;
    const int W = m_nScreenW, H = m_nScreenH;
    // Targets run clockwise from the top-left, 1/32 of the screen in from each edge. On 1920x1080
    // their centres are (60,33), (1860,33), (1860,1046) and (60,1046).
    m_target[0] = CalTargetRectAt(W / 32, H / 32);
    m_target[1] = CalTargetRectAt(W * 31 / 32, H / 32);
    m_target[2] = CalTargetRectAt(W * 31 / 32, H * 31 / 32);
    m_target[3] = CalTargetRectAt(W / 32, H * 31 / 32);
    // This 20x20 box, centred on the screen, anchors the messages; 1920x1080 puts its corner at
    // (950,530).
    m_centre = QRect(static_cast<int>((W - 20) * 0.5), static_cast<int>((H - 20) * 0.5), 20, 20);
    // Every flag and counter is reset, so the same page object can be initialised again for a new
    // run.
    m_bBoardConnected = 1;
    m_nAdjustCount = m_nPaintCount = 0;
    m_sampler.restart();
    m_bSampling = false;
    m_bQuit = m_bCalibrateOk = 0;
    m_nQuitFrames = m_nLostFrames = m_nOkFrames = 0;
    m_nBlinkCount = 0;
}

void ComplexBrdCalibrate::StartFlashTimer()
{
    if (!m_pFlashTimer) {
        m_pFlashTimer = new QTimer(this);
        connect(m_pFlashTimer, &QTimer::timeout, this, &ComplexBrdCalibrate::FlashCalibrate);
    }
    // At 50 ms per tick, the quit and lost-board waits of 21 ticks last about a second, and the
    // end wait of 11 ticks about half a second.
    m_pFlashTimer->start(50);
}

void ComplexBrdCalibrate::FlashCalibrate()
{
    // The counter runs from 0 to 20, so the cross is green for 10 of every 21 ticks and black for
    // the rest.
    if (++m_nBlinkCount > 20)
        m_nBlinkCount = 0;
    Frame();
    update();
}

void ComplexBrdCalibrate::OnWBClicked(int kind, int x, int y)
{
    // Readings are ignored once the page is ending, or when the first slot holds no board.
    if (m_bCalibrateOk || m_bQuit || !g_cPool.IsUsed(kSlot))
        return;
    m_bSampling = true;
    const CONNECTINFO &ci = g_cPool.ConInfo[kSlot];
    const CalLimits lim{ci.CalibratePoints, ci.CalibrateOffset, ci.CalibrateJump};
    CALPOINT em{}, ir{};
    // sample returns true only when both sensors have a mean for this target, and em and ir then
    // hold those means.
    if (m_sampler.sample(kind, x, y, lim, &em, &ir))
        GotoNextPoint(em.x, em.y, ir.x, ir.y);
}

void ComplexBrdCalibrate::GotoNextPoint(int emX, int emY, int irX, int irY)
{
    const char *fn = "ComplexBrdCalibrate::GotoNextPoint";
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "ComplexBrdCalibrate::GotoNextPoint");
    // Guards against a call after the fourth target.
    if (m_bCalibrateOk || m_nAdjustCount < 0 || m_nAdjustCount >= COMPOSITE_TARGETS)
        return;
    // The accepted pair becomes each sensor's jump reference, so readings still near this target
    // are not counted for the next one.
    m_sampler.setReferences({emX, emY}, {irX, irY});
    m_em[m_nAdjustCount] = {emX, emY};
    m_ir[m_nAdjustCount] = {irX, irY};
    ++m_nAdjustCount;
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "ComplexBrdCalibrate::m_nAdjustCount == %d", m_nAdjustCount);
    if (m_nAdjustCount < COMPOSITE_TARGETS) {
        m_nPaintCount = m_nAdjustCount;
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "ComplexBrdCalibrate::m_nPaintCount == %d", m_nPaintCount);
        return;
    }
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "GtoNextPoint:: m_nAdjustCount >=4");
    m_bSampling = false;
    // 5 lies outside 0..3, so paintEvent draws no cross from here on.
    m_nPaintCount = 5;
    m_bCalibrateOk = 1;
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "ComplexBrd Calibrate Ok,exit");
    // Set before the calibration is ended, so that closeEvent does not end it a second time.
    m_bEnded = true;
    Pub_EndCalibrate(SlotComNo());
    SaveCompositeCalibrateParm(COMPOSITE_TARGETS, m_em, m_ir);
    ComputeCompositeMap(m_em, m_ir);
    if (m_onFinished)
        m_onFinished();
}

void ComplexBrdCalibrate::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape only raises the quit flag; the tick then shows the quit message and closes the
        // page about a second later.
        m_bQuit = 1;
        return;
    }
    QWidget::keyPressEvent(event);
}

void ComplexBrdCalibrate::closeEvent(QCloseEvent *event)
{
    WriteDebugLog(LOG_GUI, "ComplexBrdCalibrate::closeEvent", LOG_LEVEL_DETAIL,
                  "  Close complexBrd calibrate, EMIRHID_ChangeDoubleModToNormal");
    if (m_pFlashTimer)
        m_pFlashTimer->stop();
    // A page closed before its last target still ends the board's calibration here; Discard sets
    // m_bEnded so that this step is skipped.
    if (!m_bEnded) {
        m_bEnded = true;
        Pub_EndCalibrate(SlotComNo());
    }
    g_nIREMSPECIAL = 0;
    gui_WidgetType = WIDGET_NONE;
    event->accept();
    MultiCalibrate_Stop();
}

void ComplexBrdCalibrate::Frame()
{
    // Quit is checked before the lost board and the end, so its wait wins when more than one of
    // them applies.
    if (m_bQuit) {
        WriteDebugLog(LOG_GUI, "ComplexBrdCalibrate::paintEvent", LOG_LEVEL_VERBOSE,
                      "ESC or RightButton: quit ComplexBrdCalibrate calibrate ");
        if (++m_nQuitFrames > 20)
            EndAndClose();
        return;
    }
    if (!m_bBoardConnected) {
        WriteDebugLog(LOG_GUI, "ComplexBrdCalibrate::paintEvent", LOG_LEVEL_VERBOSE,
                      "  BoardDisconect: quit Complexbrd Calibrate");
        if (++m_nLostFrames > 20)
            EndAndClose();
        return;
    }
    if (m_bCalibrateOk && ++m_nOkFrames > 10)
        EndAndClose();
}

void ComplexBrdCalibrate::EndAndClose()
{
    // closeEvent ends the calibration unless the last target did.
    unsetCursor();
    if (m_pFlashTimer)
        m_pFlashTimer->stop();
    close();
    m_bQuit = 0;
    m_bCalibrateOk = 0;
    gui_WidgetType = WIDGET_NONE;
}

void ComplexBrdCalibrate::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QFont f = QApplication::font();
    f.setPointSize(15);
    p.setFont(f);
    const QPen green(Qt::green, 1, Qt::SolidLine, Qt::RoundCap);
    p.setPen(green);
    for (int i = 0; i < COMPOSITE_TARGETS; ++i) {
        p.drawEllipse(m_target[i]);
        p.drawText(m_target[i].left() + 6, m_target[i].top() + 18, QString::number(i + 1));
    }
    if (!m_bCalibrateOk)
        p.drawText(m_centre.left() - 90, m_centre.top() - 80, GetLangStr(100));
    // Label corners: left column X = left - 10, right column left - 30; top
    // row Y = bottom + 32, bottom row top - 32.
    auto corner = [&](int i) {
        const QRect &r = m_target[i];
        const bool leftCol = i == 0 || i == 3;
        const bool topRow = i == 0 || i == 1;
        return QPoint(leftCol ? r.left() - 10 : r.left() - 30, topRow ? r.bottom() + 32 : r.top() - 32);
    };
    for (int i = 0; i < m_nAdjustCount && i < COMPOSITE_TARGETS; ++i) {
        const QPoint c = corner(i);
        // Left-column labels start 20 px right of the corner and right-column labels 100 px left
        // of it; the EM pair is written above the IR pair.
        const int x = (i == 0 || i == 3) ? c.x() + 20 : c.x() - 100;
        p.drawText(x, c.y(), QStringLiteral("[%1,%2]").arg(m_em[i].x).arg(m_em[i].y));
        p.drawText(x, c.y() + 20, QStringLiteral("[%1,%2]").arg(m_ir[i].x).arg(m_ir[i].y));
    }
    // In the quit and lost-board states the cross is still drawn after the message; only the
    // finished state returns early.
    if (m_bQuit) {
        p.drawText(m_centre.left() - 90, m_centre.top() - 30, GetLangStr(102));
    } else if (!m_bBoardConnected) {
        p.drawText(m_centre.left() - 90, m_centre.top() + 130, GetLangStr(602));
    } else if (m_bCalibrateOk) {
        p.drawText(m_centre.left() - 90, m_centre.top() - 30, GetLangStr(103));
        return;
    }
    if (m_nPaintCount < 0 || m_nPaintCount >= COMPOSITE_TARGETS)
        return;
    p.setPen(QPen(m_nBlinkCount < 10 ? QColor(Qt::green) : QColor(Qt::black), 1, Qt::SolidLine, Qt::RoundCap));
    Cross(p, m_target[m_nPaintCount], CAL_TARGET_SIZE);
    // Bars appear only once sampling has begun and while the slot holds a board, because the count
    // needed comes from the board's record.
    if (!m_bSampling || !g_cPool.IsUsed(kSlot))
        return;
    const int need = g_cPool.ConInfo[kSlot].CalibratePoints;
    const QPoint c = corner(m_nPaintCount);
    const int widths[2] = {CalProgressWidth(m_sampler.count(CompositeSampler::EM), need),
                           CalProgressWidth(m_sampler.count(CompositeSampler::IR), need)};
    for (int k = 0; k < 2; ++k) {
        // k = 0 is the EM bar at the label corner and k = 1 the IR bar 10 px higher; each is
        // framed in green and filled yellow up to its width.
        const QRect bar(QPoint(c.x(), c.y() - 10 * k), QSize(CAL_PROGRESS_W, CAL_PROGRESS_H));
        p.setPen(QPen(Qt::green, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(bar);
        if (widths[k] > 0) {
            p.setBrush(Qt::yellow);
            p.drawRect(QRect(bar.topLeft(), QSize(widths[k], CAL_PROGRESS_H)));
        }
    }
}
