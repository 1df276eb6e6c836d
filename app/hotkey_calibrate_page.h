// The factory's full-screen page that measures the hotkey strips: the
// operator touches the first and last key of each strip the board
// information names; the strip geometry and key rectangles follow.
#pragma once

#include <QDialog>
#include <functional>

#include "app/calibration_sampler.h"
#include "app/hotkey_geometry.h"

class QTimer;

class HotkeyCalibrate : public QDialog {
    Q_OBJECT
public:
    explicit HotkeyCalibrate(QWidget *parent = nullptr);

    void OnInitDialog();
    void StartFlashTimer();
    void OnWBClicked(int x, int y);
    void ResetPenState();
    void GotoNextPoint(int x, int y);
    void SetQuit() { m_bQuit = 1; }
    // Called once the key table has been computed from the touched keys
    // (the burning dialog then offers to write it).
    void SetOnFinished(std::function<void()> f) { m_onFinished = std::move(f); }
    // Closes a page a newer one replaces, leaving the boards' calibration to
    // the new page (its opener has just started it again).
    void Discard()
    {
        m_bEnded = true;
        close();
    }

    int paintCount() const { return m_nPaintCount; }
    bool isFinished() const { return m_bCalibrateOk != 0; }
    const CALPOINT *points() const { return m_points; }
    QTimer *flashTimer() const { return m_pFlashTimer; }

public slots:
    void FlashCalibrate();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void Frame();
    void Close();
    QPoint LabelPos(int entry) const;

    CALPOINT m_points[HOTKEY_CAL_POINTS] = {};
    CalibrationSampler m_sampler;
    int m_nAdjustCount = 0;
    int m_nPaintCount = 0;
    bool m_bSampling = false;
    int m_bQuit = 0;
    int m_bCalibrateOk = 0;
    int m_nQuitFrames = 0, m_nOkFrames = 0;
    int m_nScreenW = 0, m_nScreenH = 0;
    QRect m_centre;
    int m_nBlinkCount = 0;
    bool m_bEnded = false;
    QTimer *m_pFlashTimer = nullptr;
    std::function<void()> m_onFinished;
};
