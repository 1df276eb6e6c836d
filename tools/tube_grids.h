// The tube views of the multi-point IR frame test beside the signal image:
// the receiver grid (a circle per receiver around the frame, red when it
// sees no usable sender), the sender grid over the whole desktop (an ellipse
// per sender, red when judged faulty, with the PCB boundaries) and the list
// of faulty beams the signal image recorded.
#pragma once

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "tools/frame_layout.h"

class QTimer;
class MultiIRImgWidget;

class RecvImgWidget : public QWidget {
    Q_OBJECT
public:
    explicit RecvImgWidget(QWidget *parent = nullptr);

    // Lays the grid out for the frame of the moment (every test start).
    void OnInitWidget();
    void SetShowFlag(int flag) { m_nShowFlag = flag; }
    int ShowFlag() const { return m_nShowFlag; }
    void SetBasicValue(int value) { m_nBasicValue = value; }
    // The signal image a double-clicked receiver is shown in.
    void SetSignalImage(MultiIRImgWidget *image);
    int SelectIndex() const { return m_nSelectIndex; }
    const RecvGridLayout &Layout() const { return m_layout; }
    // Fault flags of the last paint, per cell.
    int FaultFlag(int cell) const;

public slots:
    void UpdateWidget();

signals:
    // A receiver was chosen and its detail view is shown.
    void receiverSelected(int receiver, const QString &info);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    RecvGridLayout m_layout;
    int m_nHoverIndex = -1;
    int m_aFaultFlag[RECV_GRID_CELLS] = {};
    int m_nShowFlag = 0;
    int m_nSelectIndex = -1;
    int m_nBasicValue = 0;
    QTimer *m_pRefreshTimer = nullptr;
    QPointer<MultiIRImgWidget> m_pSignalImage;
};

class SendImgWidget : public QWidget {
    Q_OBJECT
public:
    explicit SendImgWidget(QWidget *parent = nullptr);

    void OnInitWidget();
    const SendGridLayout &Layout() const { return *m_layout; }
    int FaultFlag(int sender) const;
    int NeighbourFault(int sender) const;

public slots:
    void UpdateWidget();

signals:
    // The grid closed: the test window shows itself again.
    void backToTestWindow();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::unique_ptr<SendGridLayout> m_layout;
    int m_nHoverIndex = -1;
    QRect m_rcHoverLabel;
    std::vector<int> m_aFaultFlag;
    std::vector<int> m_aNeighbourFault;
    QTimer *m_pRefreshTimer = nullptr;
};

class ErrSendDetailDlg : public QDialog {
    Q_OBJECT
public:
    ErrSendDetailDlg();
    const QImage &Image() const { return m_pErrImage; }

signals:
    void backToTestWindow();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QImage m_pErrImage;
};
