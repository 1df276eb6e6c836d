// The remote diagnosis: the boards reconnect with full logging for a while,
// then the logs are packed and mailed to the service team.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

class RemoteDiagnose : public QDialog {
    Q_OBJECT
public:
    explicit RemoteDiagnose(QWidget *parent = nullptr);
    ~RemoteDiagnose() override;

    // The mail: 0 sent, otherwise a code of MailResultText.
    int SendMail(const QString &subject, const QString &body, const QString &attachment);

    QLineEdit *input(int n) const { return m_edit[n]; }
    QPushButton *startButton() const { return m_start; }
    QLabel *statusLabel() const { return m_status; }
    QProgressBar *progressBar() const { return m_progress; }
    QTimer *startTimer() const { return m_pStartTimer; }
    QTimer *diagnoseTimer() const { return m_pDiagnoseTimer; }
    const QString &subject() const { return m_strSubject; }
    const QString &body() const { return m_strBody; }
    const QString &attachment() const { return m_strAttachment; }
    int diagnoseTime() const { return m_nDiagnoseTime; }

public slots:
    void DealWithStartDiagnose();
    void DealWithStart();
    void DealWithStop();
    void DealWithQuit() {}
    void ClearStatusText();
    void UpdateProgress();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void RestoreDebugLevel();

    QString m_strInput1, m_strInput2, m_strInput3;
    QString m_strSubject, m_strBody, m_strAttachment;
    int m_nProgress = 0;
    int m_nDiagnoseTime = 40000;
    int m_savedDebugLevel = -1; // the configured level while the diagnosis runs
    QTimer *m_pStartTimer = nullptr;
    QTimer *m_pDiagnoseTimer = nullptr;
    QTimer *m_pClearTimer = nullptr;
    QTimer *m_pProgressTimer = nullptr;
    QLineEdit *m_edit[3] = {};
    QPushButton *m_start = nullptr;
    QLabel *m_status = nullptr;
    QProgressBar *m_progress = nullptr;
};
