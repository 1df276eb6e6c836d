// Simulated hotkeys: runs the function of a hotkey of a given solution as if
// the key had been pressed, without a board.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTimer;

// How long the result of a send stays on the status line.
constexpr int SIMULATE_STATUS_MS = 5000;

// A field's text as a decimal number; false when it is none.
bool ParseDecimalField(const QString &text, int *value);

class SimulateHotkey : public QDialog {
    Q_OBJECT
public:
    explicit SimulateHotkey(QWidget *parent = nullptr);
    ~SimulateHotkey() override;

    QLineEdit *solutionEdit() const { return m_leHotkeySolution; }
    QLineEdit *keyEdit() const { return m_leKeyNo; }
    QLabel *statusLine() const { return m_statusLabel; }
    QPushButton *sendButton() const { return m_sendBtn; }
    QPushButton *quitButton() const { return m_quitBtn; }
    QTimer *statusTimer() const { return m_statusTimer; }

public slots:
    int DealWithSend();
    int DealWithQuit();
    void ClearStatusText();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPushButton *m_sendBtn;
    QPushButton *m_quitBtn;
    QLineEdit *m_leHotkeySolution;
    QLineEdit *m_leKeyNo;
    QStatusBar *m_statusBar;
    QLabel *m_statusLabel;
    QTimer *m_statusTimer;
};
