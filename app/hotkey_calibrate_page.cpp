/*
 * Runs the full-screen hotkey measurement: after OnInitDialog and StartFlashTimer, FlashCalibrate
 * ticks every 50 ms through Frame and a repaint. Each board touch reaches OnWBClicked, whose
 * sampler averages slot 0's samples until a point is accepted; GotoNextPoint stores it and moves
 * on, and after the last target ends calibration and builds the strip geometry and key table. Quit
 * or success closes the page some frames later.
 */
#include "app/hotkey_calibrate_page.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

#include "app/gui_globals.h"
#include "foundation/board_records.h"
#include "foundation/debug_log.h"
#include "foundation/lang_text.h"
#include "touch/connect_pool.h"
#include "touch/screen_geometry.h"
#include "touch/service_modes.h"

namespace {

const char *const kFn = "HotkeyCalibrate::OnWBClicked";
// The board this page measures is the one its opener put into calibration:
// the first pool slot.
constexpr int kSlot = 0;

// Slot 0's connection number for Pub_EndCalibrate, or 0 when the slot is free.
int SlotComNo()
{
    return g_cPool.IsUsed(kSlot) ? g_cPool.ConInfo[kSlot].comNo : 0;
}

} // namespace

HotkeyCalibrate::HotkeyCalibrate(QWidget *parent) : QDialog(parent)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    setCursor(Qt::BlankCursor);
}

// Entries are 0 and 1 for the left strip's first and last key, 2 and 3 right, 4 and 5 bottom;
// counting starts at the first named strip, or at 0 when none is named, a case OnWBClicked then
// ignores.
void HotkeyCalibrate::OnInitDialog()
{
    gui_WidgetType = WIDGET_HOTKEY_CALIBRATE;
    WriteDebugLog(LOG_GUI, "HotkeyCalibrate::OnInitDialog", LOG_LEVEL_DETAIL, "HotkeyCalibrate::OnInitDialog");
    m_nScreenW = g_nMainScreenX;
    m_nScreenH = g_nMainScreenY;
    // A 20-pixel box centred on the main screen anchors the status texts; a 1920 by 1080 screen
    // gives left 950, top 530.
    m_centre = QRect(static_cast<int>((m_nScreenW - 20) * 0.5), static_cast<int>((m_nScreenH - 20) * 0.5), 20, 20);
    const int first = HotkeyFirstEntry(g_stBoardInfo);
    m_nAdjustCount = m_nPaintCount = first < 0 ? 0 : first;
    m_bSampling = true;
    m_nBlinkCount = 0;
    m_sampler.restart();
    m_bQuit = m_bCalibrateOk = 0;
    m_nQuitFrames = m_nOkFrames = 0;
}

void HotkeyCalibrate::StartFlashTimer()
{
    if (!m_pFlashTimer) {
        m_pFlashTimer = new QTimer(this);
        connect(m_pFlashTimer, &QTimer::timeout, this, &HotkeyCalibrate::FlashCalibrate);
    }
    // At 50 ms a frame, the quit wait of 21 frames lasts about a second.
    m_pFlashTimer->start(50);
}

void HotkeyCalibrate::FlashCalibrate()
{
    if (++m_nBlinkCount > 20)
        m_nBlinkCount = 0;
    Frame();
    update();
}

void HotkeyCalibrate::OnWBClicked(int x, int y)
{
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_VERBOSE, "g_stBoardInfo.nLeftHotkeyNum == %d", g_stBoardInfo.nLeftHotkeyNum);
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_VERBOSE, "g_stBoardInfo.nRightHotkeyNum == %d",
                  g_stBoardInfo.nRightHotkeyNum);
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_VERBOSE, "g_stBoardInfo.nBottomHotkeyNum == %d",
                  g_stBoardInfo.nBottomHotkeyNum);
    // Touches count only while a strip is named, before success or quit, and with slot 0 in use,
    // whose calibration settings give the sample limits.
    if (HotkeyFirstEntry(g_stBoardInfo) < 0 || m_bCalibrateOk || m_bQuit || !g_cPool.IsUsed(kSlot))
        return;
    const CONNECTINFO &ci = g_cPool.ConInfo[kSlot];
    const CalLimits lim{ci.CalibratePoints, ci.CalibrateOffset, ci.CalibrateJump};
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_VERBOSE,
                  "HotkeyCalibrate::OnWBClicked1(nX=%d, nY=%d, m_nEffectivePoints=%d)!!!!", x, y,
                  m_sampler.effectivePoints());
    CALPOINT p{};
    // Only an Accepted outcome fills p with the averaged point; Counted means the run grew and is
    // logged.
    const CalibrationSampler::Outcome o = m_sampler.sample(x, y, lim, &p);
    if (o == CalibrationSampler::Counted)
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_VERBOSE,
                      "HotkeyCalibrate::OnWBClicked3333(m_nEffectivePoints=%d,CalibratePoints=%d)!!!!",
                      m_sampler.effectivePoints(), lim.points);
    if (o == CalibrationSampler::Accepted)
        GotoNextPoint(p.x, p.y);
}

void HotkeyCalibrate::ResetPenState()
{
    m_sampler.penUp();
}

void HotkeyCalibrate::GotoNextPoint(int x, int y)
{
    const char *fn = "HotkeyCalibrate::GotoNextPoint";
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "HotkeyCalibrate::GotoNextPoint");
    if (m_bCalibrateOk || m_nAdjustCount < 0 || m_nAdjustCount >= HOTKEY_CAL_POINTS)
        return;
    // The accepted point becomes the sampler's reference for the next target's touches.
    m_sampler.setReference({x, y});
    m_points[m_nAdjustCount] = {x, y};
    const int next = HotkeyNextEntry(g_stBoardInfo, m_nAdjustCount);
    // A board with left and bottom strips steps 0, 1, 4, 5, then 7, past the last entry 5; the
    // cleared sampling and success flags below then stop prompt and progress bar.
    m_nAdjustCount = m_nPaintCount = next < 0 ? 7 : next;
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "HotkeyCalibrate::m_nAdjustCount == %d", m_nAdjustCount);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "HotkeyCalibrate::m_nPaintCount == %d", m_nPaintCount);
    if (next >= 0)
        return;
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "GtoNextPoint:: m_nAdjustCount >=7");
    m_bSampling = false;
    m_nPaintCount = 7;
    m_bCalibrateOk = 1;
    // Pairs of strips the board does not name are zeroed, so the geometry step skips them: it
    // needs a first point with x above 0.
    const int present[3] = {g_stBoardInfo.nLeftHotkeyNum, g_stBoardInfo.nRightHotkeyNum,
                            g_stBoardInfo.nBottomHotkeyNum};
    for (int s = 0; s < 3; ++s)
        if (present[s] == 0)
            m_points[2 * s] = m_points[2 * s + 1] = CALPOINT{};
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "Hotkey Calibrate Ok,exit");
    // Marked ended before ending calibration, so the close that follows does not end it a second
    // time.
    m_bEnded = true;
    Pub_EndCalibrate(SlotComNo());
    // Order matters: the geometry comes first, SumHotkeyNum then clears the key slots of absent
    // strips, and SetHotkeyBoundInfo fills rectangles only for slots still in use.
    SaveHotkeyCalibrateParm(g_stBoardInfo, HOTKEY_CAL_POINTS, m_points, g_stRealHotkeyInfo);
    SumHotkeyNum(g_stKeyInfo, g_stBoardInfo);
    SetHotkeyBoundInfo(g_stKeyInfo, g_stRealHotkeyInfo, m_points);
    if (m_onFinished)
        m_onFinished();
}

void HotkeyCalibrate::keyPressEvent(QKeyEvent *event)
{
    // Escape only raises the quit flag; Frame closes the page after the quit text has shown for 21
    // frames.
    if (event->key() == Qt::Key_Escape) {
        m_bQuit = 1;
        return;
    }
    QWidget::keyPressEvent(event);
}

void HotkeyCalibrate::closeEvent(QCloseEvent *event)
{
    if (m_pFlashTimer)
        m_pFlashTimer->stop();
    // Ends calibration on the board for any close not preceded by success or Discard, such as a
    // window close.
    if (!m_bEnded) {
        m_bEnded = true;
        Pub_EndCalibrate(SlotComNo());
    }
    event->accept();
    gui_WidgetType = WIDGET_NONE;
}

void HotkeyCalibrate::Frame()
{
    if (m_bQuit) {
        WriteDebugLog(LOG_GUI, "HotkeyCalibrate::paintEvent", LOG_LEVEL_VERBOSE,
                      "ESC or RightButton: quit Hotkey calibrate ");
        if (++m_nQuitFrames > 20)
            Close(); // ends the calibration
        return;
    }
    if (m_bCalibrateOk && ++m_nOkFrames > 10)
        Close();
}

void HotkeyCalibrate::Close()
{
    if (m_pFlashTimer)
        m_pFlashTimer->stop();
    unsetCursor();
    close();
    m_bQuit = 0;
    m_bCalibrateOk = 0;
    gui_WidgetType = WIDGET_NONE;
}

QPoint HotkeyCalibrate::LabelPos(int entry) const
{
    // Label corner per entry along the left, right and bottom edges; on 1920 by 1080, entry 2 sits
    // at (1830, 245).
    const int W = m_nScreenW, H = m_nScreenH;
    switch (entry) {
    case 0: return {30, H / 4 - 25};
    case 1: return {30, H - 110};
    case 2: return {W - 90, H / 4 - 25};
    case 3: return {W - 90, H - 110};
    case 4: return {250, H - 25};
    default: return {W - 310, H - 25};
    }
}

void HotkeyCalibrate::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QFont f = QApplication::font();
    f.setPointSize(15);
    p.setFont(f);
    p.setPen(QPen(Qt::green, 1));
    const int W = m_nScreenW, H = m_nScreenH;
    const int type = g_stBoardInfo.nBoardType;
    if (!m_bCalibrateOk)
        p.drawText(
            m_centre.left() - 90, m_centre.top() - 80,
            GetLangStr(type == BOARD_TYPE_IR || type == BOARD_TYPE_EM_PRESSURE || type == BOARD_TYPE_CCD ? 101 : 100));
    const int present[3] = {g_stBoardInfo.nLeftHotkeyNum, g_stBoardInfo.nRightHotkeyNum,
                            g_stBoardInfo.nBottomHotkeyNum};
    // Shows the coordinates of entries already measured, all of them once m_nPaintCount is 7,
    // skipping absent strips; right-strip labels move 85 pixels further left.
    for (int i = 1; i <= m_nPaintCount && i <= HOTKEY_CAL_POINTS; ++i) {
        if (present[(i - 1) / 2] == 0)
            continue;
        QPoint at = LabelPos(i - 1);
        if (i - 1 == 2 || i - 1 == 3)
            at.rx() -= 85;
        p.drawText(at, QStringLiteral("[%1,%2]").arg(m_points[i - 1].x).arg(m_points[i - 1].y));
    }
    const QFontMetrics fm(p.font());
    auto tw = [&](int id) { return fm.horizontalAdvance(GetLangStr(id)); };
    // The current target's prompt shows only while its strip is named; right-side prompts subtract
    // their text width to end near the right edge.
    if (!m_bCalibrateOk && m_nPaintCount < HOTKEY_CAL_POINTS && present[m_nPaintCount / 2] != 0) {
        switch (m_nPaintCount) {
        case 0: p.drawText(100, H / 4, GetLangStr(104)); break;
        case 1: p.drawText(100, H - 130, GetLangStr(105)); break;
        case 2: p.drawText(W - tw(106) - 30, H / 4 + 10, GetLangStr(106)); break;
        case 3: p.drawText(W - tw(107) - 30, H - 130, GetLangStr(107)); break;
        case 4: p.drawText(140, H - 40, GetLangStr(94)); break;
        case 5: p.drawText(W - tw(95) - 40, H - 40, GetLangStr(95)); break;
        default: break;
        }
    }
    if (m_bQuit)
        p.drawText(m_centre.left() - 90, m_centre.top() - 30, GetLangStr(102));
    else if (m_bCalibrateOk)
        p.drawText(m_centre.left() - 90, m_centre.top() - 30, GetLangStr(103));
    // Progress bar at the current target's label corner, filled to the width CalProgressWidth
    // gives for the samples counted against the slot's required count.
    if (m_bSampling && m_nPaintCount < HOTKEY_CAL_POINTS && g_cPool.IsUsed(kSlot)) {
        const QPoint at = LabelPos(m_nPaintCount);
        p.drawRect(QRect(at, QSize(CAL_PROGRESS_W, CAL_PROGRESS_H)));
        const int w = CalProgressWidth(m_sampler.effectivePoints(), g_cPool.ConInfo[kSlot].CalibratePoints);
        if (w > 0) {
            p.setBrush(Qt::yellow);
            p.drawRect(QRect(at, QSize(w, CAL_PROGRESS_H)));
        }
    }
}
