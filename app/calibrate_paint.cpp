// What the calibration page draws on each repaint.
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPixmap>

#include "app/calibrate_page.h"
#include "app/gui_globals.h"
#include "app/shell_images.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/lang_text.h"
#include "touch/connect_pool.h"
#include "touch/pipeline_state.h"

namespace {

// Colour of the current target of the Brand kind and of the marked hotkey key.
const QColor kHighlight(0, 181, 230);
// Ids passed to GetLangStr for the page's prompt and status texts.
constexpr int kTextFinger = 100, kTextPen = 101, kTextQuit = 102, kTextDone = 103;
constexpr int kTextLost = 602, kTextBoard = 686, kTextFlashFailed = 738, kTextFlashUsedUp = 739;

int PageSlot()
{
    // Gives -1 when the page's sequence number is invalid or its pool entry is unused, so every
    // caller checks for a negative result before it indexes ConInfo or HotInfo.
    return IsValidSeq(gui_seqNo) && g_cPool.IsUsed(gui_seqNo) ? gui_seqNo : -1;
}

bool PenBoardHint(int boardType)
{
    // Board types that get the pen prompt. Any other type, and the -1 used when no slot is open,
    // gets the finger prompt.
    switch (boardType) {
    case 0:
    case 2:
    case 3:
    case 8:
    case 13: return true;
    default: return false;
    }
}

int PoolTotal()
{
    // The pool total is read under the pool's own lock.
    std::lock_guard<PoolMutex> g(g_cPool.Lock());
    return g_cPool.m_nTotalNum;
}

void Cross(QPainter &p, const QRect &r, int a)
{
    // Both lines pass a/2 in from the rect's top-left corner and run a beyond its edges. With a 20
    // px rect at (100,100) and a = 20, the horizontal line is at y = 110 from x = 80 to 139, and
    // the vertical line is at x = 110 from y = 80 to 139.
    p.drawLine(r.left() - a, r.top() + a / 2, r.right() + a, r.top() + a / 2);
    p.drawLine(r.left() + a / 2, r.top() - a, r.left() + a / 2, r.bottom() + a);
}

} // namespace

void DrawNumberInCircle(QPainter &p, const QRect &circle, int number)
{
    const QString text = QString::number(number);
    // save() and restore() leave the caller's font unchanged after the shrinking below.
    p.save();
    QFont f = p.font();
    // The square inside the circle holds the digits: side / sqrt(2). The
    // text is laid out and clipped by its line, not by its digits, so the
    // line's height has to fit the circle as well.
    const int room = circle.width() * 7 / 10;
    // A font set in points reports pixelSize() as -1, so the pixel size that font actually
    // resolves to is taken as the starting point.
    if (f.pixelSize() <= 0)
        f.setPixelSize(QFontInfo(f).pixelSize());
    // Shrinks one pixel at a time and stops at 6 px even if the text still does not fit.
    while (f.pixelSize() > 6) {
        const QFontMetrics fm(f);
        if (fm.tightBoundingRect(text).width() <= room && fm.tightBoundingRect(text).height() <= room &&
            QFontMetricsF(f).ascent() + QFontMetricsF(f).descent() <= circle.height())
            break;
        f.setPixelSize(f.pixelSize() - 1);
    }
    p.setFont(f);
    p.drawText(circle, Qt::AlignCenter, text);
    p.restore();
}

QRect Calibrate::CentreRect() const
{
    // Index 10 of the grid is grid number 11, the page centre. Slot 0 is the centre of the other
    // kinds. The status texts are placed relative to this rectangle.
    return m_kind == CalKind::Grid21 ? m_aGridRect[10] : m_aTargetRect[0];
}

QPen Calibrate::MainPen() const
{
    // Pen for the m_bVantrel style; DrawVantrelTargets, DrawVantrelHotkeys and paintEvent use it
    // to restore the pen after they change it.
    return QPen(m_bVantrel ? Qt::black : Qt::green, 1, Qt::SolidLine, Qt::RoundCap);
}

void Calibrate::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QFont f = QApplication::font();
    f.setPointSize(15);
    p.setFont(f);
    p.setPen(MainPen());

    // Drawing order sets the layering: targets first, then texts and labels, then the strip hints,
    // and the current target's cross and progress bar last so they sit on top.
    DrawTargets(p);
    if (!m_bCalibrateOk) {
        if (m_kind == CalKind::Brand)
            VantrelBoardDrawNotifyInfo(&p);
        else
            DrawNotifyInfo(&p);
    }
    // The automatic calibration parameters are shown only when calibrating without the driver and
    // m_bShowAutoCal is set.
    if (g_gui_bNoDriverCalibrate == 1 && m_bShowAutoCal) {
        const QRect r0 = CentreRect();
        p.drawText(r0.left() - 90, r0.top() + 190,
                   QStringLiteral("kx:%1 ky:%2 xoffset:%3 yoffset:%4")
                       .arg(m_anAutoCalParam.kx)
                       .arg(m_anAutoCalParam.ky)
                       .arg(m_anAutoCalParam.xoffset)
                       .arg(m_anAutoCalParam.yoffset));
    }
    if (m_kind != CalKind::Brand)
        DrawLabels(p);
    DrawStripHints(p);
    // Resets the pen, because earlier helpers change it (the brand notice leaves it black) and the
    // end-state texts would inherit it.
    p.setPen(MainPen());
    DrawEndStates(p);
    DrawCurrentTarget(p);
}

void Calibrate::DrawTargets(QPainter &p)
{
    switch (m_kind) {
    case CalKind::Grid21:
        // The 21 grid targets are 25 px circles placed at the top-left of their rects and numbered
        // 1 to 21.
        for (int n = 1; n <= CAL_GRID_TARGETS; ++n) {
            const QRect &r = m_aGridRect[n - 1];
            const QRect circle(r.topLeft(), QSize(25, 25));
            p.drawEllipse(circle);
            DrawNumberInCircle(p, circle, n);
        }
        break;
    case CalKind::FourCorner: {
        int n = 1;
        // Four-corner mode draws only slots 1, 3, 5 and 7, which are the corners, and numbers them
        // 1 to 4.
        for (int i : {1, 3, 5, 7}) {
            const QRect &r = m_aTargetRect[i];
            p.drawEllipse(r);
            DrawNumberInCircle(p, r, n++);
        }
        break;
    }
    case CalKind::Brand: DrawVantrelTargets(p); break;
    case CalKind::Standard: {
        // CCD boards also get slots 9 and 10 at the top quarter points. These are drawn as 25 px
        // circles moved 2 px left instead of full target rects.
        const bool extras = m_seq.board().boardType == BOARD_TYPE_CCD;
        for (int i = 0; i <= (extras ? 10 : 8); ++i) {
            const QRect &r = m_aTargetRect[i];
            if (i >= 9) {
                const QRect circle(QPoint(r.left() - 2, r.top()), QSize(25, 25));
                p.drawEllipse(circle);
                DrawNumberInCircle(p, circle, i + 1);
            } else {
                p.drawEllipse(r);
                DrawNumberInCircle(p, r, i + 1);
            }
        }
        break;
    }
    }
}

void Calibrate::DrawNotifyInfo(QPainter *p)
{
    if (!p) {
        WriteDebugLog(LOG_GUI, "Calibrate::DrawNotifyInfo", LOG_LEVEL_NOTICE, "pPainter == NULL");
        return;
    }
    // In dual mode 3, nothing is written until a current sequence number exists.
    if (g_nDualMode == 3 && g_nCurrentSeqNo < 0)
        return;
    const QRect r0 = CentreRect();
    const int seq = PageSlot();
    const int type = seq >= 0 ? g_cPool.ConInfo[seq].boardType : -1;
    if (PenBoardHint(type))
        p->drawText(r0.left() - 90, m_kind == CalKind::Grid21 ? r0.top() + 80 : r0.bottom() + 80, GetLangStr(kTextPen));
    else
        p->drawText(r0.left() - 90, r0.top() + 80, GetLangStr(kTextFinger));
    // Only the board code is shown from the description. The other buffers are filled but not
    // drawn.
    if (PoolTotal() > 0 && seq >= 0) {
        char ver[BOARD_DESC_VER_LEN] = {}, fw[BOARD_DESC_FW_LEN] = {}, code[BOARD_DESC_CODE_LEN] = {},
             serial[BOARD_DESC_SERIAL_LEN] = {};
        g_cPool.GetBoardDesc(seq, ver, fw, code, serial);
        p->drawText(r0.left() - 90, r0.top() + 150, GetLangStr(kTextBoard));
        p->drawText(r0.left() - 90, r0.top() + 170, QString::fromLocal8Bit(code));
    }
}

void Calibrate::VantrelBoardDrawNotifyInfo(QPainter *p)
{
    if (!p) {
        WriteDebugLog(LOG_GUI, "Calibrate::VantrelBoardDrawNotifyInfo", LOG_LEVEL_NOTICE, "pPainter == NULL");
        return;
    }
    if (g_nDualMode == 3 && g_nCurrentSeqNo < 0)
        return;
    // Sets the pen to black and leaves it that way; paintEvent resets the pen afterwards.
    p->setPen(Qt::black);
    const QRect r0 = CentreRect();
    const int seq = PageSlot();
    const int type = seq >= 0 ? g_cPool.ConInfo[seq].boardType : -1;
    if (PenBoardHint(type))
        p->drawText(r0.left() - 90, r0.bottom() + 80, GetLangStr(kTextPen));
    else
        p->drawText(r0.left() - 90, r0.top() + 80, GetLangStr(kTextFinger));
    // Three consecutive strings, ids 746 to 748, are written 20 px apart.
    if (PoolTotal() > 0)
        for (int k = 0; k < 3; ++k)
            p->drawText(r0.left() - 90, r0.top() + 150 + 20 * k, GetLangStr(746 + k));
}

void Calibrate::DrawLabel(QPainter &p, int entry, CALPOINT point, int shift)
{
    // Shift moves the label sideways from its standard position. Positive values clear left-column
    // targets and negative ones keep right-column labels on screen.
    const QPoint at = CalLabelPos(m_kind, entry, m_nScreenW, m_nScreenH);
    p.drawText(at.x() + shift, at.y(), CalLabelText(point, g_nFrequenceTimes));
}

void Calibrate::DrawLabels(QPainter &p)
{
    const CalBoard &b = m_seq.board();
    const auto &pts = m_seq.points();
    const int paint = m_seq.paintCount();
    // Strip targets start at paint 12 in the label numbering (22 for the grid). strip/2 selects
    // the left, right or level strip. Example: i = 14 in standard mode gives strip 2, which is the
    // right strip, so the label is skipped when hasRight is 0.
    const int stripBase = m_kind == CalKind::Grid21 ? 22 : 12;
    // Labels cover every paint number up to the current one, so points already accepted keep
    // showing their coordinates.
    for (int i = 1; i <= paint; ++i) {
        const int strip = i - stripBase; // 0..5 for the strip labels
        if (strip >= 0 && strip <= 5) {
            const int present[3] = {b.hasLeft, b.hasRight, b.hasLevel};
            if (present[strip / 2] == 0)
                continue;
        }
        switch (m_kind) {
        case CalKind::Grid21:
            if (i <= CAL_GRID_TARGETS) {
                int shift = 0;
                // Grid numbers 1, 6, 10, 13 and 17 are the left column of each row, and 5, 9, 12,
                // 16 and 21 are the right column.
                if (i == 1 || i == 6 || i == 10 || i == 13 || i == 17)
                    shift = 20;
                else if (i == 5 || i == 9 || i == 12 || i == 16 || i == 21)
                    shift = -100;
                // Grid labels read the raw array, which is indexed by grid number, so only grid
                // targets have entries there.
                DrawLabel(p, i - 1, m_seq.rawPoints()[i], shift);
            } else if (i >= 22 && i <= 25) {
                // Grid strip labels 22 to 25 show slots 9 to 12, the left and right strip points;
                // level strip labels are not drawn in this mode.
                DrawLabel(p, i - 1, pts[9 + (i - 22)], i >= 24 ? -85 : 0);
            }
            break;
        case CalKind::FourCorner:
            if (i == 2 || i == 4 || i == 6 || i == 8)
                DrawLabel(p, i - 1, pts[i - 1], (i == 2 || i == 8) ? 20 : -100);
            else if (i >= 12 && i <= 17)
                DrawLabel(p, i - 1, pts[i - 3], (i == 14 || i == 15) ? -85 : 0);
            break;
        case CalKind::Standard:
            if (i <= 9) {
                int shift = 0;
                // Entries 1, 7 and 8 are the left-column targets and entries 3 to 5 are the
                // right-column ones.
                if (i == 2 || i == 8 || i == 9)
                    shift = 20;
                else if (i >= 4 && i <= 6)
                    shift = -100;
                DrawLabel(p, i - 1, pts[i - 1], shift);
            } else if (i <= 11) {
                if (b.boardType == BOARD_TYPE_CCD)
                    DrawLabel(p, i - 1, pts[i + 5], 0);
            } else if (i <= 17) {
                DrawLabel(p, i - 1, pts[i - 3], (i == 14 || i == 15) ? -85 : 0);
            } else if (i <= 19) {
                // Labels 18 and 19 show the middle-key points, also from slots 15 and 16, and are
                // drawn only for boards with middle keys.
                if (CalHasMiddleKeys(b))
                    DrawLabel(p, i - 1, pts[i - 3], 0);
            }
            break;
        case CalKind::Brand: break;
        }
    }
}

void Calibrate::DrawPicture(QPainter &p, const QString &name, const char *fallback, QPoint at)
{
    // Tries the named image first, then the fallback resource, and draws nothing if neither loads.
    ShellImages_Register();
    QPixmap pix(name);
    if (pix.isNull())
        pix = QPixmap(QString::fromLatin1(fallback));
    if (!pix.isNull())
        p.drawPixmap(at, pix);
}

void Calibrate::DrawStripHints(QPainter &p)
{
    if (m_kind == CalKind::Brand) {
        // The Brand kind has no strip texts. It draws the hotkey keys only once the count is past
        // the ten point targets.
        if (m_seq.paintCount() > 10)
            DrawVantrelHotkeys(p);
        return;
    }
    const CalBoard &b = m_seq.board();
    const int W = m_nScreenW, H = m_nScreenH;
    // Grid strip paints 21 to 26 map to entries 11 to 16, so both kinds share the cases below.
    // Example: grid paint 23 gives entry 13, the right strip's upper key.
    const int entry = m_kind == CalKind::Grid21 ? m_seq.paintCount() - 10 : m_seq.paintCount();
    const QFontMetrics fm(p.font());
    // Strip pictures are anchored 150 px left of and 50 px below target 2, the top-centre target.
    const QPoint picAt(m_aTargetRect[2].left() - 150, m_aTargetRect[2].bottom() + 50);
    // Once the blink count passes 9, the basic board picture replaces the strip-specific one.
    const bool plain = m_nBlinkCount > 9;
    auto strip = [&](int id, QPoint textAt, const QString &pic, const char *fallback) {
        p.drawText(textAt, GetLangStr(id));
        if (plain)
            DrawPicture(p, m_pics.basic, kCalDefaultBasicPic, picAt);
        else
            DrawPicture(p, pic, fallback, picAt);
    };
    auto tw = [&](int id) { return fm.horizontalAdvance(GetLangStr(id)); };
    switch (entry) {
    case 11:
        if (b.hasLeft)
            strip(104, {100, H / 4}, m_pics.lUp, kCalDefaultLUpPic);
        break;
    case 12:
        if (b.hasLeft)
            strip(105, {100, H - 130}, m_pics.lDown, kCalDefaultLDownPic);
        break;
    case 13:
        if (b.hasRight)
            strip(106, {W - tw(106) - 30, H / 4 + 10}, m_pics.rUp, kCalDefaultRUpPic);
        break;
    case 14:
        if (b.hasRight)
            strip(107, {W - tw(107) - 30, H - 130}, m_pics.rDown, kCalDefaultRDownPic);
        break;
    case 15:
        if (b.hasLevel)
            strip(94, {140, H - 40}, m_pics.bLeft, kCalDefaultBLeftPic);
        break;
    case 16:
        if (b.hasLevel)
            strip(95, {W - tw(95) - 40, H - 40}, m_pics.bRight, kCalDefaultBRightPic);
        break;
    case 17:
        // The middle-key steps exist only in standard mode for boards with middle keys. Each needs
        // its own strip to be present.
        if (m_kind == CalKind::Standard && CalHasMiddleKeys(b) && b.hasLeft) {
            p.drawText(100, H / 2, GetLangStr(565));
            DrawPicture(p, kCalCenterHotkeyPic, kCalCenterHotkeyPic,
                        {m_aTargetRect[1].left(), m_aTargetRect[1].bottom() + 150});
        }
        break;
    case 18:
        if (m_kind == CalKind::Standard && CalHasMiddleKeys(b) && b.hasRight) {
            p.drawText(W - tw(566) - 30, H / 2, GetLangStr(566));
            DrawPicture(p, kCalCenterHotkeyPic, kCalCenterHotkeyPic,
                        {m_aTargetRect[3].left() - 200, m_aTargetRect[3].bottom() + 150});
        }
        break;
    default: break;
    }
    // Four-corner mode with the m_bVantrel style also shows the hotkey keys after the point
    // targets.
    if (m_bVantrel && m_kind == CalKind::FourCorner && m_seq.paintCount() > 10)
        DrawVantrelHotkeys(p);
}

void Calibrate::DrawVantrelTargets(QPainter &p)
{
    const int current = m_seq.paintCount();
    for (int i = 0; i <= 8; ++i) {
        // For the Brand kind the paint number equals the target index, so the target whose index
        // equals the paint count is the one drawn in the highlight colour.
        p.setPen(QPen(i == current ? kHighlight : QColor(Qt::gray), 5));
        p.drawEllipse(m_aTargetRect[i]);
        Cross(p, m_aTargetRect[i], CalCrossArm(CalKind::Brand));
    }
    p.setPen(MainPen());
}

void Calibrate::DrawVantrelHotkeys(QPainter &p)
{
    const int seq = PageSlot();
    if (seq < 0)
        return;
    const HOTKEYINFO &hk = g_cPool.HotInfo[seq];
    const int W = m_nScreenW, H = m_nScreenH;
    auto key = [&](int column, int k) {
        // Keys are 40 by 30 px, centred on column 4 or 28 of 32, and stacked every 40 px from a
        // quarter of the height. Example: W = 1920 gives cx = 240, so a key spans x 220 to 259.
        const int cx = W * column / 32;
        return QRect(QPoint(cx - 20, H / 4 - 15 + 40 * k), QPoint(cx + 19, H / 4 + 14 + 40 * k));
    };
    // The key counts come from the board: only as many as fit on the page.
    const int maxKeys = H > 0 ? H / 40 + 1 : 0;
    // Negative counts are treated as zero.
    const int left = std::min(std::max(hk.nHasLeftKey, 0), maxKeys);
    const int right = std::min(std::max(hk.nHasRightKey, 0), maxKeys);
    p.setPen(QPen(Qt::gray, 1));
    for (int k = 0; k < left; ++k)
        p.drawRect(key(4, k));
    for (int k = 0; k < right; ++k)
        p.drawRect(key(28, k));
    QRect mark;
    // Paint 11 or 13 marks the top key of the left or right strip, and 12 or 14 marks the bottom
    // key. Any other count leaves mark as a null rect, so no mark is drawn.
    switch (m_seq.paintCount()) {
    case 11:
        if (left > 0)
            mark = key(4, 0);
        break;
    case 12:
        if (left > 0)
            mark = key(4, left - 1);
        break;
    case 13:
        if (right > 0)
            mark = key(28, 0);
        break;
    case 14:
        if (right > 0)
            mark = key(28, right - 1);
        break;
    default: break;
    }
    if (!mark.isNull()) {
        p.setPen(QPen(kHighlight, 5));
        const QPoint c = mark.center();
        p.drawLine(mark.left() - 20, c.y(), mark.right() + 20, c.y());
        p.drawLine(c.x(), mark.top() - 15, c.x(), mark.bottom() + 15);
        p.drawRect(mark);
    }
    p.setPen(MainPen());
}

void Calibrate::DrawEndStates(QPainter &p)
{
    const QRect r0 = CentreRect();
    const QPoint textAt(r0.left() - 90, r0.top() + 130);
    // Only one end state is shown: quitting takes priority, then a lost board, then the completion
    // texts.
    if (m_bQuit) {
        p.drawText(textAt, GetLangStr(kTextQuit));
        return;
    }
    if (!m_bBoardConnected) {
        p.drawText(textAt, GetLangStr(kTextLost));
        return;
    }
    if (!m_bCalibrateOk)
        return;
    if (m_nFlashSaveStatus != CAL_FLASH_FAILED)
        p.drawText(textAt, GetLangStr(kTextDone));
    if (m_nFlashSaveStatus == CAL_FLASH_FAILED)
        p.drawText(r0.left() - 90, r0.top() + 150, GetLangStr(kTextFlashFailed));
    else if (m_nFlashSaveStatus == CAL_FLASH_SKIPPED)
        p.drawText(r0.left() - 90, r0.top() + 150, GetLangStr(kTextFlashUsedUp));
}

void Calibrate::DrawCurrentTarget(QPainter &p)
{
    // The cross and progress bar appear only while a non-brand, non-m_bVantrel calibration is
    // running.
    if (m_kind == CalKind::Brand || m_bVantrel || m_bCalibrateOk)
        return;
    const int entry = m_seq.paintCount();
    const bool grid = m_kind == CalKind::Grid21;
    // Paint numbers up to lastCross are point targets and get a cross. Higher numbers up to
    // lastBar are strip steps and get only the progress bar.
    const int lastCross = grid ? 20 : 10;
    const int lastBar = grid ? 26 : 18;
    if (entry < 0 || entry > lastBar)
        return;
    // The cross is green while the blink count is below 10 and black afterwards.
    const QColor blink = m_nBlinkCount < 10 ? QColor(Qt::green) : QColor(Qt::black);
    if (entry <= lastCross) {
        p.setPen(QPen(blink, 1, Qt::SolidLine, Qt::RoundCap));
        Cross(p, grid ? m_aGridRect[entry] : m_aTargetRect[entry], CalCrossArm(m_kind));
    }
    if (!m_bSampling)
        return;
    const QPoint at = CalLabelPos(m_kind, entry, m_nScreenW, m_nScreenH);
    const int seq = PageSlot();
    const int need = seq >= 0 ? g_cPool.ConInfo[seq].CalibratePoints : 0;
    // The bar fills in proportion to the effective points counted so far against the board's
    // CalibratePoints. Without a slot it stays empty.
    const int width = seq >= 0 ? CalProgressWidth(m_sampler.effectivePoints(), need) : 0;
    p.setPen(QPen(Qt::green, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(at, QSize(CAL_PROGRESS_W, CAL_PROGRESS_H)));
    if (width > 0) {
        p.setBrush(Qt::yellow);
        p.drawRect(QRect(at, QSize(width, CAL_PROGRESS_H)));
        p.setBrush(Qt::NoBrush);
    }
}
