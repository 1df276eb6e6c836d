// The signal picture of the multi-point IR frame test: for every beam the
// latest value and the running average the test worker keeps, the basic
// level and the bars of faulty beams. The normal view shows all receivers in
// two images, one pixel column per beam; the detail view one receiver
// across the desktop. Every paint judges the frame (beam_evaluation.h) and
// reports to the test window through the signals.
#pragma once

#include <QFont>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>

#include "tools/beam_evaluation.h"

class QTimer;

// The font of the value scale's numbers (0, step, 2 x step ... up to
// maxValue): the widest fits the 20 pixels left of the images, and a number
// fits the rows between two marks.
QFont FrameScaleFont(QFont font, int maxValue, int step);

class MultiIRImgWidget : public QWidget {
    Q_OBJECT
public:
    explicit MultiIRImgWidget(QWidget *parent = nullptr);
    ~MultiIRImgWidget() override;

    void SetTestStart(int start) { m_nTestStart = start; }
    int TestStart() const { return m_nTestStart; }
    // 1 normal view, 0 detail view. The detail view of a receiver without
    // senders is refused (false), the view stays as it was.
    bool SetViewMode(int mode);
    int ViewMode() const { return m_nViewMode; }
    // The receiver of the detail view; false for one without senders.
    bool SetDetailRecv(int receiver);
    int DetailRecv() const { return m_nDetailRecv; }
    void SetDiffPercent(int v) { m_nDiffPercent = v; }
    void SetComparePercent(int v) { m_nComparePercent = v; }
    void SetBasicValue(int v) { m_nBasicValue = v; }
    int HighRecvNum() const { return m_nHighRecvNum; }
    void StartRefreshTimer(int ms);
    void StopRefreshTimer();
    bool RefreshTimerActive() const;
    void ResetImages();
    void SetSN(const char *sn);
    // Where the receiver of the detail view lies: its first and last sender.
    void GetRecvInfo(QString &text) const;
    // 0 saved, -1 not running or the save failed, -2 cancelled.
    int SaveImgToFile();
    // The picture as saved (valid after a paint while a test is shown).
    const QImage &SaveImage() const { return m_SaveImage; }
    // Asks for the file name of SaveImgToFile (a save-file dialog unless
    // replaced); an empty name cancels.
    void SetFileNameAsker(std::function<QString(const QString &folder)> ask) { m_askFileName = std::move(ask); }

public slots:
    void UpdateImg();

signals:
    // The test window's fields: the saturated receiver count, the two
    // messages, the receiver information, and whether the tube status grid
    // shows.
    void errRecvNumText(const QString &text);
    void waveHighText(const QString &text);
    void recvDiffText(const QString &text);
    void recvInfoText(const QString &text);
    void showRecvImgWidget(bool show);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    struct Curves;
    void SetGeometryOfView(const MULTIIRINFO &m);
    void RenderImage(QImage &image, const MULTIIRINFO &m, const BeamValues &v, int from, int to, bool detail,
                     const char *which);
    void DrawImages(QPainter &p) const;
    void DrawScale(QPainter &p, int height) const;
    int FullScale() const;
    int MaxValue() const;
    BeamThresholds Thresholds() const;

    int m_nTestStart = 0;
    int m_nViewMode = 1;
    int m_nDetailRecv = 0;
    int m_nDiffPercent = 15;
    int m_nComparePercent = 33;
    int m_nBasicValue = 500;
    int m_nHighRecvNum = 0;
    int m_nScaleStep = 500;
    // The value scale's font for the scale it was worked out for.
    mutable QFont m_scaleFont;
    mutable int m_scaleFontMax = -1;
    mutable int m_scaleFontStep = -1;
    int m_nDesktopWidth = 0;
    int m_nDesktopHeight = 0;
    QImage m_AnsysImage;
    QImage m_SecondImage;
    QImage m_SaveImage;
    QSize m_ImgSize;
    QRect m_ImgRect;
    QSize m_SecondImgSize;
    QRect m_SecondImgRect;
    QSize m_SaveImgSize;
    QSize m_WidgetSize;
    QTimer *refreshTimer = nullptr;
    std::function<QString(const QString &)> m_askFileName;
};
