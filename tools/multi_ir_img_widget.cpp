/*
 * Draws the multi-receiver IR test. On each paint while a test is running, it takes a snapshot of
 * the tested receivers' beam values, judges them, reports the verdicts through signals and renders
 * them into plot images. Normal view splits the receivers over two stacked images at one pixel a
 * beam; detail view spreads one receiver's beams across the desktop width. Geometry is recomputed
 * from the shared receiver layout on every paint. A copy with scales is composed for saving while
 * the test flag is 1. A double-click switches between the views, and the refresh timer only
 * schedules repaints.
 */
#include "tools/multi_ir_img_widget.h"

#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

#include "boardcomm/device_requests.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/lang_text.h"
#include "foundation/misc_helpers.h"
#include "foundation/multi_ir_info.h"
#include "foundation/text_codec.h"
#include "platform/display.h"
#include "tools/frame_layout.h"
#include "tools/frame_test_globals.h"

namespace {

// Height of each plot image; 40 more pixels below it hold beam or receiver numbers, giving rows of
// 240.
constexpr int kImageH = 200;
// The value scale's numbers stand left of the images.
constexpr int kScaleWidth = 20;
constexpr const char *kFn = "MultiIRImgWidget::paintEvent";

// One digit a line: hundreds only when not 0, tens when not 0 or the number
// is above 99, units always.
QString StackedDigits(int n)
{
    // Only the last three digits show. 105 gives 1, 0, 5 on three lines; 100 keeps its 0 tens
    // because n > 99; 7 gives just 7; 1234 gives 2, 3, 4.
    n = std::abs(n);
    QString text;
    if (n / 100 % 10 != 0)
        text += QString::number(n / 100 % 10) + QLatin1Char('\n');
    if (n / 10 % 10 != 0 || n > 99)
        text += QString::number(n / 10 % 10) + QLatin1Char('\n');
    return text + QString::number(n % 10);
}

} // namespace

QFont FrameScaleFont(QFont font, int maxValue, int step)
{
    // Both are kept at least 1 so that the divisions below cannot be by zero.
    step = std::max(step, 1);
    maxValue = std::max(maxValue, 1);
    // The widest label is the largest mark: max 4700 with step 500 gives "4500".
    const QString widest = QString::number(maxValue / step * step);
    // rows is the pixel gap between marks: 200 * 500 / 5000 = 20.
    const int rows = std::max(kImageH * step / maxValue, 1);
    auto fits = [&] {
        const QFontMetrics fm(font);
        return fm.horizontalAdvance(widest) <= kScaleWidth && fm.height() <= rows;
    };
    // Shrinks the font one pixel a pass until the widest label fits in 20 pixels and a line fits
    // in one gap. It stops at pixel size 6 even if the text still does not fit. With step 50 and
    // max 5000 the gap is 2, so it always ends at 6.
    for (int px = QFontInfo(font).pixelSize(); px > 6 && !fits(); --px)
        font.setPixelSize(px - 1);
    return font;
}

MultiIRImgWidget::MultiIRImgWidget(QWidget *parent) : QWidget(parent)
{
    const tavimo::platform::ScreenRect d = tavimo::platform::VirtualDesktop(tavimo::platform::display());
    m_nDesktopWidth = d.width;
    m_nDesktopHeight = d.height;
    // Computes the geometry from the shared layout before the first paint so the widget has a size
    // from construction on; paintEvent recomputes it.
    SetGeometryOfView(g_stMultiIRInfo);
    setFixedSize(m_WidgetSize);
    refreshTimer = new QTimer(this);
    connect(refreshTimer, &QTimer::timeout, this, &MultiIRImgWidget::UpdateImg);
}

MultiIRImgWidget::~MultiIRImgWidget() = default;

bool MultiIRImgWidget::SetViewMode(int mode)
{
    // Detail view needs the current detail receiver to have beams; when refused, the mode is
    // unchanged. Any mode other than 0 means normal view.
    if (mode == 0 && ReceiverBeamCount(g_stMultiIRInfo, m_nDetailRecv) == 0) {
        WriteDebugLog(LOG_GUI, "MultiIRImgWidget::SetViewMode", LOG_LEVEL_NOTICE,
                      "  receiver %d sees no sender, no detail view", m_nDetailRecv);
        return false;
    }
    m_nViewMode = mode == 0 ? 0 : 1;
    return true;
}

bool MultiIRImgWidget::SetDetailRecv(int receiver)
{
    // Only a tested receiver with at least one beam can become the detail receiver; a refused
    // value keeps the old one.
    if (receiver < 0 || receiver >= TestedReceiverCount(g_stMultiIRInfo) ||
        ReceiverBeamCount(g_stMultiIRInfo, receiver) == 0)
        return false;
    m_nDetailRecv = receiver;
    return true;
}

void MultiIRImgWidget::StartRefreshTimer(int ms)
{
    WriteDebugLog(LOG_GUI, "MultiIRImgWidget::StartRefreshTimer", LOG_LEVEL_DETAIL, "start refreshTimer! %d ms", ms);
    refreshTimer->start(ms);
}

void MultiIRImgWidget::StopRefreshTimer()
{
    // The stop is logged only when the timer was running.
    if (refreshTimer->isActive()) {
        WriteDebugLog(LOG_GUI, "MultiIRImgWidget::StopRefreshTimer", LOG_LEVEL_DETAIL, "stop refreshTimer!!");
        refreshTimer->stop();
    }
}

bool MultiIRImgWidget::RefreshTimerActive() const
{
    return refreshTimer->isActive();
}

void MultiIRImgWidget::ResetImages()
{
    // m_SaveImage is kept, so a later save still writes the last composed copy.
    m_AnsysImage = QImage();
    m_SecondImage = QImage();
}

void MultiIRImgWidget::SetSN(const char *sn)
{
    // The number is only logged; a null pointer is logged as empty.
    WriteDebugLog(LOG_GUI, "MultiIRImgWidget::SetSN", LOG_LEVEL_DETAIL, "  SN == %s", sn ? sn : "");
}

void MultiIRImgWidget::UpdateImg()
{
    update();
}

int MultiIRImgWidget::FullScale() const
{
    // The full scale passed to CheckReceivers: 256 in 8-bit mode, otherwise 4096.
    return g_gui_nMultiIR8BitMode == 1 ? 256 : 4096;
}

int MultiIRImgWidget::MaxValue() const
{
    // The value at the top of each plot, 5000 when none is configured; every y scaling divides by
    // it.
    return g_gui_nMultiIRImgMaxValue > 0 ? g_gui_nMultiIRImgMaxValue : 5000;
}

BeamThresholds MultiIRImgWidget::Thresholds() const
{
    BeamThresholds t;
    t.basic = m_nBasicValue;
    t.diffPercent = m_nDiffPercent;
    t.comparePercent = m_nComparePercent;
    return t;
}

void MultiIRImgWidget::GetRecvInfo(QString &text) const
{
    const MULTIIRINFO &m = g_stMultiIRInfo;
    const int r = m_nDetailRecv;
    // An index of -1, set by each double-click, gives an empty text.
    if (r < 0 || r >= MULTIIR_MAX_RECV) {
        text.clear();
        return;
    }
    QString first, last;
    GetSensorSideInfo(m.startid[r], &first);
    GetSensorSideInfo(m.endid[r], &last);
    text = GetLangStr(584) + GetLangStr(554) + QStringLiteral(":") + first + QStringLiteral(";") + GetLangStr(585) +
           GetLangStr(554) + QStringLiteral(":") + last;
}

void MultiIRImgWidget::SetGeometryOfView(const MULTIIRINFO &m)
{
    // Detail view gives each beam the same whole number of pixels. A 1920 desktop with 64 beams
    // gives (1920 - 40) / 64 = 29, so the image is 1856 wide, with 20 pixels left for the scale.
    if (m_nViewMode == 0) {
        const int n = ReceiverBeamCount(m, m_nDetailRecv);
        const int p = n > 0 ? std::max((m_nDesktopWidth - 40) / n, 1) : 1;
        m_ImgSize = QSize(p * n, kImageH);
        m_ImgRect = QRect(QPoint(20, 0), m_ImgSize);
        m_SaveImgSize = QSize(m_ImgSize.width() + 40, 240);
        // The widget takes the full desktop width, but the saved copy holds only the image and its
        // margins. The second image's size is left as it was.
        m_WidgetSize = QSize(m_nDesktopWidth, 240);
        return;
    }
    // Normal view uses one pixel a beam; both images take the width SplitHalves gives and sit 240
    // pixels apart.
    const int n = SplitHalves(m).width();
    m_ImgSize = QSize(n, kImageH);
    m_ImgRect = QRect(QPoint(20, 0), m_ImgSize);
    m_SecondImgSize = QSize(n, kImageH);
    m_SecondImgRect = QRect(QPoint(20, 240), m_SecondImgSize);
    m_SaveImgSize = QSize(n + 40, 480);
    m_WidgetSize = QSize(n + 40, 480);
}

void MultiIRImgWidget::RenderImage(QImage &image, const MULTIIRINFO &m, const BeamValues &v, int from, int to,
                                   bool detail, const char *which)
{
    QPainter p;
    // A null or zero-size image cannot be painted on; the failure is logged and the image is left
    // as it is.
    if (!p.begin(&image)) {
        if (image.isNull())
            WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_TRACE, "  %s is NULL", which);
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_TRACE, "%s.width(%d), height(%d)", which, image.width(), image.height());
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_TRACE, "   painter.begin(%s) Error, %s", which,
                      detail ? "DetailView SingleImg" : "NormalView ");
        return;
    }
    const int h = kImageH, max = MaxValue();
    // Value 0 lands on row h and MaxValue on row 0, so 2500 of 5000 gives 200 - 100 = 100. The
    // product uses long long so it cannot overflow, and values above the maximum fall above the
    // image.
    auto yOf = [&](int value) { return h - static_cast<int>(static_cast<long long>(h) * value / max); };
    // Pixels a beam: in detail view, the image width over the beam count of receiver from; in
    // normal view, 1.
    const int step = detail ? image.width() / std::max(ReceiverBeamCount(m, from), 1) : 1;
    const BeamThresholds t = Thresholds();

    struct Beam {
        int x, w, value, average;
        BeamFlags flags;
    };
    QVector<QVector<Beam>> receivers;
    int x = 0;
    // x keeps running across receivers, so each receiver's beams follow the previous receiver's in
    // the same image.
    for (int r = from; r < to; ++r) {
        QVector<Beam> beams;
        const int n = ReceiverBeamCount(m, r);
        for (int k = 0; k < n; ++k) {
            const int s = m.startid[r] + k;
            // In detail view only the receiver's first and last beams count as edges; normal view
            // asks IsEdgeBeam for each sensor id.
            const bool edge = detail ? (k == 0 || k == n - 1) : IsEdgeBeam(m, r, s);
            beams.push_back({x, step, v.value(r, s), v.average(r, s), JudgeBeam(v, r, s, edge, t)});
            x += step;
        }
        receivers.push_back(beams);
    }

    // Each receiver gets its own stepped polyline with a flat piece for each beam, so the lines
    // never join across receivers.
    auto curve = [&](const char *colour, bool average) {
        p.setPen(QPen(QColor(colour), 1));
        for (const QVector<Beam> &beams : receivers) {
            QPolygon line;
            for (const Beam &b : beams) {
                const int y = yOf(average ? b.average : b.value);
                line << QPoint(b.x, y) << QPoint(b.x + b.w - 1, y);
            }
            if (!line.isEmpty())
                p.drawPolyline(line);
        }
    };
    // Current values are drawn in green, averages in dark magenta, and the basic value as a yellow
    // line across the image.
    curve("green", false);
    curve("darkmagenta", true);
    const int basicY = yOf(m_nBasicValue);
    p.setPen(QPen(QColor("yellow"), 1));
    p.drawLine(0, basicY, image.width() - 1, basicY);

    for (const QVector<Beam> &beams : receivers) {
        for (const Beam &b : beams) {
            // A bar hanging from the top shows, on the same scale, how far the value is from its
            // average; detail view shows 30 % of it. Red marks a fault, cyan a plain deviation.
            int bar = static_cast<int>(static_cast<long long>(h) * std::abs(b.value - b.average) / max);
            if (detail)
                bar = bar * 30 / 100;
            if (bar > 0)
                p.fillRect(QRect(b.x, 0, b.w, bar), QColor(b.flags.fault ? "red" : "cyan"));
            // Low beams are filled red from the basic line down, and neighbour faults from their
            // own value down. Both are clipped at row 0 and drawn after the bars, so they cover
            // them.
            if (b.flags.low && basicY < h)
                p.fillRect(QRect(b.x, std::max(basicY, 0), b.w, h - std::max(basicY, 0)), QColor("red"));
            const int valueY = std::max(yOf(b.value), 0);
            if (b.flags.neighbour && valueY < h)
                p.fillRect(QRect(b.x, valueY, b.w, h - valueY), QColor("red"));
        }
    }
}

void MultiIRImgWidget::paintEvent(QPaintEvent *)
{
    QPainter painter;
    // A failed begin is only logged. Judging, rebuilding the images and recording faults still
    // run; only drawing on the widget is skipped.
    if (!painter.begin(this))
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "  painter.begin(this) Error");
    // Before a test starts, nothing is judged or drawn.
    if (m_nTestStart == 0)
        return;

    const MULTIIRINFO &m = g_stMultiIRInfo;
    const BeamValues v = BeamValues::Snapshot(TestedReceiverCount(m));

    const ReceiverVerdict verdict = CheckReceivers(m, v, FullScale());
    // The saturated count is also kept in m_nHighRecvNum. The diff text is sent only when a pair
    // is found, so this paint does not clear an earlier message.
    m_nHighRecvNum = verdict.saturated;
    emit errRecvNumText(QString::number(verdict.saturated));
    emit waveHighText(verdict.waveHigh ? GetHtmlRedText(QStringLiteral("波形过高")) : QString());
    if (verdict.diffPair >= 0)
        emit recvDiffText(GetHtmlRedText(QStringLiteral("相邻接收管整体信号差异过大,编号为:") +
                                         QString::number(verdict.diffPair) + QStringLiteral("和") +
                                         QString::number(verdict.diffPair + 1)));

    // A receiver that lost its senders (another model) cannot be shown alone.
    if (m_nViewMode == 0 && ReceiverBeamCount(m, m_nDetailRecv) == 0)
        m_nViewMode = 1;
    // Recomputed on each paint from the current layout, after the view mode is settled.
    SetGeometryOfView(m);
    const bool detail = m_nViewMode == 0;
    if (detail) {
        setFixedSize(m_WidgetSize);
    } else {
        // The second image is rebuilt on each normal-view paint. An empty size is only logged, but
        // a failed allocation of a non-empty image ends the paint.
        m_SecondImage = QImage(m_SecondImgSize, QImage::Format_RGB32);
        if (m_SecondImgSize.isEmpty()) {
            WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_TRACE, " make m_SecondImage, width(%d), height(%d)",
                          m_SecondImgSize.width(), m_SecondImgSize.height());
        } else if (m_SecondImage.isNull()) {
            WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "new m_SecondImage Error!!");
            return;
        }
    }
    if (m_ImgSize.isEmpty())
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_TRACE, " make m_AnsysImage, width(%d), height(%d)", m_ImgSize.width(),
                      m_ImgSize.height());
    // Rebuilt on each paint under the same rule: an empty size is only logged, but a failed
    // allocation ends the paint.
    m_AnsysImage = QImage(m_ImgSize, QImage::Format_RGB32);
    if (!m_ImgSize.isEmpty() && m_AnsysImage.isNull()) {
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "new m_AnsysImage Error!!");
        return;
    }
    m_AnsysImage.fill(Qt::black);
    m_SaveImage = QImage(m_SaveImgSize, QImage::Format_RGB32);
    if (m_SaveImage.isNull()) {
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "new m_SaveImage Error!!");
        return;
    }
    // The light grey shows in the saved copy's margins around the black plots.
    m_SaveImage.fill(Qt::lightGray);

    const int faulty = CountFaultyBeams(m, v, Thresholds());
    // When the faulty count goes above MULTIIR_RESTART_AVG_ABOVE, the averages are reset, unless
    // g_gui_nSndInfoOpen is 1.
    if (faulty > MULTIIR_RESTART_AVG_ABOVE) {
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_TRACE,
                      "  Call IRMULTDeviceTest_Refresh to update Basic Value, Total ErrLight Num (%d), %s", faulty,
                      detail ? "DetailView" : "NormalView");
        if (g_gui_nSndInfoOpen != 1)
            IRMULTDeviceTest_ResetAvg();
    }

    if (detail) {
        RenderImage(m_AnsysImage, m, v, m_nDetailRecv, m_nDetailRecv + 1, true, "m_AnsysImage");
    } else {
        const HalfBeams halves = SplitHalves(m);
        RenderImage(m_AnsysImage, m, v, 0, halves.firstReceivers, false, "m_AnsysImage");
        m_SecondImage.fill(Qt::black);
        RenderImage(m_SecondImage, m, v, halves.firstReceivers, halves.receivers, false, "m_SecondImage");
    }

    // The saved copy is composed only while m_nTestStart is 1, with scales drawn to the save
    // height; other nonzero values still draw on screen.
    if (m_nTestStart == 1) {
        QPainter save(&m_SaveImage);
        DrawImages(save);
        DrawScale(save, m_SaveImgSize.height());
    }
    // The fault lists are filled on every paint of a running test, in either view.
    RecordFaultyBeams(m, v, Thresholds(), g_gui_listErrRecv, g_gui_listErrSend, g_gui_listErrValue);

    if (painter.isActive()) {
        DrawImages(painter);
        setFixedSize(m_WidgetSize);
        DrawScale(painter, m_WidgetSize.height());
    }
}

void MultiIRImgWidget::DrawImages(QPainter &p) const
{
    // Images are drawn unscaled at their rect's top-left corner; the second image only in normal
    // view.
    if (!m_AnsysImage.isNull())
        p.drawImage(m_ImgRect.topLeft(), m_AnsysImage);
    if (m_nViewMode != 0 && !m_SecondImage.isNull())
        p.drawImage(m_SecondImgRect.topLeft(), m_SecondImage);
}

void MultiIRImgWidget::DrawScale(QPainter &p, int height) const
{
    const MULTIIRINFO &m = g_stMultiIRInfo;
    const int scaleStep = g_gui_nMultiIR8BitMode == 1 ? 50 : 500;
    // The step is stored through const_cast because this method is const.
    const_cast<MultiIRImgWidget *>(this)->m_nScaleStep = scaleStep;
    const int max = MaxValue();
    // Pixels between marks: 200 * 500 / 5000 = 20, which gives 11 labels from 0 to 5000.
    const int q = kImageH * scaleStep / max;
    const QPen green(QColor("green"), 1), black(QColor("black"), 1);
    // The numbers get a font small enough for the widest to fit the 20
    // pixels left of the images, else the image covers its last digit.
    if (m_scaleFontMax != max || m_scaleFontStep != scaleStep) {
        m_scaleFont = FrameScaleFont(font(), max, scaleStep);
        m_scaleFontMax = max;
        m_scaleFontStep = scaleStep;
    }

    auto valueAxis = [&](int base) {
        p.save();
        p.setFont(m_scaleFont);
        for (int k = 0; k <= max / scaleStep; ++k) {
            // The marks climb q pixels at a time from base, with label k * step just below its
            // tick.
            const int y = base - k * q;
            p.setPen(black);
            p.drawText(QRect(0, y, kScaleWidth, std::max(q, 1)), Qt::AlignLeft | Qt::AlignTop,
                       QString::number(k * scaleStep));
            p.setPen(green);
            p.drawLine(10, y, 20, y);
        }
        p.restore();
    };

    if (m_nViewMode == 0) {
        const int r = m_nDetailRecv;
        const int n = ReceiverBeamCount(m, r);
        const int step = n > 0 ? m_ImgSize.width() / n : 0;
        for (int k = 0; k < n; ++k) {
            // Detail view draws a green line at each beam's left edge and stacks the beam's sensor
            // id below it, one column per beam.
            const int x = 20 + k * step;
            p.setPen(green);
            p.drawLine(x, 199, x, height);
            p.setPen(black);
            p.drawText(QRect(x, 199, step, 40), Qt::AlignHCenter | Qt::AlignTop, StackedDigits(m.startid[r] + k));
        }
        valueAxis(199);
        return;
    }

    const HalfBeams halves = SplitHalves(m);
    p.setPen(green);
    p.drawLine(20, 199, 20, height);
    // c adds up beam counts, so each line falls on a receiver's right edge at one pixel a beam,
    // and the receiver number sits near its middle. Each half counts from 0 because each has its
    // own image.
    auto receiverMarks = [&](int from, int to, int top, int bottom) {
        int c = 0;
        for (int j = from; j < to; ++j) {
            const int n = ReceiverBeamCount(m, j);
            c += n;
            p.setPen(green);
            p.drawLine(c + 20, top, c + 20, bottom);
            p.setPen(black);
            p.drawText(QRect(c - n / 2 + 20, top, 20, 40), Qt::AlignLeft | Qt::AlignTop, StackedDigits(j));
        }
    };
    // The first half's marks end at height - 240, above the second image; the second half's run
    // from its bottom row, 439, downward.
    receiverMarks(0, halves.firstReceivers, 199, height - 240);
    receiverMarks(halves.firstReceivers, halves.receivers, 439, height);
    valueAxis(199);
    valueAxis(439);
}

void MultiIRImgWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Every double-click clears the detail receiver; only a hit below sets it again.
    m_nDetailRecv = -1;
    if (m_nTestStart == 0) {
        update();
        return;
    }
    // A double-click in detail view returns to normal view.
    if (m_nViewMode == 0) {
        m_nViewMode = 1;
        emit showRecvImgWidget(true);
        emit recvInfoText(QString());
        update();
        return;
    }
    // In normal view the click position picks a receiver; a miss changes nothing else.
    const int hit = ReceiverAtNormalView(g_stMultiIRInfo, event->pos().x(), event->pos().y());
    if (hit >= 0) {
        m_nDetailRecv = hit;
        QString text;
        GetRecvInfo(text);
        emit recvInfoText(text);
        // update() only schedules the paint, so the mode set after it still applies to that paint.
        update();
        m_nViewMode = 0;
        emit showRecvImgWidget(false);
    }
    QWidget::mouseDoubleClickEvent(event);
}

int MultiIRImgWidget::SaveImgToFile()
{
    const char *fn = "MultiIRImgWidget::SaveImgToFile";
    if (m_nTestStart == 0)
        return -1;
    const QString folder = FromLocal8(g_gui_szMultiIRImgPath);
    // When m_askFileName is set, it replaces the file dialog; the dialog opens in the last folder
    // saved to.
    const QString name = m_askFileName ? m_askFileName(folder)
                                       : QFileDialog::getSaveFileName(nullptr, QString(), folder,
                                                                      QStringLiteral("PNG (*.png);;BMP (*.bmp)"));
    // -2 means no name was chosen; -1 means no test is running or the write failed.
    if (name.isEmpty())
        return -2;
    g_gui_szMultiImgName = name;
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  g_gui_szMultiImgName == %s", name.toLocal8Bit().constData());
    // Writes the copy composed in paintEvent, not what the widget shows.
    if (!m_SaveImage.save(name)) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "   save %s error", name.toLocal8Bit().constData());
        return -1;
    }
    // Keeps the folder part for the next dialog; a name without '/' is kept whole.
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    const QString kept = slash >= 0 ? name.left(slash) : name;
    CopyToBuffer(g_gui_szMultiIRImgPath, sizeof g_gui_szMultiIRImgPath, kept);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  nIndex: %d", slash);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  g_gui_szMultiIRImgPath: %s", g_gui_szMultiIRImgPath);
    return 0;
}
