// The full-screen page on which the user calibrates one board: targets on
// the board's screen, the samples of each target turned into a calibration
// point by CalibrationSampler, the sequence of the page's kind, and at the end
// the calibration stored in the pointer pipeline, serverconfig.dat and, for
// HID boards, the board's flash.
#pragma once

#include <QDialog>
#include <QString>
#include <vector>

#include "app/calibration_sampler.h"
#include "boardcomm/flash_records.h"

class QTimer;
class QPainter;

// Flash save states shown by the page besides the board's own status.
constexpr int CAL_FLASH_FAILED = -1;
constexpr int CAL_FLASH_SKIPPED = -2; // the board's calibration writes are used up

// Whether a finished page closes on this repaint: okFrames repaints in the
// finished state; hid: the board keeps its calibration in flash; request:
// the slot's pending flash write (1 pending, 0 done); status: the page's last
// poll result (or CAL_FLASH_*); done: the poll saw the request completed.
bool CalFinishedMayClose(int okFrames, bool hid, bool noDriver, int request, int status, bool done);

// Draws a target's number centred in its circle, in the painter's font made
// smaller where the number would not fit (two digits in a 25 px circle).
void DrawNumberInCircle(QPainter &p, const QRect &circle, int number);

class Calibrate : public QDialog {
    Q_OBJECT
public:
    explicit Calibrate(QWidget *parent = nullptr);
    ~Calibrate() override;

    void OnInitDialog();
    void StartFlashTimer();
    void OnWBClicked(int x, int y);
    void ResetPenState();
    void SetBoardConnected(int n);
    // Esc or the board's quit request.
    void SetQuit() { m_bQuit = 1; }
    // Closes a page a newer one replaces, leaving the boards' calibration to
    // the new page (its opener has just started it again).
    void Discard()
    {
        m_bEnded = true;
        close();
    }
    // The boards this page put into calibration; each is ended with the page
    // (by default the board of the page's slot).
    void SetStartedBoards(std::vector<int> comNos) { m_startedComNos = std::move(comNos); }

    CalKind kind() const { return m_kind; }
    const CalibrationSequence &sequence() const { return m_seq; }
    const CalibrationSampler &sampler() const { return m_sampler; }
    int paintCount() const { return m_seq.paintCount(); }
    bool isSampling() const { return m_bSampling; }
    bool isFinished() const { return m_bCalibrateOk != 0; }
    int flashSaveStatus() const { return m_nFlashSaveStatus; }
    // The calibration was stored (pipeline, serverconfig.dat, flash request).
    bool isSaved() const { return m_bSaved; }
    bool showsAutoCal() const { return m_bShowAutoCal; }
    const AUTOCALIPARAM &autoCalParam() const { return m_anAutoCalParam; }
    int blinkCount() const { return m_nBlinkCount; }
    const HotkeyPictureSet &pictures() const { return m_pics; }
    QRect targetRect(int index) const { return m_aTargetRect[index]; }
    QRect gridRect(int index) const { return m_aGridRect[index]; }
    QTimer *flashTimer() const { return m_pFlashTimer; }

public slots:
    void FlashCalibrate();
    void SaveCalibrate();
    void CalibrateSetFocus();
    void CheckCalFlashSaveStatus();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void SetHotkeyPictureInfo();
    void StartSequence();
    CalLimits Limits() const;
    // The end states, counted on each 50 ms tick.
    void Frame();
    void EndAndClose();
    void EndCalibration();

    void DrawTargets(QPainter &p);
    void DrawNotifyInfo(QPainter *p);
    void VantrelBoardDrawNotifyInfo(QPainter *p);
    void DrawLabels(QPainter &p);
    void DrawLabel(QPainter &p, int entry, CALPOINT point, int shift);
    void DrawStripHints(QPainter &p);
    void DrawVantrelTargets(QPainter &p);
    void DrawVantrelHotkeys(QPainter &p);
    void DrawEndStates(QPainter &p);
    void DrawCurrentTarget(QPainter &p);
    void DrawPicture(QPainter &p, const QString &name, const char *fallback, QPoint at);
    QRect CentreRect() const;
    QPen MainPen() const;

    CalKind m_kind = CalKind::Standard;
    CalibrationSampler m_sampler;
    CalibrationSequence m_seq;
    bool m_bSampling = false;
    int m_nScreenW = 0, m_nScreenH = 0;
    QRect m_aTargetRect[11];
    QRect m_aGridRect[CAL_GRID_TARGETS];
    bool m_bVantrel = false;
    int m_bQuit = 0;
    int m_bCalibrateOk = 0;
    int m_bBoardConnected = 1;
    int m_nQuitFrames = 0, m_nLostFrames = 0, m_nOkFrames = 0;
    int m_nFlashSaveStatus = 0;
    bool m_bFlashSaveDone = false;
    int m_nBlinkCount = 0;
    bool m_bShowAutoCal = false;
    AUTOCALIPARAM m_anAutoCalParam{};
    HotkeyPictureSet m_pics;
    std::vector<int> m_startedComNos;
    bool m_bEnded = false;
    bool m_bSaved = false;
    QTimer *m_pFlashTimer = nullptr;
    QTimer *m_pSaveTimer = nullptr;
    QTimer *m_pFocusTimer = nullptr;
    QTimer *m_pFlashSaveTimer = nullptr;
};
