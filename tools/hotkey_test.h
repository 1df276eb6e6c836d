// The pen and hotkey test: a full-screen page that shows what the board of
// one pool slot reports while the boards are in test status: every pen point
// with its pen data, the key and touch position of every hotkey press, the
// calibration points and the board's hotkey strips.
#pragma once

#include <QColor>
#include <QImage>
#include <QMap>
#include <QPair>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QWidget>
#include <array>
#include <vector>

#include "foundation/board_records.h"
#include "foundation/connect_info.h"
#include "touch/pub_com_class.h" // TESTPOINTINFO

class QFontMetrics;
class QPainter;
class QTimer;

// Pen kinds the page tells apart.
enum TestPenType : int {
    PEN_LEFTDOWN = 1,
    PEN_LEFTUP = 3,
    PEN_RIGHTDOWN = 4,
    PEN_RESERVED = 5,
    PEN_ERASER = 6,
    PEN_TRAY = 10,
    PEN_BRUSHDOWN = 11,
};

// How the page reads a point: by the slot's board kind and, for the
// composite boards, the signal's board-type argument (0 infrared, 1 EM).
enum class TestPointFamily { Infrared, Em, Other };
TestPointFamily TestPointFamilyOf(int slotBoardType, int signalBoardType);

// The colour of an infrared pen by its id; false for ids without a colour of
// their own (they keep the white pen).
bool InfraredPenColour(int penID, QColor *colour);

// The pen an EM point is drawn with (colour and width); false when the kind
// draws no point or the pen id has no colour of its own (then the white pen
// of width 2 stays, for the kinds that draw).
struct EmPenStyle {
    bool drawsPoint = false; // the kind draws the point at all
    bool ownColour = false;  // a colour of its own, else the white pen
    QColor colour;
    int width = 2;
};
EmPenStyle EmPenStyleFor(int slotBoardType, int penType, int penID);

// A coordinate as the page prints it: the board's value in the units of
// COMMON/frequencetimes.
int DisplayedCoordinate(int raw, int frequenceTimes);

// A pen frequency: base / periods, 0 for no periods.
double PenFrequency(int freqBase, int periods);

// The text id of a board kind, 0 for kinds without a name.
int BoardKindTextId(int boardType);

class HotKeyTest : public QWidget {
    Q_OBJECT
public:
    explicit HotKeyTest(QWidget *parent = nullptr);
    ~HotKeyTest() override;

    const QImage &image() const { return m_image; }
    int textX() const { return m_nTextX; }
    int rowY() const { return m_nRowY; }
    int sidePitch() const { return m_nSidePitch; }
    int levelPitch() const { return m_nLevelPitch; }
    bool isCalibrated() const { return m_nIsCalibrated == 1; }
    // Reports counted per pen (ids 1..10) since the last pen-speed update.
    const std::array<int, 10> &penSpeedCounts() const { return m_anPenSpeedCount; }
    // The text last written on the line with this baseline (empty when none
    // since the background was drawn).
    QString textAt(int y) const { return m_lines.value(y); }
    // A line's distance from its row as the page places it: the page's
    // 20-pixel line steps grow to hold a line of the 15-point font.
    int lineOffset(int steps) const { return steps * m_nLinePitch / 20; }
    // The box a text line's erase covers above and below its baseline.
    int boxAbove() const { return m_nBoxAbove; }
    int boxBelow() const { return m_nBoxBelow; }
    // The calibration points' labels as last written: each text, the box of
    // its font's ascent, descent and advance, and the point it labels.
    struct PointLabel {
        QString text;
        QRect box;
        QPoint point;
    };
    const std::vector<PointLabel> &pointLabels() const { return m_pointLabels; }

    Q_INVOKABLE void drawBackgroundImage();
    Q_INVOKABLE void drawAdjustPointImage(int comNo, int boardType, TESTPOINTINFO point);
    void drawAdjustPointImage(int comNo, int boardType, int penID, int MTPenID, int OrgX, int OrgY, int pixX, int pixY,
                              int penType, int inHotkey, int parm1, int parm2, int parm3, int parm4);
    Q_INVOKABLE void drawLeftKeyImage(int buttonNo, int posFlag, int offX, int offY, int parm1, int parm2);
    Q_INVOKABLE void drawRightKeyImage(int buttonNo, int posFlag, int offX, int offY, int parm1, int parm2);
    Q_INVOKABLE void drawLevelKeyImage(int buttonNo, int posFlag, int offX, int offY, int parm1, int parm2);
    Q_INVOKABLE void drawLeftKeyImageUp();
    Q_INVOKABLE void drawRightKeyImageUp();
    Q_INVOKABLE void drawLevelKeyImageUp();
    Q_INVOKABLE void drawPenUpImage();

public slots:
    void UpdatePenSpeed();

private slots:
    void hotkeytestSetFocus();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The records of the page's slot, copied under the pool's lock; valid is
    // false when gui_seqNo names no slot.
    struct Board {
        bool valid = false;
        CONNECTINFO ci{};
        HOTKEYINFO hk{};
        CALIBRATEINFO cal{};
    };
    static Board ReadBoard();
    void ComputeMembers(const Board &b);
    bool StripDrawn(const Board &b, int keyCount) const;
    void drawPoints();
    void drawKeyPress(int strip, int buttonNo, int posFlag, int offX, int offY, int parm1, int parm2);
    // Key i of a strip; the band all `keys` keys of it fill, outlines
    // included; what a calibration point's label keeps clear of besides the
    // points and the other labels.
    QRect keyRect(const Board &b, int strip, int i) const;
    QRect stripBand(const Board &b, int strip, int keys) const;
    std::vector<QRect> labelObstacles(const Board &b, const QFontMetrics &fm) const;
    void drawStripUp(int strip);
    void disWorkerea(QPainter &p, int buttonNo, int posFlag, int offX, int offY, int parm1, int parm2);
    void disWorkereaUp(QPainter &p);
    // Erases a text line: at least width wide, and wide enough for what is
    // written there now and for the text that follows (next).
    void clearTextLine(QPainter &p, int x, int y, int width, const QString &next = QString());
    void drawPenSpeed(QPainter &p);
    void beginPainter(QPainter &p);
    void drawTextLine(QPainter &p, int x, int y, const QString &text);
    // The part of the image changed since the last repaint request.
    void markDirty(const QRect &r);
    void flush();

    QImage m_image;
    int m_nTextX = 0;
    int m_nRowY = 0;
    QTimer *m_pFocusTimer = nullptr;
    QTimer *m_pPenSpeedTimer = nullptr;
    int m_nPenSpeedCount = 0;
    std::array<int, 10> m_anPenSpeedCount{};
    int m_nIsCalibrated = 0;
    int m_nLevelKeyGap = 4;
    int m_nSideKeyGap = 4;
    int m_nSideKeyWidth = 30;
    int m_nSidePitch = 0;
    int m_nLevelPitch = 0;
    int m_nLevelKeyHeight = 30;
    bool m_bEnded = false;
    QMap<int, QString> m_lines;
    // How far right of its start each line's text reaches, by (x, y), and
    // how wide the box it was last erased with was.
    QMap<QPair<int, int>, int> m_lineInk;
    QMap<QPair<int, int>, int> m_lineBox;
    std::vector<PointLabel> m_pointLabels;
    int m_nLinePitch = 20;
    int m_nBoxAbove = 20;
    int m_nBoxBelow = 5;
    QRegion m_dirty;
};
