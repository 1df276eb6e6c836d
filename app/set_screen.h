// The screen assignment dialog: which screen each connected board covers,
// the start of one board's calibration, and the classroom presets.
#pragma once

#include <QDialog>
#include <QPointer>
#include <map>
#include <string>
#include <vector>

#include "touch/connect_pool.h"

struct BOARDPOSINFO;
class Calibrate;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QRadioButton;

// Copies text into dest (size bytes, NUL-terminated), cut so that no UTF-8
// character is split.
void CopyTextCut(char *dest, size_t size, const char *text);

// The screen each board is given by the board-to-screen table, filling or
// taking over entries for boards the table lacks; sns are the connected
// boards' serial numbers in row order. Per row: 1 main screen, 2 second
// screen, 0 the board keeps the screen it has. An entry is taken over only
// when no connected board matches it.
std::vector<int> MatchBoardScreens(BOARDPOSINFO table[2], const std::vector<std::string> &sns, int screenCount);

class SetScreen : public QDialog {
    Q_OBJECT
public:
    explicit SetScreen(QWidget *parent = nullptr);
    ~SetScreen() override;

    void OnInitDialog();

    void CreateCalibrate();

    QComboBox *screenCombo(int seq) const { return m_combo[seq]; }
    QPushButton *calibrateButton(int seq) const { return m_calibrateBtn[seq]; }
    QPushButton *saveButton(int seq) const { return m_saveBtn[seq]; }
    QPushButton *applyButton(int seq) const { return m_applyBtn[seq]; }
    QRadioButton *kindButton(int calibrateMode) const;
    Calibrate *calibratePage() const;
    QDialog *presetDialog() const { return m_preset.data(); }
    const QString &mainScreenText() const { return m_mainText; }

public slots:
    void SetScreenParam(int nSeqNo);
    void SlotSelectScreen(int index);
    void SlotCalibrateDialog();
    void SlotSaveDialog();
    void SlotSetDialog();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // One board's row of the dialog.
    void AddBoardRow(QWidget *boards, QVBoxLayout *list, int seq, const std::string &recordSn, int screen);
    int SenderSeq(const std::map<QObject *, int> &map) const;
    bool OnMainScreen(int seq) const;
    void OpenPresetDialog(QDialog *dlg, bool applying);

    QString m_mainText;
    QString m_subText;
    QLabel *m_label[POOL_SLOT_NUM] = {};
    QComboBox *m_combo[POOL_SLOT_NUM] = {};
    QPushButton *m_calibrateBtn[POOL_SLOT_NUM] = {};
    QPushButton *m_saveBtn[POOL_SLOT_NUM] = {};
    QPushButton *m_applyBtn[POOL_SLOT_NUM] = {};
    std::map<QObject *, int> m_calibrateMap, m_saveMap, m_applyMap, m_comboMap;
    int m_seq = 0;
    QPointer<Calibrate> m_calibrate;
    QPointer<QDialog> m_preset;
    QRadioButton *m_defaultKind = nullptr;
    QRadioButton *m_cornerKind = nullptr;
    QRadioButton *m_21Kind = nullptr;
    QPushButton *m_close = nullptr;
};

// The dialog the tray opened last (the preset dialogs show it again).
SetScreen *CurrentSetScreen();
