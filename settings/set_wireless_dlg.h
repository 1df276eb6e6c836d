// The wireless pairing dialog: the boards the dongle has bound (up to 5) and
// the ones it hears unbound (up to 10), one row each; the checked rows are
// bound under the typed description, the others unbound.
//
// The newer RF module binds several boards, so its rows are check boxes; the
// older module binds one, so its rows are radio buttons of which one is
// checked. However the dialog closes (button, Esc, window close), it gives
// the dongle's port back and restarts the scan.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QVector>

#include "tools/dongle_signal_test.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;
class QGroupBox;
class QButtonGroup;

class SetWirelessDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxActive = 5;
    static constexpr int kMaxInactive = 10;

    explicit SetWirelessDlg(QWidget *parent = nullptr);
    ~SetWirelessDlg() override;

    int activeCount() const { return m_nActNum; }
    int totalCount() const { return m_nTotalNum; }
    QAbstractButton *rowButton(int row) const { return m_rowButtons.value(row); }
    QLineEdit *rowEdit(int row) const { return m_rowEdits.value(row); }
    QLabel *statusLabel() const { return m_statusLabel; }
    QPushButton *searchButton() const { return m_searchBtn; }
    QPushButton *bindButton() const { return m_bindBtn; }
    QPushButton *signalButton() const { return m_signalBtn; }
    QPushButton *closeButton() const { return m_closeBtn; }
    DongleSignalTest *signalTest() const { return m_signalTest.data(); }

public slots:
    // Builds the rows from the dongle's current tables.
    void ShowInitialNodeInfo();
    void UpdateNodeList();
    void DealWithSearchAgain();
    void StartSearchAgainTimer();
    void StartBindTimer();
    void DealWithBind();
    void DealWithRemoveBrd();
    void DealWithBrdSelectChange(bool checked);
    void DealWithDongleSignal();
    void DealWithQuit();
    // Esc and the dialog's own rejection end pairing as a close does.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void BuildRows();
    void RemoveRows();
    void EnableButtons();
    void BindFailed(int row, const char *what);
    // Gives the port back and restarts the scan, once per showing.
    void EndPairing();

    int m_nActNum = 0;
    int m_nUnactNum = 0;
    int m_nTotalNum = 0;
    QVector<QAbstractButton *> m_rowButtons;
    QVector<QLineEdit *> m_rowEdits;
    QGroupBox *m_groupBox;
    QVBoxLayout *m_rowsLayout;
    QButtonGroup *m_group = nullptr;
    QPushButton *m_searchBtn;
    QPushButton *m_bindBtn;
    QPushButton *m_signalBtn;
    QPushButton *m_closeBtn;
    QLabel *m_statusLabel;
    QTimer *m_searchTimer;
    QTimer *m_bindTimer;
    QTimer *m_refreshTimer;
    QTimer *m_removeTimer;
    bool m_bEnded = false;
    QPointer<DongleSignalTest> m_signalTest;
};
