// The board-information burning dialog: detects the one HID board in burn
// mode, lists the models of its family, takes and checks a serial number,
// writes the board information into the board's flash, lets the operator
// calibrate the hotkey strips (or the composite board) and writes the key
// table, and can read the flash back. It works on g_stBoardInfo and
// g_stKeyInfo; the rules live in board_info_rules.h.
#pragma once

#include <QDialog>
#include <QPointer>

#include "foundation/board_info.h"

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTextEdit;
class QTimer;

// The detected board type; -1 until a board has been detected.
extern int g_nBoardType;

class BurnBoardInfo : public QDialog {
    Q_OBJECT
public:
    enum Button { Detect = 0, Write = 1, Calibrate = 2, Quit = 3, Read = 4, Burn = 5, Composite = 6 };

    explicit BurnBoardInfo(QWidget *parent = nullptr);
    ~BurnBoardInfo() override;

    void ClearInfo();
    void ClearSubTypeCombo();
    void ClearBoardTypeEdit();
    void SetButtonEnabled(int which, bool enable);
    void SetEditReadOnly(int which, bool readOnly);
    void CalcTotalHotkeyNum();
    bool ButtonEnabled(int which) const;

    QString StatusText() const;
    QString ParameterText() const;
    QString ReadBackText() const;
    QComboBox *SubTypeBox() const { return m_subType; }
    QLineEdit *SerialEdit() const { return m_serialEdit; }
    QCheckBox *SerialBox() const { return m_serialBox; }
    QTimer *WriteTimer() const { return m_timerD; }
    QTimer *BurnTimer() const { return m_timerE; }

public slots:
    int SetBoardDetailInfo();
    void ResetInfo(int index);
    int DealWithWrite();
    int DealWithWriteDefaultParam();
    int DealWithSerialNum(const QString &text);
    int DealWithCalibrate();
    int DealWithRead();
    int DealWithWriteHotkey();
    int DealWithQuit();
    int RefreshStatusText();
    int DealWithBurn();
    int DealWithBurnWindows();
    int WriteHotkeyWindows();
    int CheckUsbLineOn();
    int CheckUsbLineOff();
    int DealWithMultiCalibrate();
    int DealWithIsNeedSN(int state);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void LayOutForm(QLabel *typeLabel, QLabel *serialLabel);
    void ConnectControls();
    void SetSubTypeInfo(int boardType);
    int GetBoardInfo(int boardType, BOARDINFO *out);
    int CheckSerialNum();
    int WriteKeys();
    void ShowStatus(const QString &html);
    void ShowStepThen(int textId, QTimer *next);
    void AppendLines(QTextEdit *box, const QStringList &lines);
    void ShowSerialBox(bool show);

    bool m_bHotkeyCoordInvalid = true;
    bool m_bSerialSaved = false;
    char m_acSavedSerial[32] = {};
    int m_anStripCoord[12] = {};
    int m_counts[3] = {};

    QPushButton *m_buttons[7] = {};
    QLineEdit *m_boardTypeEdit = nullptr;
    QComboBox *m_subType = nullptr;
    QLabel *m_countLabels[3] = {};
    QTextEdit *m_params = nullptr;
    QTextEdit *m_readBack = nullptr;
    QHBoxLayout *m_serialRow = nullptr;
    QLineEdit *m_serialEdit = nullptr;
    QCheckBox *m_serialBox = nullptr;
    QStatusBar *m_statusBar = nullptr;
    QLabel *m_status = nullptr;
    QTimer *m_timerA = nullptr;
    QTimer *m_timerB = nullptr;
    QTimer *m_timerC = nullptr;
    QTimer *m_timerD = nullptr;
    QTimer *m_timerE = nullptr;
};
