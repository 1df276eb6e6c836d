/*
 * Draws the receiver and sender grids of the multi-point IR frame test and a list of faulty beams.
 * Each grid lays out its tubes on init from g_stMultiIRInfo and the mirroring setting, then a 100
 * ms timer repaints it. Every paint takes a BeamValues snapshot, judges each tube against it and
 * draws a red (faulty) or green circle. Mouse moves set a hover ring. A double click on a receiver
 * hands it to the signal image, while the sender grid and the list dialog report their closing
 * through backToTestWindow.
 */
#include "tools/tube_grids.h"

#include <QCloseEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <cmath>

#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/lang_text.h"
#include "foundation/misc_helpers.h"
#include "foundation/multi_ir_info.h"
#include "platform/display.h"
#include "tools/beam_evaluation.h"
#include "tools/frame_test_globals.h"
#include "tools/multi_ir_img_widget.h"

namespace {

// Inset 5 pixels on each side, so a w x h frame spans 5..w-5 by 5..h-5.
void DrawFrameLines(QPainter &p, int w, int h)
{
    p.setPen(QPen(Qt::black));
    p.drawLine(5, 5, w - 5, 5);
    p.drawLine(w - 5, 5, w - 5, h - 5);
    p.drawLine(5, h - 5, w - 5, h - 5);
    p.drawLine(5, 5, 5, h - 5);
}

QFont NumberFont(int pointSize = TUBE_NUMBER_PT)
{
    QFont f;
    f.setPointSize(pointSize);
    return f;
}

// Measured on the widget, whose resolution the numbers are painted at.
QSize NumberBox(const QWidget &w, const QString &number, int pointSize)
{
    // Width is the rounded-up advance and height the rounded-up ascent plus descent. For example,
    // an advance of 13.2 with 9.6 + 2.1 gives a 14 x 12 box.
    const QFontMetricsF fm(NumberFont(pointSize), &w);
    return QSize(static_cast<int>(std::ceil(fm.horizontalAdvance(number))),
                 static_cast<int>(std::ceil(fm.ascent() + fm.descent())));
}

void DrawTube(QPainter &p, const QRect &cell, bool fault)
{
    if (fault) {
        p.setPen(QPen(Qt::red));
        p.setBrush(QBrush(Qt::red));
    } else {
        p.setPen(QPen(Qt::green));
        p.setBrush(Qt::NoBrush);
    }
    p.drawEllipse(cell);
}

BeamThresholds SettingsThresholds()
{
    // Read from the settings at each paint, so a changed threshold shows at the next repaint.
    BeamThresholds t;
    t.basic = g_nMultiIRBasic;
    t.diffPercent = g_nMultiIRDiff;
    t.comparePercent = g_nMultiIRCompare;
    return t;
}

} // namespace

RecvImgWidget::RecvImgWidget(QWidget *parent) : QWidget(parent)
{
    setFixedSize(450, 300);
}

void RecvImgWidget::OnInitWidget()
{
    // The show flag goes to 0, which keeps paintEvent empty until it is set nonzero; hover and
    // selection are cleared. Every fault flag starts at 1, so a receiver counts as faulty until a
    // paint finds it good.
    m_nShowFlag = 0;
    m_nHoverIndex = -1;
    m_nSelectIndex = -1;
    m_layout = LayOutReceivers(g_stMultiIRInfo, g_nMultiIRMirroring,
                               [this](const QString &number, int pt) { return NumberBox(*this, number, pt); });
    for (int &f : m_aFaultFlag)
        f = 1;
    // The timer is made only on the first call; later calls restart it at 100 ms without a second
    // connection.
    if (!m_pRefreshTimer) {
        m_pRefreshTimer = new QTimer(this);
        connect(m_pRefreshTimer, &QTimer::timeout, this, &RecvImgWidget::UpdateWidget);
    }
    m_pRefreshTimer->start(100);
    setMouseTracking(true);
    setFixedSize(RECV_GRID_W, RECV_GRID_H);
}

void RecvImgWidget::SetSignalImage(MultiIRImgWidget *image)
{
    m_pSignalImage = image;
}

int RecvImgWidget::FaultFlag(int cell) const
{
    return cell >= 0 && cell < RECV_GRID_CELLS ? m_aFaultFlag[cell] : 1;
}

void RecvImgWidget::UpdateWidget()
{
    update();
}

void RecvImgWidget::paintEvent(QPaintEvent *)
{
    if (m_nShowFlag == 0)
        return;
    QPainter p(this);
    // Reset on every paint, so only a receiver judged good in this snapshot is cleared to 0.
    for (int &f : m_aFaultFlag)
        f = 1;
    DrawFrameLines(p, RECV_GRID_W, RECV_GRID_H);

    const MULTIIRINFO &m = g_stMultiIRInfo;
    const BeamValues v = BeamValues::Snapshot(TestedReceiverCount(m));
    // The layout holds the cells of this frame; a frame with more receivers
    // than the grid shows its first 50.
    const int cells = std::min(m_layout.cells, RECV_GRID_CELLS);
    for (int r = 0; r < cells; ++r)
        if (ReceiverGood(m, v, r, g_nMultiIRDiff, m_nBasicValue))
            m_aFaultFlag[r] = 0;
    for (int r = 0; r < cells; ++r)
        DrawTube(p, m_layout.cell[r], m_aFaultFlag[r] == 1);
    // The blue ring is drawn over the tube. A hover index past the shown cells, though inside the
    // layout, draws nothing.
    if (m_nHoverIndex >= 0 && m_nHoverIndex < cells) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::blue));
        p.drawEllipse(m_layout.cell[m_nHoverIndex]);
    }
    p.setPen(QPen(Qt::black));
    p.setFont(NumberFont(m_layout.numberPt));
    for (int r = 0; r < cells; ++r)
        if (!m_layout.label[r].isEmpty())
            p.drawText(m_layout.label[r], Qt::AlignLeft | Qt::AlignTop, QString::number(r));
}

void RecvImgWidget::mouseMoveEvent(QMouseEvent *event)
{
    // No repaint is asked for here; the running refresh timer shows the new ring within 100 ms.
    m_nHoverIndex = CellAt(m_layout.cell, m_layout.cells, event->pos().x(), event->pos().y());
    QWidget::mouseMoveEvent(event);
}

void RecvImgWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_nShowFlag == 0)
        return;
    // Hover and selection are cleared first, so a double click that misses or is refused leaves
    // nothing selected.
    m_nSelectIndex = -1;
    m_nHoverIndex = -1;
    // The hit is tried on the signal image in order: SetDetailRecv must accept it before
    // SetViewMode(0) runs. Only then is it selected, announced with the image's receiver info, and
    // the grid hidden.
    const int hit = CellAt(m_layout.cell, m_layout.cells, event->pos().x(), event->pos().y());
    // A receiver the signal image cannot show alone (no senders) is not
    // taken.
    if (hit >= 0 && m_pSignalImage && m_pSignalImage->SetDetailRecv(hit) && m_pSignalImage->SetViewMode(0)) {
        m_nSelectIndex = hit;
        QString info;
        m_pSignalImage->GetRecvInfo(info);
        emit receiverSelected(hit, info);
        m_pSignalImage->update();
        hide();
    }
    QWidget::mouseDoubleClickEvent(event);
}

void RecvImgWidget::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

SendImgWidget::SendImgWidget(QWidget *parent)
    : QWidget(parent), m_layout(new SendGridLayout), m_aFaultFlag(SEND_GRID_CELLS, 1),
      m_aNeighbourFault(SEND_GRID_CELLS, 0)
{
    OnInitWidget();
}

void SendImgWidget::OnInitWidget()
{
    const char *fn = "SendImgWidget::OnInitWidget";
    const tavimo::platform::ScreenRect d = tavimo::platform::VirtualDesktop(tavimo::platform::display());
    const MULTIIRINFO &m = g_stMultiIRInfo;
    *m_layout = LayOutSenders(m, g_nMultiIRMirroring, d.width, d.height);
    const SendGridLayout &l = *m_layout;
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  m_nBottomSendNum:%d", l.sideCount[MULTIIR_BOTTOM]);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  m_nRightSendNum:%d", l.sideCount[MULTIIR_RIGHT]);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  m_nTopSendNum:%d", l.sideCount[MULTIIR_TOP]);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  m_nLeftSendNum:%d", l.sideCount[MULTIIR_LEFT]);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  m_nTotalSendNum:%d", m.nTotalSendNum);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  m_nXInterval:%d", l.xUnit);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  m_nYInterval:%d", l.yUnit);
    // Fills the global per-sender receiver lists that paintEvent hands to JudgeSender by sender
    // index.
    BuildSendRecvLists(m, g_gui_aSendRecvList, MULTIIR_SEND_GRID_MAX);
    if (!m_pRefreshTimer) {
        m_pRefreshTimer = new QTimer(this);
        connect(m_pRefreshTimer, &QTimer::timeout, this, &SendImgWidget::UpdateWidget);
    }
    m_pRefreshTimer->start(100);
    setMouseTracking(true);
    setFixedSize(d.width, d.height);
}

int SendImgWidget::FaultFlag(int sender) const
{
    return sender >= 0 && sender < SEND_GRID_CELLS ? m_aFaultFlag[static_cast<size_t>(sender)] : 1;
}

int SendImgWidget::NeighbourFault(int sender) const
{
    return sender >= 0 && sender < SEND_GRID_CELLS ? m_aNeighbourFault[static_cast<size_t>(sender)] : 0;
}

void SendImgWidget::UpdateWidget()
{
    update();
}

void SendImgWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    std::fill(m_aFaultFlag.begin(), m_aFaultFlag.end(), 1);
    std::fill(m_aNeighbourFault.begin(), m_aNeighbourFault.end(), 0);
    DrawFrameLines(p, width(), height());

    const MULTIIRINFO &m = g_stMultiIRInfo;
    const BeamValues v = BeamValues::Snapshot(TestedReceiverCount(m));
    const BeamThresholds t = SettingsThresholds();
    const SendGridLayout &l = *m_layout;
    for (int s = 0; s < l.cells; ++s) {
        const SenderVerdict verdict = JudgeSender(m, v, s, g_gui_aSendRecvList[s], t);
        m_aFaultFlag[static_cast<size_t>(s)] = verdict.fault ? 1 : 0;
        m_aNeighbourFault[static_cast<size_t>(s)] = verdict.neighbour ? 1 : 0;
        DrawTube(p, l.cell[s], verdict.fault);
        // Logged on every paint, so a lasting fault is written every 100 ms while the timer runs.
        if (verdict.fault)
            WriteDebugLog(LOG_GUI, "SendImgWidget::paintEvent", LOG_LEVEL_DETAIL,
                          "Error SenderID: %d, value1:%d, value2:%d", s, verdict.value1, verdict.value2);
    }
    if (m_nHoverIndex >= 0 && m_nHoverIndex < l.cells) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::black));
        // The default size TUBE_NUMBER_PT is the one mouseMoveEvent measured m_rcHoverLabel with,
        // so the number fits its box.
        p.setFont(NumberFont());
        p.drawText(m_rcHoverLabel, Qt::AlignLeft | Qt::AlignTop, QString::number(m_nHoverIndex));
        p.setPen(QPen(Qt::blue));
        p.drawEllipse(l.cell[m_nHoverIndex]);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black));
    // Each side's board-marker lines are drawn last, over the tubes.
    for (int side = 0; side < 4; ++side)
        for (int pcb = 0; pcb < l.markers[side]; ++pcb)
            p.drawLine(l.marker[side][pcb]);
}

void SendImgWidget::mouseMoveEvent(QMouseEvent *event)
{
    const SendGridLayout &l = *m_layout;
    m_nHoverIndex = CellAt(l.cell, l.cells, event->pos().x(), event->pos().y());
    m_rcHoverLabel = SenderHoverLabel(l, m_nHoverIndex, g_nMultiIRMirroring,
                                      NumberBox(*this, QString::number(m_nHoverIndex), TUBE_NUMBER_PT));
    QWidget::mouseMoveEvent(event);
}

void SendImgWidget::mouseDoubleClickEvent(QMouseEvent *)
{
    close();
}

void SendImgWidget::closeEvent(QCloseEvent *event)
{
    event->accept();
    // Clearing the open flag and stopping the refresh keep a closed grid from being repainted;
    // then the test window is told to take over.
    g_gui_nSndInfoOpen = 0;
    if (m_pRefreshTimer)
        m_pRefreshTimer->stop();
    emit backToTestWindow();
}

void SendImgWidget::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

ErrSendDetailDlg::ErrSendDetailDlg() : QDialog(nullptr), m_pErrImage(800, 600, QImage::Format_RGB32)
{
    m_pErrImage.fill(Qt::white);
    setFixedSize(800, 600);
    InstallFaultValueSource();
}

void ErrSendDetailDlg::paintEvent(QPaintEvent *)
{
    // Cleared at every paint: a shorter list leaves no old lines behind.
    m_pErrImage.fill(Qt::white);
    {
        QPainter p(&m_pErrImage);
        p.setPen(QPen(Qt::red));
        p.drawText(QRect(0, 0, 320, 20), Qt::AlignLeft | Qt::AlignVCenter, GetLangStr(562));
        // Only as many rows as the shortest of the three lists, so every row has a sender, a
        // receiver and a value.
        const int n = std::min({g_gui_listErrSend.size(), g_gui_listErrRecv.size(), g_gui_listErrValue.size()});
        for (int i = 0; i < n; ++i) {
            QString text;
            GetSensorSideInfoEx(g_gui_listErrSend[i], g_gui_listErrRecv[i], g_gui_listErrValue[i], false, &text);
            // Rows are 20 pixels high under a 20 pixel heading. Rows 0..28 fill the left column
            // down to y 580; row 29 starts the right column at x 400, y 20, and row 35 sits at y
            // 140.
            const QRect box = i < 29 ? QRect(0, 20 + 20 * i, 320, 20) : QRect(400, 20 + 20 * (i - 29), 320, 20);
            p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
        }
    }
    // The block above ends the image's painter before the image is drawn onto the widget.
    QPainter w(this);
    w.drawImage(0, 0, m_pErrImage);
}

void ErrSendDetailDlg::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ErrSendDetailDlg::closeEvent(QCloseEvent *event)
{
    event->accept();
    emit backToTestWindow();
}
