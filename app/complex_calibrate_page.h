// The factory's full-screen page that relates a composite board's EM pen
// coordinates to its IR frame's: four corner targets touched with the pen,
// seen by both sensors, give the EM-to-IR map the board keeps in flash.
#pragma once

#include <QDialog>
#include <functional>

#include "app/composite_sampler.h"

class QTimer;

class ComplexBrdCalibrate : public QDialog {
    Q_OBJECT
public:
    explicit ComplexBrdCalibrate(QWidget *parent = nullptr);

    void OnInitDialog();
    void StartFlashTimer();
    // kind 1 EM, 0 IR.
    void OnWBClicked(int kind, int x, int y);
    void GotoNextPoint(int emX, int emY, int irX, int irY);
    void SetBoardConnected(int n) { m_bBoardConnected = n; }
    void SetQuit() { m_bQuit = 1; }
    // Closes a page a newer one replaces, leaving the boards' calibration to
    // the new page (its opener has just started it again).
    void Discard()
    {
        m_bEnded = true;
        close();
    }
    // Runs once the map is computed (the burning dialog enables its buttons).
    void SetOnFinished(std::function<void()> f) { m_onFinished = std::move(f); }

    int paintCount() const { return m_nPaintCount; }
    bool isFinished() const { return m_bCalibrateOk != 0; }
    const CompositeSampler &sampler() const { return m_sampler; }
    QRect targetRect(int i) const { return m_target[i]; }
    QTimer *flashTimer() const { return m_pFlashTimer; }

public slots:
    void FlashCalibrate();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void Frame();
    void EndAndClose();

    CALPOINT m_em[COMPOSITE_TARGETS] = {};
    CALPOINT m_ir[COMPOSITE_TARGETS] = {};
    CompositeSampler m_sampler;
    int m_nAdjustCount = 0;
    int m_nPaintCount = 0;
    bool m_bSampling = false;
    int m_bQuit = 0, m_bCalibrateOk = 0, m_bBoardConnected = 1;
    int m_nQuitFrames = 0, m_nLostFrames = 0, m_nOkFrames = 0;
    int m_nScreenW = 0, m_nScreenH = 0;
    QRect m_target[COMPOSITE_TARGETS];
    QRect m_centre;
    int m_nBlinkCount = 0;
    bool m_bEnded = false;
    QTimer *m_pFlashTimer = nullptr;
    std::function<void()> m_onFinished;
};
