// The linear test: a full-screen page that plots every raw, uncalibrated
// point of one board as a red pixel, so that straight strokes show how
// straight the board reports them.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

// Height of the control strip above the image.
constexpr int LINEAR_STRIP_HEIGHT = 200;
constexpr int LINEAR_RANGE_DEFAULT = 20000;
constexpr int LINEAR_RANGE_MIN = 1000;
constexpr int LINEAR_RANGE_MAX = 65535;

// Where raw (x, y) of a board with the raw ranges rangeX x rangeY lands in an
// image of imgSize: scaled, and turned round on an axis whose flag is 0 (the
// board's axis runs against the screen's). False for a range of 0 or below.
// The point may lie outside the image.
bool LinearCoordConversion(int x, int y, int rangeX, int rangeY, QSize imgSize, int rlFlag, int udFlag, QPoint *out);

// The file the page saves its image into (relative to the working folder):
// the page's title, "_", the board's kind, the date, "_", the time without
// colons, ".png".
QString LinearSaveFileName(const QString &title, const QString &boardDesc, const QDateTime &now);

class LinearTest : public QWidget {
    Q_OBJECT
public:
    explicit LinearTest(QWidget *parent = nullptr);
    ~LinearTest() override;

    // 0 and the image point, or -1 when a range is 0 or below.
    int CoordConversion(int x, int y, QPoint *out) const;

    const QImage &image() const { return m_image; }
    QRect imageRect() const { return m_imgRect; }
    QString boardDesc() const { return m_strBoardDesc; }
    QSlider *widthSlider() const { return m_widthSlider; }
    QSlider *heightSlider() const { return m_heightSlider; }
    QLineEdit *widthEdit() const { return m_widthEdit; }
    QLineEdit *heightEdit() const { return m_heightEdit; }
    QPushButton *clearButton() const { return m_clearBtn; }
    QPushButton *saveButton() const { return m_saveBtn; }
    QPushButton *quitButton() const { return m_quitBtn; }

public slots:
    void DrawPoint(int boardType, int x, int y);
    int DealWithClear();
    int DealWithSave();
    int DealWithQuit();
    void SetScreenWidthLineEditValue(int nValue);
    void SetScreenHeightLineEditValue(int nValue);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildPage();
    // The tested board's connection number (0 when its slot is gone).
    int ComNo() const;

    QPushButton *m_quitBtn = nullptr;
    QPushButton *m_clearBtn = nullptr;
    QPushButton *m_saveBtn = nullptr;
    QLabel *m_widthLabel = nullptr;
    QLabel *m_heightLabel = nullptr;
    QLabel *m_boardLabel = nullptr;
    QLineEdit *m_widthEdit = nullptr;
    QLineEdit *m_heightEdit = nullptr;
    QSlider *m_widthSlider = nullptr;
    QSlider *m_heightSlider = nullptr;
    QGroupBox *m_groupBox = nullptr;

    int m_nSeqNo = -1; // the pool slot of the tested board
    int m_nScreenWidth = LINEAR_RANGE_DEFAULT;
    int m_nScreenHeight = LINEAR_RANGE_DEFAULT;
    QSize m_imgSize;
    QRect m_imgRect;
    QImage m_image;
    QString m_strBoardDesc;
    bool m_bEnded = false;
};
