// The tube open/close time setter of the multi-point IR frame test: how long
// a single tube is switched on and off during a scan, sent to the frame with
// its side gains in one increment record.
#pragma once

#include <QWidget>
#include <functional>

#include "boardcomm/flash_records.h"

namespace Ui {
class setLightOpenCloseTime;
}
class QLineEdit;
class QSlider;
class QTimer;

// The last times set, kept for the run: open coarse (us), open fine (ns),
// close coarse (us), close fine (ns).
extern int g_gui_nLightOpenBig;
extern int g_gui_nLightOpenSmall;
extern int g_gui_nLightCloseBig;
extern int g_gui_nLightCloseSmall;
// 1 while the setter is open.
extern int g_gui_nSetLightTimeOpen;

// The record the Set button sends: the side gains (ints 16..19 of the first
// frame's configuration for a bulk frame, else 0) and the four times.
INCRINFO LightTimeRecord(int boardType, const int config[28], int openBig, int openSmall, int closeBig, int closeSmall);

class setLightOpenCloseTime : public QWidget {
    Q_OBJECT
public:
    explicit setLightOpenCloseTime(QWidget *parent = nullptr);
    ~setLightOpenCloseTime() override;

    void SetBoardType(int type) { m_nBoardType = type; }
    // How the record reaches the frame and how its result is read (tests
    // replace them).
    void SetSender(std::function<int(const INCRINFO &)> send, std::function<int()> status);
    QString StatusText() const;

public slots:
    void on_setBtn_clicked();
    void on_quitBtn_clicked();
    void CheckSetStatus();
    void DealWithTimeOut();
    void SliderValueChanged(int value);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct Field {
        QSlider *slider;
        QLineEdit *edit;
        int *global;
    };
    // Places the status line where its longest text fits; returns the window
    // size that holds it (at least 400 x 300).
    QSize FitStatusLine();

    Ui::setLightOpenCloseTime *ui;
    Field m_fields[4];
    int m_nBoardType = 0;
    QTimer *m_pPollTimer = nullptr;
    QTimer *m_pTimeOut = nullptr;
    std::function<int(const INCRINFO &)> m_send;
    std::function<int()> m_status;
};
