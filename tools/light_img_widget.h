// The intensity-versus-angle plot of the light-tube test: repaints every
// 100 ms while a run is shown, and once the run's samples are complete and
// its end report is in, draws the curve with its markers, evaluates it once,
// writes the report into the test dialog and asks it to turn the motor back.
#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QVector>
#include <QWidget>

#include "tools/light_eval.h"

class QTimer;

// What the plot reports to (the light-tube test dialog).
class LightResultSink {
public:
    virtual ~LightResultSink() = default;
    virtual void ClearResultText() = 0;
    virtual void AppendResultText(const QString &line) = 0;
    // 0: the tested sender's current, 1: the fixed sender's.
    virtual void SetSndElecText(int index, const QString &text) = 0;
    // Turns the motor back after a run; called once per run, after the paint.
    virtual void RequestMotorReturn() = 0;
};

class LightImgWidget : public QWidget {
    Q_OBJECT
public:
    explicit LightImgWidget(QWidget *parent = nullptr);
    ~LightImgWidget() override;

    void SetResultSink(LightResultSink *sink) { m_sink = sink; }
    void SetTotalStep(int n) { m_nTotalStep = n; }
    void SetStartFlag(int v) { m_nStartFlag = v; }
    void SetResetTimes(int v) { m_nResetTimes = v; }
    void SetNeedCalc(int v) { m_nNeedCalc = v; }
    void SetLightType(int v) { m_nLightType = v; }
    void SetNoiseValue(int v) { m_eval.noise = v; }
    void ClearImage() { m_Image = QImage(); }
    // Starts a run's count of samples written to the light data file again.
    void ResetWrittenCount() { m_nWritten = 0; }
    void StartRefreshTimer(int ms);

    // Where the plot image lies on the widget.
    QRect imageRect() const { return m_imgRect; }
    int totalStep() const { return m_nTotalStep; }
    int startFlag() const { return m_nStartFlag; }
    int needCalc() const { return m_nNeedCalc; }
    const LightEvaluation &evaluation() const { return m_eval; }
    // Image x of a step.
    float stepX(int step) const;

public slots:
    void UpdateImg();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void FindMaxHalfMaxValueAngel(const QVector<int> &samples);
    void SetTestResult();
    void DrawCoordinate(QPainter &p, bool complete);
    void DrawImage(QPainter &p);

    LightResultSink *m_sink = nullptr;
    QImage m_Image;
    QRect m_imgRect{30, 0, 600, 300};
    int m_nTotalStep = 1320;
    int m_nLightType = 0;
    int m_nStartFlag = 0;
    int m_nNeedCalc = 1;
    int m_nResetTimes = 0;
    int m_nWritten = 0;
    float m_fStepWidth = 0.0f;
    LightThresholds m_thresholds;
    LightEvaluation m_eval;
    int m_nPhysicalCenterStep = 0;
    int m_nStartX = 0;
    QVector<QPointF> m_points;
    QTimer *m_refreshTimer;
};
