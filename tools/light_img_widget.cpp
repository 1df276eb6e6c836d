/*
 * Draws the light test's curve and its scale. When a run has finished, it evaluates the curve
 * once, reports the result through m_sink and asks once for the motor to turn back. A timer
 * started by StartRefreshTimer repaints the widget. Each paintEvent reads the fixture's samples
 * and flags from shared globals, rebuilds a 600×300 image holding the curve and its markers, and
 * draws the axes around it. The evaluation is kept in m_eval, so the markers, the axis labels and
 * SetTestResult all use the same figures.
 */
#include "tools/light_img_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QTimer>
#include <algorithm>
#include <map>

#include "boardcomm/ir_tube_test.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/misc_helpers.h"

namespace {

constexpr int kImgW = 600;
constexpr int kImgH = 300;

QString Two(double v)
{
    return QString::number(v, 'f', 2);
}

} // namespace

// The timer is a child of the widget and is deleted with it. Each timeout calls UpdateImg, which
// schedules a repaint.
LightImgWidget::LightImgWidget(QWidget *parent) : QWidget(parent), m_refreshTimer(new QTimer(this))
{
    setFixedSize(800, 350);
    connect(m_refreshTimer, &QTimer::timeout, this, &LightImgWidget::UpdateImg);
}

LightImgWidget::~LightImgWidget() = default;

void LightImgWidget::StartRefreshTimer(int ms)
{
    WriteDebugLog(LOG_GUI, "LightImgWidget::StartRefreshTimer", LOG_LEVEL_DETAIL,
                  "  Start refreshTimer! %d ms, LightDeviceTest", ms);
    // Calling this again restarts the timer with the new interval.
    m_refreshTimer->start(ms);
}

void LightImgWidget::UpdateImg()
{
    update();
}

float LightImgWidget::stepX(int step) const
{
    // m_fStepWidth is set by each paintEvent to 600 / n. With 1320 steps, step 660 lands at x =
    // 300; with no steps every x is 0.
    return static_cast<float>(step) * m_fStepWidth;
}

void LightImgWidget::mousePressEvent(QMouseEvent *event)
{
    m_nStartX = event->x();
    WriteDebugLog(LOG_GUI, "LightImgWidget::mousePressEvent", LOG_LEVEL_DETAIL, "  mousePress, startX:%d", m_nStartX);
    QWidget::mousePressEvent(event);
}

void LightImgWidget::FindMaxHalfMaxValueAngel(const QVector<int> &samples)
{
    static const char *const fn = "LightImgWidget::FindMaxHalfMaxValueAngel";
    // The thresholds are the ones the latest paintEvent read. The centre step is read from the
    // fixture's global at the moment of evaluation.
    m_eval = EvaluateLightCurve(samples, g_com_nTubeCenterStep.load(), m_thresholds);
    const LightEvaluation &e = m_eval;
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  NoiseValue:%d", e.noise);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  MaxValue calculate by program:%d, maxValuePosList.size():%d",
                  e.maxValue, 5);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  MaxValue:%d, CenterValueStep:%d, m_dCenterValueAngle:%f",
                  e.maxValue, e.centreStep, 0.0);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL,
                  "  nLeftMinValue:%d, nLeftMinValueStep:%d, LeftMinValueAngle:%f, adAngleError[%d]:%f", e.leftValue,
                  e.leftStep, 0.0, e.leftStep, LightAngleError(e.leftStep));
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL,
                  "  nRightMinValue:%d, nRightMinValueStep:%d, RightMinValueAngle:%f, adAngleError[%d]:%f",
                  e.rightValue, e.rightStep, 0.0, e.rightStep, LightAngleError(e.rightStep));
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  m_nCenterValueStep:%d", e.centreStep);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  m_nPhysicalCenterStep:%d", LightPhysicalCentre(m_nTotalStep));
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  Available Step Range:%d, MaxErrStepNumAllow:%d",
                  e.rightStep - e.leftStep, e.maxErrStepNumAllow);
    if (e.problem != LightProblem::None)
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "  curve not evaluable (%d), centerStep:%d",
                      static_cast<int>(e.problem), g_com_nTubeCenterStep.load());
}

void LightImgWidget::SetTestResult()
{
    static const char *const fn = "LightImgWidget::SetTestResult";
    // The raw currents are always logged, but without a sink nothing reaches the dialog. The
    // fields show the currents in mA, so raw 32768 shows as 165.
    const int testSnd = g_com_nTubeTestSnd.load();
    const int stdSnd = g_com_nTubeStdSnd.load();
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  TubeTestSndElec:%d, TubeStdSndElec:%d", testSnd, stdSnd);
    if (!m_sink)
        return;
    m_sink->SetSndElecText(0, QString::number(LightCurrentMa(testSnd), 'g', 6));
    m_sink->SetSndElecText(1, QString::number(LightCurrentMa(stdSnd), 'g', 6));
    const LightReport r = LightReportOf(m_eval, m_nLightType, m_nTotalStep, m_thresholds);
    // The box is rebuilt in order: cleared, then the heading, the report lines, and the coloured
    // verdict last.
    m_sink->ClearResultText();
    m_sink->AppendResultText(QStringLiteral("测试结果"));
    for (const QString &line : r.lines)
        m_sink->AppendResultText(line);
    m_sink->AppendResultText(r.pass ? GetHtmlGreenText(QStringLiteral("测试通过"))
                                    : GetHtmlRedText(QStringLiteral("测试不通过")));
}

void LightImgWidget::paintEvent(QPaintEvent *)
{
    static const char *const fn = "LightImgWidget::paintEvent";
    const int n = m_nTotalStep;
    // The points are reset on every paint and filled only when the run is complete. Until then the
    // polyline collapses onto the top-left corner, so the curve appears all at once.
    m_points = QVector<QPointF>(n > 0 ? n : 0, QPointF(0, 0));
    // Example: 1320 steps give about 0.4545 pixels per step.
    m_fStepWidth = n > 0 ? 600.0f / static_cast<float>(n) : 0.0f;

    m_Image = QImage(kImgW, kImgH, QImage::Format_RGB32);
    if (m_Image.isNull()) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  new m_Image error!!");
        return;
    }
    // Tube type 1 gets a white background; any other type gets grey.
    m_Image.fill(m_nLightType == 1 ? QColor(Qt::white) : QColor(128, 128, 128));

    // The thresholds are reread on every paint, so a changed setting applies to the next
    // evaluation.
    m_thresholds.minValuePercent = g_nMinValuePercent;
    m_thresholds.minValueNeed = m_nLightType == 1 ? g_nSendMinValue : g_nRecvMinValue;
    m_thresholds.minAngleNeed = m_nLightType == 1 ? g_nSendMinAngle : g_nRecvMinAngle;

    bool complete = false;
    if (m_nStartFlag == 1 && n > 0) {
        // The end report carries the centre step: a run is complete with all
        // its samples and that report, never with a previous run's centre.
        const std::map<int, int> values = IRTube_Values();
        const int size = static_cast<int>(values.size());
        // A run is complete only when there is a sample for every step and the run-ended flag is
        // 1.
        complete = size == n && g_com_nIRTubeRunEnded.load() == 1;
        QVector<int> samples(n, 0);
        for (int i = 0; i < n; ++i) {
            const auto it = values.find(i);
            // A step with no sample yet is read as 0.
            samples[i] = it == values.end() ? 0 : it->second;
        }
        // After the first write, m_nWritten equals size, so later paints of the same run write
        // nothing more.
        if (complete && g_nLightData == 1 && m_nWritten != size) {
            for (int i = 0; i < n; ++i) {
                WriteLightTestData("%d", samples[i]);
                ++m_nWritten;
            }
        }
        if (size > 0)
            WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_TRACE, "  g_mapIrTubeRotateNumAndValue.size() == %d", size);
        if (complete) {
            for (int i = 0; i < n; ++i) {
                WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_TRACE, "  Value[%d]:%d", i, samples[i]);
                m_points[i] = QPointF(static_cast<double>(stepX(i)), LightValueRow(samples[i]));
            }
            // The flag is cleared before evaluating, so repaints of the same run reuse m_eval
            // instead of reporting again.
            if (m_nNeedCalc == 1) {
                m_nNeedCalc = 0;
                FindMaxHalfMaxValueAngel(samples);
                SetTestResult();
            }
            // m_nResetTimes limits the motor-return request to one per run, however often the
            // widget repaints.
            if (m_nResetTimes == 0) {
                // The motor command waits for the fixture: not inside a paint.
                if (m_sink)
                    QTimer::singleShot(0, this, [this] {
                        // The sink is checked again when the deferred call runs, because it may
                        // have been cleared in between.
                        if (m_sink)
                            m_sink->RequestMotorReturn();
                    });
                ++m_nResetTimes;
            }
        }
    }

    {
        QPainter ip(&m_Image);
        if (m_nStartFlag == 1 && n > 0) {
            ip.setPen(QPen(m_nLightType == 1 ? Qt::darkMagenta : Qt::yellow));
            ip.drawPolyline(QPolygonF(m_points));
            if (complete) {
                // The centre line is drawn in red and the two edge lines in blue, at the steps the
                // evaluation chose.
                const int cx = static_cast<int>(stepX(m_eval.centreStep));
                const int lx = static_cast<int>(stepX(m_eval.leftStep));
                const int rx = static_cast<int>(stepX(m_eval.rightStep));
                ip.setPen(QColor("Red"));
                ip.drawLine(cx, 0, cx, kImgH - 1);
                ip.setPen(QColor("Blue"));
                ip.drawLine(lx, 0, lx, kImgH - 1);
                ip.drawLine(rx, 0, rx, kImgH - 1);
                ip.setPen(QPen(Qt::red, 1, Qt::DotLine));
                // The dotted rows come from LightValueRow, so a level above 5000 falls outside the
                // image.
                ip.drawLine(0, LightValueRow(m_eval.noise), kImgW, LightValueRow(m_eval.noise));
                ip.drawLine(0, LightValueRow(m_eval.maxValue), kImgW, LightValueRow(m_eval.maxValue));
                ip.setPen(QPen(Qt::green, 1, Qt::DotLine));
                ip.drawLine(0, LightValueRow(m_eval.minAvail), kImgW, LightValueRow(m_eval.minAvail));
            }
        }
    }

    QPainter p(this);
    DrawCoordinate(p, complete);
    DrawImage(p);
}

void LightImgWidget::DrawCoordinate(QPainter &p, bool complete)
{
    p.setBrush(Qt::NoBrush);
    // The scale's texts must fit their 30-pixel column ("5000").
    QFont font = p.font();
    font.setPixelSize(9);
    p.setFont(font);
    // The tick spacing is 300 * 500 / 5000 = 30 pixels. The loop draws 11 ticks, for 0 through
    // 5000.
    const int tick = 300 * 500 / LIGHT_FULL_SCALE;
    for (int k = 0; k <= LIGHT_FULL_SCALE / 500; ++k) {
        // k = 0 gives y = 299, and k = 10 gives y = -1, one row above the widget.
        const int y = 299 - k * tick;
        // The top line lies above the widget; its numbers start at its edge.
        const QRect below(0, std::max(y, 0), 30, tick);
        p.setPen(QPen(Qt::black, 1));
        p.drawText(below, Qt::AlignLeft | Qt::AlignTop, QString::number(k * 500));
        // The right column is shifted 629 pixels and widened by 60. It shows the mW/sr of each
        // tick: k = 1 gives 500, which is 0.94, and k = 0 gives -2.21.
        p.drawText(below.translated(629, 0).adjusted(0, 0, 60, 0), Qt::AlignLeft | Qt::AlignTop,
                   Two(LightPower(k * 500)));
        p.setPen(Qt::red);
        p.drawText(QRect(689, 0, 90, tick), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("mW/sr"));
        p.setPen(Qt::green);
        p.drawLine(15, y, 30, y);
        p.drawLine(629, y, 644, y);
    }
    p.setPen(Qt::black);
    if (complete) {
        // The three angle labels sit under the image from row 299, each placed at its own step's
        // x.
        p.drawText(QRect(static_cast<int>(stepX(m_eval.leftStep)) - 30, 299, 60, 40), Qt::AlignLeft | Qt::AlignTop,
                   "-" + Two(m_eval.leftAngle));
        p.drawText(QRect(static_cast<int>(stepX(m_eval.centreStep)) + 30, 299, 30, 40), Qt::AlignLeft | Qt::AlignTop,
                   QStringLiteral("0"));
        p.drawText(QRect(static_cast<int>(stepX(m_eval.rightStep)) + 30, 299, 60, 40), Qt::AlignLeft | Qt::AlignTop,
                   Two(m_eval.rightAngle));
    }
    // Example: 1320 steps × 0.13636364 is 180 degrees, so half is 90 and the end labels read -90
    // and 90.
    const int half = static_cast<int>(LIGHT_ANGLE_PER_STEP * static_cast<float>(m_nTotalStep)) / 2;
    p.drawText(QRect(30, 299, 60, 40), Qt::AlignLeft | Qt::AlignTop, "-" + QString::number(half));
    p.drawText(QRect(585, 299, 60, 40), Qt::AlignLeft | Qt::AlignTop, QString::number(half));

    // The red triangle points up at the physical centre step. Its tip is at row 299 and its base
    // at row 319.
    m_nPhysicalCenterStep = LightPhysicalCentre(m_nTotalStep);
    const float x = stepX(m_nPhysicalCenterStep);
    const QPointF tri[3] = {QPointF(x + 30, 299), QPointF(x + 20, 319), QPointF(x + 40, 319)};
    p.setPen(Qt::red);
    p.setBrush(Qt::red);
    p.drawPolygon(tri, 3);
    p.setBrush(Qt::NoBrush);
}

void LightImgWidget::DrawImage(QPainter &p)
{
    // The finished image is scaled into m_imgRect.
    p.drawImage(m_imgRect, m_Image);
}
