// The factory test of single IR tubes on the motorised light-tube fixture:
// choose the tube type and switch the fixture's mode, turn the motor back,
// run a measurement, read gains and currents, watch the curve and its
// verdict, tune the pass thresholds and save a picture of the page.
#pragma once

#include <QDialog>

#include "tools/light_img_widget.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QStatusBar;
class QTextEdit;
class QTimer;

// The field texts a run needs, read as numbers.
struct LightRunFields {
    int scanCircle = 0;
    int stepNum = 0;
    int sampleCircle = 0;
    int centerSampleNum = 0;
};
// What is wrong with the fields at Start: 0 none; 1, 2, 3 the scan-cycle,
// step-count or sample-cycle field is empty; 4..7 the scan-cycle, step-count,
// sample-cycle or centre-sample field is no number; 8 the step count lies
// outside the fixture's range.
int CheckLightRunFields(const QString &scan, const QString &step, const QString &sample, const QString &centre,
                        LightRunFields *out);

class InfraredLightTest : public QDialog, public LightResultSink {
    Q_OBJECT
public:
    explicit InfraredLightTest(QWidget *parent = nullptr);
    ~InfraredLightTest() override;

    void ClearResultText() override;
    void AppendResultText(const QString &line) override;
    void SetSndElecText(int index, const QString &text) override;
    void RequestMotorReturn() override { DealWithReset(); }

    LightImgWidget *plot() const { return m_plot; }
    QTextEdit *resultBox() const { return m_result; }
    QLabel *statusLabel() const { return m_status; }
    QComboBox *typeCombo() const { return m_type; }
    QPushButton *startButton() const { return m_btnStart; }
    QPushButton *saveButton() const { return m_btnSave; }
    QPushButton *setButton() const { return m_btnSet; }
    QPushButton *resetButton() const { return m_btnReset; }
    QPushButton *stopButton() const { return m_btnStop; }
    QPushButton *forwardButton() const { return m_btnForward; }
    QPushButton *backwardButton() const { return m_btnBackward; }
    QProgressBar *progressBar() const { return m_progress; }
    QLineEdit *stepField() const { return m_leRotate; }
    QLineEdit *scanField() const { return m_leScanCircle; }
    QLineEdit *sampleField() const { return m_leSampleCircle; }
    QLineEdit *angleField() const { return m_leAngle; }
    QSlider *angleSlider() const { return m_slAngle; }
    QLineEdit *gainField(int i) const; // 0 test rcv, 1 test snd, 2 fixed rcv, 3 fixed snd
    QLineEdit *currentField(int i) const { return i == 0 ? m_leTestSndElec : m_leStdSndElec; }

public slots:
    void DealWithReset();
    void DealWithStart();
    void DealWithSave();
    void DealWithStepForward();
    void DealWithStepBackward();
    void DealWithStop();
    void DealWithSet();
    void StartTest();
    void UpdateProgress();
    void DealWithSelectLightType(int index);
    void SetMinValuePercentLineEditValue(int v);
    void SetMinAngelNeedLineEditValue(int v);
    void SetMinValueNeedLineEditValue(int v);
    void SlotMinValuePercentEditingFinished();
    void SlotMinAngelNeedEditingFinished();
    void SlotMinValueNeedEditingFinished();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The constructor's steps: the fields' ranges and first values, the rows
    // of the page, and what the controls are connected to.
    void SetUpFields();
    void BuildLayout();
    void ConnectSignals();
    void SetStatus(const QString &html);
    void Step(int sign, int labelId, const char *fn);
    void StopFixture(const char *fn);
    // Stops following a reset: another motor command took the motor over.
    void EndResetProgress();

    QComboBox *m_type;
    QPushButton *m_btnSet;
    QLineEdit *m_leCenterSample;
    QLineEdit *m_leRemark;
    QLineEdit *m_leScanCircle;
    QLineEdit *m_leRotate;
    QLineEdit *m_leSampleCircle;
    QLineEdit *m_leStdRcvGain;
    QLineEdit *m_leStdSndGain;
    QLineEdit *m_leTestSndElec;
    QLineEdit *m_leStdSndElec;
    QLineEdit *m_leTestRcvGain;
    QLineEdit *m_leTestSndGain;
    QLineEdit *m_lePercent;
    QSlider *m_slPercent;
    QLineEdit *m_leAngle;
    QSlider *m_slAngle;
    QLineEdit *m_leValue;
    QSlider *m_slValue;
    LightImgWidget *m_plot;
    QTextEdit *m_result;
    QPushButton *m_btnReset;
    QPushButton *m_btnStart;
    QPushButton *m_btnForward;
    QPushButton *m_btnBackward;
    QPushButton *m_btnStop;
    QPushButton *m_btnSave;
    QPushButton *m_btnClose;
    QStatusBar *m_statusBar;
    QLabel *m_status;
    QProgressBar *m_progress;
    QTimer *m_startTimer;
    QTimer *m_progressTimer;

    LightRunFields m_run;
    int m_nLightType = 0;
    int m_nResetTarget = 0;
    float m_fSndGain = 1.0f;
    float m_fRcvGain = 1.0f;
    float m_fStdSndGain = 1.0f;
    float m_fStdRcvGain = 1.0f;
};

// Makes the light-tube test available to the tray's opener.
void LightTestTool_Install();
