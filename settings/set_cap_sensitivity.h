// The capacitive board's sensitivity (its LMD value, 0..255): applied now,
// saved in the board's firmware or restored to the board's default through
// the reader thread's request, the applied value also kept in
// serverconfig.dat under CAPPARAM/sensivityvalue.
//
// The board's default values live with board communication: the value last
// read from or saved to its flash is g_com_nCapLMD, the value read through
// the bootloader g_com_nCapLMDFlash; the panel mode is the nLMDValue byte of
// pool slot 0's connection record (the handshake reply's byte 17).
#pragma once

#include <QWidget>
#include <array>
#include <functional>

namespace Ui {
class SetCapSensitivity;
}
class QTimer;
class QPushButton;

// How the window reaches the board; the device layer's request by default.
struct CapLMDRequest {
    std::function<int(int operation, int value)> start; // 1 apply, 2 save, 3 default
    std::function<int()> status;                        // non-zero while pending
};
CapLMDRequest DeviceCapLMDRequest();

class SetCapSensitivity : public QWidget {
    Q_OBJECT
public:
    enum Action { Apply = 0, Save = 1, Default = 2 };

    explicit SetCapSensitivity(QWidget *parent = nullptr);
    ~SetCapSensitivity() override;

    void SetRequest(CapLMDRequest request) { m_request = std::move(request); }
    int mode() const { return m_nMode; }
    QTimer *pollTimer(Action a) const { return m_poll[a]; }
    QTimer *giveUpTimer(Action a) const { return m_giveUp[a]; }

    // Reads CAPPARAM/sensivityvalue and sets the slider.
    void ReadSensivityValue();

public slots:
    // Writes CAPPARAM/sensivityvalue. The quit sequence calls it, with the
    // board's flash value, while the window exists.
    void SaveSensivityValue(int value);

    void on_capSenSlider_valueChanged(int value);
    void on_capSenLineEdit_editingFinished();
    void on_okButton_clicked();
    void on_saveButton_clicked();
    void on_defaultButton_clicked();
    void SloTQueryTimerOut1();
    void SloTQueryTimerOut2();
    void SloTQueryTimerOut3();
    void SlotCloseQueryTimer1();
    void SlotCloseQueryTimer2();
    void SlotCloseQueryTimer3();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FitToTexts();
    void Run(Action a);
    void Poll(Action a);
    void GiveUp(Action a);
    std::array<QPushButton *, 2> Others(Action a) const;

    Ui::SetCapSensitivity *ui;
    int m_nMode = -1;
    CapLMDRequest m_request;
    std::array<QTimer *, 3> m_poll{};
    // One give-up timer per action, restarted by each click: an earlier
    // click's give-up can no longer end the poll of a later one.
    std::array<QTimer *, 3> m_giveUp{};
};
