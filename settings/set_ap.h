// The access-point dialog: the Wi-Fi names and passwords of the access point
// (2.4 and 5 GHz), its address, the PC's address on its network and the
// NDEF text; applied to the access point, serverconfig.dat and the board's
// NFC module, and shown as a QR code.
//
// The apply's progress count belongs to the dialog (m_nApplyCount): a second
// dialog starts its own 50 seconds.
#pragma once

#include <QDialog>
#include <QImage>
#include <QString>

#include "foundation/config_globals.h"

namespace Ui {
class SetAP;
}
class QTimer;

class SetAP : public QDialog {
    Q_OBJECT
public:
    // Ticks of 1000 ms between the network script's start and the test.
    static constexpr int kApplyTicks = 50;
    // NFC polls that may find the NFC thread ended before the write counts
    // as failed.
    static constexpr int kNfcDeadTicks = 3;

    explicit SetAP(QWidget *parent = nullptr);
    ~SetAP() override;

    // Reads the access point into g_stAPInfo and the pages (mode 1).
    void GetValue();
    // 0 when the entries are complete, else -1 with the problem shown.
    int CheckInput();
    void InitPageValue();
    void FillAPInfo(APINFO *info) const;
    void StartApplyProgress();
    // Encodes the text and shows the symbol on the QR page.
    void ShowQRCode(const QString &text);
    void ClearQRPicture();

    QTimer *nfcTimer() const { return m_pNfcTimer; }
    QTimer *progressTimer() const { return m_pProgressTimer; }
    int applyCount() const { return m_nApplyCount; }
    const QImage &qrImage() const { return m_qrImage; }

public slots:
    void on_setBtn_clicked();
    void on_markButton_clicked();
    void on_returnButton_clicked();
    void on_showPswBox_clicked(bool checked);
    void on_showPswBox_2_clicked(bool checked);
    void on_lineEditPwd_editingFinished();
    void on_lineEditPwd_5G_editingFinished();
    void SlotChangeButtonSkin();
    void SlotSetToNFCStatus();
    void slotUpdateProgressBarTimeout();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void Status(const QString &html);
    // Widens the window and its status line to the longest status text, and
    // the check boxes to their texts.
    void FitStatusLine();
    void ShortPasswordNotice(const QString &text);
    void StartNfcWrite();

    Ui::SetAP *ui;
    int m_nMode;
    QString strIP, strSSID, strPasswd, strSSID_5G, strPasswd_5G, strNdef, strApIP;
    QTimer *m_pNfcTimer;
    QTimer *m_pProgressTimer;
    QImage m_qrImage;
    int m_nApplyCount = 0;
    int m_nNfcDeadPolls = 0;
};
