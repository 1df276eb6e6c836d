// The multi-point IR frame test window: chooses the frame model, holds the
// test settings, starts and stops the frame test, and shows the signal
// image beside the receiver grid; opens the fault list, the sender grid and
// the draw-line window.
#pragma once

#include <QDialog>
#include <QPointer>

#include "boardcomm/irmult_frame_test.h"
#include "tools/multi_ir_test_rules.h"
#include "touch/irengine/pcb_types.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;
class MultiIRImgWidget;
class RecvImgWidget;
class SendImgWidget;
class ErrSendDetailDlg;
class setLightOpenCloseTime;

class MultiIRTest : public QDialog {
    Q_OBJECT
public:
    explicit MultiIRTest(QWidget *parent = nullptr);
    ~MultiIRTest() override;

    // The board layer the window talks to (tests give a fake).
    void SetService(FrameTestService service) { m_service = std::move(service); }

    Q_INVOKABLE void SetStartBtnEnabled(bool enabled);
    Q_INVOKABLE void SetStartBtnFocus();
    Q_INVOKABLE void StartCheckConnectTimer(int ms);
    Q_INVOKABLE void SetSubTypeComboEnabled(bool enabled);
    void SetImgDetailRecv(int receiver);
    void SetRecvInfoText(const QString &text);
    void ShowRecvImgWidget(bool show);
    void GetRecvInfoText(QString &text);
    void SetImgViewMode(int mode);
    void SetErrRecvNumText(const QString &text);
    void SetWaveHighText(const QString &text);
    void SetRecvDiffText(const QString &text);

    // For tests and the result file.
    bool TestRunning() const { return m_nTestRunning; }
    // Waiting for a stopped test to let the frame go.
    bool AwaitingRelease() const;
    int BoardType() const { return m_nBoardType; }
    const char *SerialNumber() const { return m_pcSN; }
    QString StatusText() const;
    QPushButton *button(const char *name) const;
    QComboBox *modelCombo() const { return m_pModelCombo; }
    MultiIRImgWidget *imageWidget() const { return m_pImage; }
    RecvImgWidget *recvGrid() const { return m_pRecvGrid; }
    setLightOpenCloseTime *lightTimeWidget() const;

public slots:
    int DealWithStart();
    int DealWithQuit();
    int DealWithStop();
    int DealWithSave();
    int DealWithDetail();
    int DealWithSndInfo();
    int DealWithDrawLine();
    int DealWithLightTime();
    int StartTest();
    void ShowImage();
    void ResetBrdInfo(int index);
    void SetIntervalLineEditValue(int v);
    void SetDiffPercentLineEditValue(int v);
    void SetComparePercentLineEditValue(int v);
    void SetBaicValueLineEditValue(int v);
    void SetConnectStatus();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // What waits for the stopped test to let the frame go.
    enum class AfterRelease { Nothing, DrawLine, RestartScan };
    // Stops a running test; true when the board layer was asked to.
    bool StopTest(const char *fn);
    // Runs `then` once the frame is free: at once, or from the release poll
    // with every button disabled meanwhile. The user-interface thread never
    // waits for the frame.
    void AwaitRelease(AfterRelease then);
    void CheckRelease();
    int RunAfterRelease(AfterRelease then);
    int StartLineTest();
    void BuildWidgets();
    // BuildWidgets' steps.
    void MakeButtons();
    void MakeSettingsAndImages();
    void LayOutPage();
    void StartFailed(int textId);
    void StopForFailure(const char *why, int textId);
    void SetStatus(const QString &html);
    void LogCurrentInfo(const char *title);
    void ApplyButtons(const FrameTestButtons &b);

    FrameTestService m_service;
    bool m_nTestRunning = false;
    int m_nLinkStatus = 0;
    int m_nBoardType = 0;
    char m_pcSN[30] = {};
    char m_pcSubType[20] = {};
    QString m_strFirmwareName;
    int m_nDiffPercent = 15;
    int m_nComparePercent = 33;
    int m_nBasicValue = 500;
    PCBDESIGNINFO *m_pDesign = nullptr;
    int m_nDesktopWidth = 0;
    int m_nDesktopHeight = 0;

    QPushButton *m_pStartBtn = nullptr;
    QPushButton *m_pStopBtn = nullptr;
    QPushButton *m_pDetailBtn = nullptr;
    QPushButton *m_pSndInfoBtn = nullptr;
    QPushButton *m_pDrawLineBtn = nullptr;
    QPushButton *m_pSaveBtn = nullptr;
    QPushButton *m_pQuitBtn = nullptr;
    QPushButton *m_pLightTimeBtn = nullptr;
    QComboBox *m_pModelCombo = nullptr;
    QSlider *m_pIntervalSlider = nullptr;
    QSlider *m_pDiffSlider = nullptr;
    QSlider *m_pBasicSlider = nullptr;
    QSlider *m_pCompareSlider = nullptr;
    QLineEdit *m_pIntervalEdit = nullptr;
    QLineEdit *m_pDiffEdit = nullptr;
    QLineEdit *m_pBasicEdit = nullptr;
    QLineEdit *m_pCompareEdit = nullptr;
    QLineEdit *m_pCountEdit = nullptr;
    QLabel *m_pWaveLabel = nullptr;
    QLabel *m_pDiffLabel = nullptr;
    QLabel *m_pInfoLabel = nullptr;
    QLabel *m_pStatusLabel = nullptr;
    MultiIRImgWidget *m_pImage = nullptr;
    RecvImgWidget *m_pRecvGrid = nullptr;
    QPointer<SendImgWidget> m_pSendGrid;
    QPointer<ErrSendDetailDlg> m_pErrDetail;
    QPointer<setLightOpenCloseTime> m_SetLightTimeWidget;
    QTimer *startTimer = nullptr;
    QTimer *showImageTimer = nullptr;
    QTimer *checkConnectTimer = nullptr;
    QTimer *releaseTimer = nullptr;
    AfterRelease m_afterRelease = AfterRelease::Nothing;
};
