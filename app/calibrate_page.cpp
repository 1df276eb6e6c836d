/*
 * Drives a full-screen page that calibrates one board. OnInitDialog sizes the page, builds its
 * target rectangles, creates its timers and starts the sequence; the 50 ms flash timer then
 * repaints the page and runs Frame. OnWBClicked passes each touch to the sampler and advances the
 * sequence on every accepted point. After the first finished tick, SaveCalibrate stores the points
 * and, for HID boards, polls the flash write every second. Once CalFinishedMayClose allows,
 * EndAndClose closes the page, and EndCalibration ends the boards' calibration exactly once.
 */
#include "app/calibrate_page.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <cstring>

#include "app/gui_globals.h"
#include "app/shell_images.h"
#include "boardcomm/device_requests.h"
#include "boardcomm/flash_layout.h"
#include "foundation/calibration_config.h"
#include "foundation/config_access.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "foundation/ini_file.h"
#include "foundation/lang_text.h"
#include "touch/connect_pool.h"
#include "touch/pipeline_state.h"
#include "touch/screen_geometry.h"
#include "touch/service_modes.h"

namespace {

const char *const kFn = "Calibrate::OnWBClicked";
// Frame counts are ticks of the 50 ms flash timer, and each test is strictly greater than. For
// example, 20 quit frames means the page closes on the 21st tick, about 1.05 s later.
constexpr int kQuitFrames = 20;
constexpr int kOkFrames = 10;
constexpr int kHidOkFrames = 20;
constexpr int kNoDriverOkFrames = 200;
// The slot whose board the page calibrates, or -1 while none is chosen.
int PageSlot()
{
    return IsValidSeq(gui_seqNo) && g_cPool.IsUsed(gui_seqNo) ? gui_seqNo : -1;
}

QString ServerConfig()
{
    return QString::fromLocal8Bit(g_szConfigPath) + QStringLiteral("/serverconfig.dat");
}

void CopySN(BOARDPOSINFO &entry, const char *sn, std::size_t snLen)
{
    std::memset(entry.SN, 0, sizeof entry.SN);
    // At most 30 characters are copied, stopping at the first NUL or at snLen, and the zeroed rest
    // of the field keeps the copy terminated.
    for (std::size_t i = 0; i < snLen && i < 30 && sn[i] != '\0'; ++i)
        entry.SN[i] = sn[i];
}

} // namespace

bool CalFinishedMayClose(int okFrames, bool hid, bool noDriver, int request, int status, bool done)
{
    // A board that is not HID has no flash write to wait for, so the page closes on the 11th
    // finished tick.
    if (!hid)
        return okFrames > kOkFrames;
    // After a failed or skipped flash save, this path never closes the page; Escape still closes
    // it through Frame's quit branch.
    if (status == CAL_FLASH_FAILED || status == CAL_FLASH_SKIPPED)
        return false;
    // The no-driver request is the board's own: the page waits until the
    // poll saw it written, however long the 200 repaints take.
    if (noDriver)
        return done && okFrames > kNoDriverOkFrames;
    // For example, with request 0 and okFrames 21, the page closes; while request is still 1, it
    // keeps waiting.
    return request == 0 && okFrames > kHidOkFrames;
}

Calibrate::Calibrate(QWidget *parent) : QDialog(parent)
{
    m_bVantrel = IsBrandEdition(g_nManufacture);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, m_bVantrel ? Qt::white : Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    setCursor(Qt::BlankCursor);
    // The page is not deleted on close; Replace deletes it when a newer page takes its place.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

Calibrate::~Calibrate() = default;

void Calibrate::OnInitDialog()
{
    if (g_gui_bIsSubScreen) {
        m_nScreenW = g_nSubScreenX;
        m_nScreenH = g_nSubScreenY;
    } else {
        // Board position 1 or 2 means a left or right half page, so the width is halved; position
        // 0 takes the whole main screen width.
        m_nScreenW = g_gui_nBoardPosition != 0 ? g_nMainScreenX / 2 : g_nMainScreenX.load();
        m_nScreenH = g_nMainScreenY;
    }
    // Every end-state counter and flag is reset, so a page initialised again starts clean.
    m_nBlinkCount = 0;
    gui_WidgetType = WIDGET_CALIBRATE;
    m_bBoardConnected = 1;
    m_bSampling = false;
    m_bQuit = m_bCalibrateOk = 0;
    m_nQuitFrames = m_nLostFrames = m_nOkFrames = 0;
    m_nFlashSaveStatus = 0;
    m_bFlashSaveDone = false;
    m_kind = CalKindFor(g_gui_nCalibrateMode, m_bVantrel);
    m_sampler.restart();

    const auto rects = CalStandardRects(m_nScreenW, m_nScreenH);
    for (int i = 0; i < 11; ++i)
        m_aTargetRect[i] = rects[i];
    const auto grid = CalGridRects(m_nScreenW, m_nScreenH);
    for (int i = 0; i < CAL_GRID_TARGETS; ++i)
        m_aGridRect[i] = grid[i];

    // The timers are created only once, keyed on m_pSaveTimer, so calling OnInitDialog again
    // reuses them instead of connecting a second time.
    if (!m_pSaveTimer) {
        m_pSaveTimer = new QTimer(this);
        m_pSaveTimer->setSingleShot(true);
        connect(m_pSaveTimer, &QTimer::timeout, this, &Calibrate::SaveCalibrate);
        m_pFlashSaveTimer = new QTimer(this);
        connect(m_pFlashSaveTimer, &QTimer::timeout, this, &Calibrate::CheckCalFlashSaveStatus);
        m_pFocusTimer = new QTimer(this);
        connect(m_pFocusTimer, &QTimer::timeout, this, &Calibrate::CalibrateSetFocus);
    }
    m_pFocusTimer->start(100);
    WriteDebugLog(LOG_GUI, "Calibrate::OnInitDialog", LOG_LEVEL_DETAIL, "calibrate setFocusTimer start!");

    // In dual mode 3, no board is chosen until the first touch, so the hotkey pictures are set
    // later in OnWBClicked.
    if (g_nDualMode == 3)
        gui_seqNo = -1; // the first board touched is the one calibrated
    else
        SetHotkeyPictureInfo();
    StartSequence();
}

void Calibrate::StartSequence()
{
    CalBoard b;
    const int seq = PageSlot();
    // When no slot is chosen, the sequence starts with a default CalBoard, which only takes the
    // hotkey flag.
    if (seq >= 0) {
        const CONNECTINFO &ci = g_cPool.ConInfo[seq];
        const HOTKEYINFO &hk = g_cPool.HotInfo[seq];
        b.boardType = ci.boardType;
        b.expressKey = hk.expressKey;
        b.checkKey = hk.CheckKey;
        b.hasLeft = hk.nHasLeftKey;
        b.hasRight = hk.nHasRightKey;
        b.hasLevel = hk.nHasLevelKey;
    }
    b.hotkeyFlag = g_strForceKey.hotkeyFlag;
    m_seq.start(m_kind, b);
    // The slot's board is recorded for ending only when the opener gave no list; in dual mode 3,
    // EndCalibration uses the current slot instead.
    if (m_startedComNos.empty() && seq >= 0 && g_nDualMode != 3)
        m_startedComNos.push_back(g_cPool.ConInfo[seq].comNo);
}

void Calibrate::StartFlashTimer()
{
    if (!m_pFlashTimer) {
        m_pFlashTimer = new QTimer(this);
        connect(m_pFlashTimer, &QTimer::timeout, this, &Calibrate::FlashCalibrate);
    }
    m_pFlashTimer->start(50);
}

void Calibrate::FlashCalibrate()
{
    // The count runs from 0 to 20 and then wraps: it increments, and on reaching 21 it resets to
    // 0, so one cycle is 21 ticks.
    if (++m_nBlinkCount > 20)
        m_nBlinkCount = 0;
    Frame();
    update();
}

CalLimits Calibrate::Limits() const
{
    CalLimits l;
    const int seq = PageSlot();
    // With no slot chosen, the default CalLimits are returned.
    if (seq < 0)
        return l;
    const CONNECTINFO &ci = g_cPool.ConInfo[seq];
    l.points = ci.CalibratePoints;
    l.offset = ci.CalibrateOffset;
    l.jump = ci.CalibrateJump;
    return l;
}

void Calibrate::OnWBClicked(int x, int y)
{
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_DETAIL, "OnWBClicked");
    // Touches are ignored once the calibration is finished or quitting, so nothing is added while
    // the page is closing.
    if (m_bCalibrateOk || m_bQuit)
        return;
    m_bSampling = true;
    // In dual mode 3, touching a different board switches the page to that board and restarts its
    // sequence from the start.
    if (g_nDualMode == 3 && g_nCurrentSeqNo >= 0 && g_nCurrentSeqNo != gui_seqNo) {
        gui_seqNo = g_nCurrentSeqNo;
        SetHotkeyPictureInfo();
        StartSequence();
    }
    if (PageSlot() < 0) {
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_DETAIL, "  no board chosen yet, sample (%d, %d) ignored", x, y);
        return;
    }
    const CalLimits lim = Limits();
    CALPOINT p{};
    switch (m_sampler.sample(x, y, lim, &p)) {
    case CalibrationSampler::StillOnLastTarget: {
        const CALPOINT ref = m_sampler.reference();
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_DETAIL, "still click on the last position, will return");
        // The jump is the sum of the x and y distances from the reference; for example, a touch at
        // (105, 98) against (100, 100) gives 7, which is compared with lim.jump.
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_DETAIL, "  Actual CalibrateJump:%lld, Min CalibrateJump Need:%d",
                      std::llabs(static_cast<long long>(x) - ref.x) + std::llabs(static_cast<long long>(y) - ref.y),
                      lim.jump);
        return;
    }
    case CalibrationSampler::OutsideWindow:
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_DETAIL, "OnWBClicked333333333 click on invalid area");
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_DETAIL,
                      "  CalibrateOffsetX:%d, CalibrateOffsetY:%d, Max CalibrateOffset Allowed:%d",
                      x - m_sampler.mean().x, y - m_sampler.mean().y, lim.offset);
        return;
    // The sample was counted, but not enough effective points have been collected yet to form a
    // calibration point.
    case CalibrationSampler::Counted:
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_DETAIL,
                      "Calibrate::OnWBClicked44444444(m_nEffectivePoints=%d,CalibratePoints=%d)!!!!",
                      m_sampler.effectivePoints(), lim.points);
        return;
    case CalibrationSampler::Accepted: break;
    }
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_DETAIL, "Get One Effective Point (%d, %d)", p.x, p.y);
    // advance returns true only once the last target of the sequence has been taken.
    const bool last = m_seq.advance(p, m_sampler);
    const char *twin = m_kind == CalKind::Grid21       ? "FakeGotoNextPoint"
                       : m_kind == CalKind::FourCorner ? "Fake4GotoNextPoint"
                                                       : "  GotoNextPoint";
    WriteDebugLog(LOG_GUI, "Calibrate::GotoNextPoint", LOG_LEVEL_DETAIL, "%s: m_nAdjustCount=%d,m_nPaintCount=%d", twin,
                  m_seq.adjustCount(), m_seq.paintCount());
    if (!last)
        return;
    WriteDebugLog(LOG_GUI, "Calibrate::GotoNextPoint", LOG_LEVEL_DETAIL, "Calibrate Ok, exit calibrate page");
    m_bSampling = false;
    // Frame picks up this flag on its next tick and starts the save.
    m_bCalibrateOk = 1;
    update();
}

void Calibrate::ResetPenState()
{
    m_sampler.penUp();
}

void Calibrate::SetBoardConnected(int n)
{
    m_bBoardConnected = n;
}

void Calibrate::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape only sets the flag; Frame closes the page after the quit ticks have passed.
        m_bQuit = 1;
        return;
    }
    if (event->key() == Qt::Key_Backspace) {
        // Stepping back is refused once the calibration has finished, and also when the sequence
        // is already at its first target.
        if (!m_bCalibrateOk && m_seq.back(m_sampler)) {
            const char *twin = m_kind == CalKind::Grid21       ? "FakeGotoPrePoint"
                               : m_kind == CalKind::FourCorner ? "Fake4GotoPrePoint"
                                                               : "  GotoPrePoint";
            WriteDebugLog(LOG_GUI, "Calibrate::keyPressEvent", LOG_LEVEL_DETAIL,
                          "%s: m_nAdjustCount=%d,m_nPaintCount=%d", twin, m_seq.adjustCount(), m_seq.paintCount());
            update();
        }
        return;
    }
    // Other keys go to QWidget rather than QDialog, which bypasses QDialog's own handling of
    // Return and Escape.
    QWidget::keyPressEvent(event);
}

void Calibrate::closeEvent(QCloseEvent *event)
{
    WriteDebugLog(LOG_GUI, "Calibrate::closeEvent", LOG_LEVEL_DETAIL, "close Calibrate page !!! closeEvent");
    // However the page goes (a popup also closes on a click outside it), the
    // boards it put into calibration go back to normal work.
    if (m_pFlashTimer)
        m_pFlashTimer->stop();
    if (m_pFlashSaveTimer)
        m_pFlashSaveTimer->stop();
    if (m_pFocusTimer)
        m_pFocusTimer->stop();
    // EndCalibration is guarded by m_bEnded, so this call does nothing after EndAndClose or
    // Discard.
    EndCalibration();
    g_gui_bNoDriverCalibrate = 0;
    gui_WidgetType = WIDGET_NONE;
    event->accept();
}

void Calibrate::CalibrateSetFocus()
{
    if (!hasFocus()) {
        activateWindow();
        setFocus(Qt::ActiveWindowFocusReason);
    }
}

// --- ending ----------------------------------------------------------------

void Calibrate::Frame()
{
    if (m_bQuit) {
        WriteDebugLog(LOG_GUI, "Calibrate::paintEvent", LOG_LEVEL_VERBOSE, "ESC or RightButton :quit calibrate");
        // The quit and lost branches are tested before the finished branch, so Escape or a
        // disconnect closes the page even while a flash save is pending.
        if (++m_nQuitFrames > kQuitFrames)
            EndAndClose();
        return;
    }
    if (!m_bBoardConnected) {
        WriteDebugLog(LOG_GUI, "Calibrate::paintEvent", LOG_LEVEL_VERBOSE, "  BoardDisconect: quit Calibrate");
        if (++m_nLostFrames > kQuitFrames)
            EndAndClose();
        return;
    }
    if (!m_bCalibrateOk)
        return;
    WriteDebugLog(LOG_GUI, "Calibrate::paintEvent", LOG_LEVEL_VERBOSE, "calibrate ok  :quit calibrate page");
    // The single-shot save starts on the first finished tick only, after that tick has requested
    // the repaint that shows the finished state.
    if (++m_nOkFrames == 1)
        m_pSaveTimer->start(1);
    const int seq = PageSlot();
    const bool hid = seq >= 0 && g_cPool.ConInfo[seq].connectType == CONNECT_TYPE_HID;
    const int request = seq >= 0 ? ConnFlagLoad(g_cPool.ConInfo[seq].nFlashSaveRequest) : 0;
    if (CalFinishedMayClose(m_nOkFrames, hid, g_gui_bNoDriverCalibrate == 1, request, m_nFlashSaveStatus,
                            m_bFlashSaveDone))
        EndAndClose();
}

void Calibrate::EndAndClose()
{
    if (m_pFlashTimer)
        m_pFlashTimer->stop();
    if (m_pFlashSaveTimer)
        m_pFlashSaveTimer->stop();
    // The calibration is ended here while m_bCalibrateOk is still set, so the threshold is
    // written; the closeEvent that close() triggers then finds m_bEnded already set.
    EndCalibration();
    unsetCursor();
    QApplication::restoreOverrideCursor();
    close();
    // The flags are cleared after close, so the page does not run the end states again.
    m_bQuit = 0;
    m_bCalibrateOk = 0;
}

void Calibrate::EndCalibration()
{
    if (m_bEnded)
        return;
    m_bEnded = true;
    // Without a list of started boards, or in dual mode 3, the current slot's board is ended, or
    // comNo 0 when no slot is chosen.
    if (g_nDualMode == 3 || m_startedComNos.empty()) {
        const int seq = PageSlot();
        Pub_EndCalibrate(seq >= 0 ? g_cPool.ConInfo[seq].comNo : 0);
    } else {
        for (int comNo : m_startedComNos)
            Pub_EndCalibrate(comNo);
    }
    // Ending the calibration is what learns the pressure threshold, so it is
    // written after that, once, when a calibration was made.
    if (m_bCalibrateOk) {
        const QByteArray path = ServerConfig().toLocal8Bit();
        ChangeConfigInfo("COMMON/threshold", g_nThreshold, path.constData());
    }
}

// --- saving ----------------------------------------------------------------

void Calibrate::SaveCalibrate()
{
    const char *fn = "Calibrate::SaveCalibrate";
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_VERBOSE, "SaveCalibrate()");
    m_pSaveTimer->stop();
    // The configuration folder's hidden state is set to 0 before the writes and back to 1 after
    // them.
    ConfigDirHideSet(g_szConfigPath, 0);
    CALPOINT points[CAL_POINTS];
    for (int i = 0; i < CAL_POINTS; ++i) {
        points[i] = m_seq.points()[i];
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_VERBOSE, "m_Pointsbuf[%d].x == %d, m_Pointsbuf[%d].y == %d", i,
                      points[i].x, i, points[i].y);
    }
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_VERBOSE, "time 1");
    const int seq = PageSlot();
    QString positionKey;
    if (g_nDualMode == 3) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  call Pub_SaveCalibrateParm, g_gui_nBoardPosition== %d",
                      g_gui_nBoardPosition);
        // In dual mode 3, the parameters are saved with comNo 0 together with the board position.
        Pub_SaveCalibrateParm(0, CAL_POINTS, points, g_gui_nBoardPosition);
        const int cur = g_nCurrentSeqNo;
        // Only positions 1 and 2 have an entry, so the entry's index is the position minus 1; for
        // example, position 2 fills g_stBoardPos[1] and uses the RightSN key.
        if ((g_gui_nBoardPosition == 1 || g_gui_nBoardPosition == 2) && IsValidSeq(cur)) {
            BOARDPOSINFO &e = g_stBoardPos[g_gui_nBoardPosition - 1];
            CopySN(e, g_cPool.ConInfo[cur].SN, sizeof g_cPool.ConInfo[cur].SN);
            e.position = g_gui_nBoardPosition;
            positionKey = g_gui_nBoardPosition == 1 ? "BoardPosition/LeftSN" : "BoardPosition/RightSN";
        }
        for (int k = 0; k < 2; ++k) {
            WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  g_stBoardPos[%d].position: %d", k,
                          g_stBoardPos[k].position);
            WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  g_stBoardPos[%d].SN: %s", k, g_stBoardPos[k].SN);
        }
    } else if (seq >= 0) {
        Pub_SaveCalibrateParm(g_cPool.ConInfo[seq].comNo, CAL_POINTS, points, g_gui_nBoardPosition);
    }
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_VERBOSE, "time 2");
    // Opened after the pipeline saved its per-board entries into the same
    // file, so writing this document keeps them.
    IniFile ini(ServerConfig(), IniFile::Codec::System);
    if (!positionKey.isEmpty())
        ini.setValue(positionKey, QString::fromLocal8Bit(g_stBoardPos[g_gui_nBoardPosition - 1].SN));
    WriteCalibrationGroups(ini);
    for (int k = 0; k < 2; ++k) {
        const QString s = QStringLiteral("BoardScreen%1/").arg(k + 1);
        ini.setValue(s + "SN", QString::fromLocal8Bit(g_stBoardScr[k].SN));
        ini.setValue(s + "position", g_stBoardScr[k].position);
    }
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_VERBOSE, "time 3");
    // A failed write is logged, and the page still counts as saved afterwards.
    if (!ini.sync())
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "  serverconfig.dat could not be written");
    ConfigDirHideSet(g_szConfigPath, 1);
    m_bSaved = true;

    // Only an HID board in a chosen slot has its calibration written to flash.
    if (seq < 0 || g_cPool.ConInfo[seq].connectType != CONNECT_TYPE_HID)
        return;
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  save CalibrateInfo to Flash start");
    if (g_gui_bNoDriverCalibrate == 1) {
        m_anAutoCalParam = AUTOCALIPARAM{};
        SetAutoCalibrateInfo_Start(points, &m_anAutoCalParam, seq);
        m_bShowAutoCal = true;
    } else {
        const CONNECTINFO &ci = g_cPool.ConInfo[seq];
        if (ConnFlagLoad(ci.nCalChanged) == 1 && ci.FlashUsedTimes >= FLASH_CAL_MAX_WRITES) {
            // The board takes no more calibration writes: saved on the PC
            // only, and the page says so instead of reporting a flash save.
            WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "  flash calibration writes used up (%d), not saved to flash",
                          ci.FlashUsedTimes);
            m_nFlashSaveStatus = CAL_FLASH_SKIPPED;
            return;
        }
        SaveHIDCalibrateInfoToFlash_Start(seq);
    }
    // The result of the write is polled every second by CheckCalFlashSaveStatus.
    m_pFlashSaveTimer->start(1000);
}

void Calibrate::CheckCalFlashSaveStatus()
{
    const char *fn = "Calibrate::CheckCalFlashSaveStatus";
    // A skipped save has no pending request, so the poll is left alone.
    if (m_nFlashSaveStatus == CAL_FLASH_SKIPPED)
        return; // nothing was asked of the board
    const int status =
        g_gui_bNoDriverCalibrate == 1 ? SetAutoCalibrateInfo_Status() : SaveHIDCalibrateInfoToFlash_Status(PageSlot());
    // The status is stored for CalFinishedMayClose, where -1 equals CAL_FLASH_FAILED and keeps a
    // finished HID page open.
    m_nFlashSaveStatus = status;
    if (status == -1) {
        m_pFlashSaveTimer->stop();
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "   save CalibrateInfo to Flash Error");
    } else if (status == 0) {
        m_pFlashSaveTimer->stop();
        m_bFlashSaveDone = true;
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  save CalibrateInfo to Flash OK");
    }
}

// --- pictures --------------------------------------------------------------

void Calibrate::SetHotkeyPictureInfo()
{
    const char *fn = "Calibrate::SetHotkeyPictureInfo";
    const int seq = PageSlot();
    if (seq < 0) {
        // With no slot chosen, the pictures are those of a board with no hotkeys.
        m_pics = CalHotkeyPictures(0, g_nManufacture, 0, 0, 0);
        return;
    }
    char ver[BOARD_DESC_VER_LEN] = {}, fw[BOARD_DESC_FW_LEN] = {}, code[BOARD_DESC_CODE_LEN] = {},
         serial[BOARD_DESC_SERIAL_LEN] = {};
    g_cPool.GetBoardDesc(seq, ver, fw, code, serial);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  gui_seqNo:%d,boardType:%s, SN:%s", seq, code, serial);
    const HOTKEYINFO &hk = g_cPool.HotInfo[seq];
    m_pics = CalHotkeyPictures(hk.expressKey, g_nManufacture, hk.nHasLeftKey, hk.nHasRightKey, hk.nHasLevelKey);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  m_nIsOnlyLeftHotkey:%d", m_pics.onlyLeft);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  m_nIsOnlyRightHotkey:%d", m_pics.onlyRight);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  m_nIsOnlyLevelHotkey:%d", m_pics.onlyLevel);
    const QString *names[7] = {&m_pics.basic, &m_pics.lUp,   &m_pics.lDown, &m_pics.rUp,
                               &m_pics.rDown, &m_pics.bLeft, &m_pics.bRight};
    const char *labels[7] = {"m_szCalBasicPic", "m_szCalLUpPic",   "m_szCalLDownPic", "m_szCalRUpPic",
                             "m_szCalRDownPic", "m_szCalBLeftPic", "m_szCalBRightPic"};
    for (int i = 0; i < 7; ++i)
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  %s == %s", labels[i], names[i]->toLocal8Bit().constData());
}
