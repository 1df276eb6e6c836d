// The packet-loss test: asks the board behind the wireless dongle for a
// number of data packages and shows, once a second, how many of them came.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QRegExpValidator;
class QTimer;

constexpr int PKT_LOSS_MAX_COUNT = 255;
// How long a dongle test may take to end once asked to stop.
constexpr int PKT_LOSS_STOP_WAIT_MS = 5000;

// The time a test of count packages is given: 8 ms a package and 5 s.
int PktLossTestTimeMs(int count);
// The result line for the counters of the dongle test.
QString PktLossRateText(int received, int needed);

class PktLossTestDlg : public QDialog {
    Q_OBJECT
public:
    explicit PktLossTestDlg(QWidget *parent = nullptr);
    ~PktLossTestDlg() override;

    QLineEdit *countEdit() const { return m_lePktNum; }
    QLabel *result() const { return m_result; }
    QPushButton *startButton() const { return m_startBtn; }
    QPushButton *quitButton() const { return m_quitBtn; }
    QTimer *refreshTimer() const { return m_refreshTimer; }
    QTimer *testTimer() const { return m_testTimer; }
    QTimer *startTestTimer() const { return m_startTestTimer; }
    bool isTesting() const { return m_nIsTesting == 1; }
    int savedConnectNum() const { return m_nSavedConnectNum; }

public slots:
    void DealWithStart();
    void DealWithQuit();
    void UpdatePktLossRate();
    void StartTest();
    void EndTest();
    void SetStartBtnEnabled(bool enabled);
    // The allowed-connection count the main window took away while the
    // dialog is open; the close puts it back.
    void SetSavedConnectNum(int count);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Stops the timers and a running dongle test, and waits for its thread,
    // so the dongle's port is free again.
    void StopTest(const char *fn);

    int m_nTotalPktNum = 0;
    int m_nIsTesting = 0;
    int m_nSavedConnectNum = -1; // -1: nothing taken
    QTimer *m_refreshTimer;
    QTimer *m_testTimer;
    QTimer *m_startTestTimer;
    QLineEdit *m_lePktNum;
    QRegExpValidator *m_validator;
    QLabel *m_result;
    QPushButton *m_startBtn;
    QPushButton *m_quitBtn;
};
