/*
 * Builds the linear-test page and draws into it. Each raw point given to DrawPoint is scaled by
 * the width and height ranges picked on the two sliders, mirrored on any axis whose calibration
 * flag for the board's pool slot is 0, and set as one red pixel of a desktop-wide image below the
 * control strip. The pool is read under its lock when the page is built, for the board type, and
 * again for each point, for the flags. The slot taken at construction is used throughout. Clear
 * refills the image, Save writes it as a PNG, and every way of closing ends the board's
 * linear-test status once.
 */
#include "tools/linear_test.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "app/gui_globals.h"
#include "foundation/debug_log.h"
#include "foundation/lang_text.h"
#include "platform/display.h"
#include "touch/connect_pool.h"
#include "touch/service_modes.h"

namespace {

// Text ids passed to GetLangStr for the title, buttons and labels; the title id also starts the
// saved file's name.
constexpr int kTitleId = 570;
constexpr int kQuitId = 10;
constexpr int kClearId = 569;
constexpr int kSaveId = 478;
constexpr int kWidthId = 567;
constexpr int kHeightId = 568;
constexpr int kBoardId = 91;
// Fill of an empty image, both at start and on Clear.
const QColor kBackground(192, 192, 192);

} // namespace

bool LinearCoordConversion(int x, int y, int rangeX, int rangeY, QSize imgSize, int rlFlag, int udFlag, QPoint *out)
{
    // Checked before dividing, so a zero range never reaches the division.
    if (rangeX <= 0 || rangeY <= 0)
        return false;
    const double wi = imgSize.width();
    const double hi = imgSize.height();
    // Scales raw values to image pixels: x 5000 of a 20000 range on a 1920-wide image gives sx
    // 480.
    const double sx = double(x) * wi / rangeX;
    const double sy = double(y) * hi / rangeY;
    // A flag of 0 mirrors the axis: with rlFlag 0, the sx of 480 becomes 1920 - 480 = 1440.
    const double px = rlFlag != 0 ? sx : wi - sx;
    const double py = udFlag != 0 ? sy : hi - sy;
    // Raw values far beyond the range would not fit an int.
    const auto clampToInt = [](double v) { return static_cast<int>(std::trunc(std::max(-1e9, std::min(1e9, v)))); };
    // out may be null; then only the result of the range check is reported.
    if (out)
        *out = QPoint(clampToInt(px), clampToInt(py));
    return true;
}

QString LinearSaveFileName(const QString &title, const QString &boardDesc, const QDateTime &now)
{
    // The board text runs straight into the date with no separator; only the time loses its
    // colons.
    return title + QLatin1Char('_') + boardDesc + now.date().toString(Qt::ISODate) + QLatin1Char('_') +
           now.time().toString(QStringLiteral("hh:mm:ss")).remove(QLatin1Char(':')) + QStringLiteral(".png");
}

LinearTest::LinearTest(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(GetLangStr(kTitleId));
    BuildPage();
}

LinearTest::~LinearTest() = default;

int LinearTest::ComNo() const
{
    // Reads under the pool's lock; a slot that is no longer valid gives 0.
    std::lock_guard<PoolMutex> g(g_cPool.Lock());
    return IsValidSeq(m_nSeqNo) ? g_cPool.ConInfo[m_nSeqNo].comNo : 0;
}

void LinearTest::BuildPage()
{
    m_strBoardDesc.clear();
    // Marks this page as the open tool widget; closeEvent sets it back to WIDGET_NONE.
    gui_WidgetType = WIDGET_LINEAR_TEST;
    // The opener has made gui_seqNo name a connected board; the page keeps
    // its slot, so a later change of gui_seqNo does not move the test.
    m_nSeqNo = IsValidSeq(gui_seqNo) ? gui_seqNo : -1;

    auto button = [this](int textId) {
        auto *b = new QPushButton(GetLangStr(textId), this);
        b->setFixedHeight(40);
        b->setMinimumWidth(120);
        return b;
    };
    m_quitBtn = button(kQuitId);
    m_clearBtn = button(kClearId);
    m_saveBtn = button(kSaveId);
    m_saveBtn->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));

    m_widthLabel = new QLabel(GetLangStr(kWidthId), this);
    m_heightLabel = new QLabel(GetLangStr(kHeightId), this);
    // Only the type is copied inside the lock, and the name lookup runs after it is released; -1
    // stands for no valid slot.
    int boardType = -1;
    {
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        if (IsValidSeq(m_nSeqNo))
            boardType = g_cPool.ConInfo[m_nSeqNo].boardType;
    }
    m_strBoardDesc = GetBoardTypeName(boardType);
    m_boardLabel = new QLabel(GetLangStr(kBoardId) + m_strBoardDesc, this);

    auto edit = [this] {
        // The edits are read-only mirrors of the sliders and start at the same default value.
        auto *e = new QLineEdit(QString::number(LINEAR_RANGE_DEFAULT), this);
        e->setReadOnly(true);
        e->setFixedWidth(100);
        return e;
    };
    m_widthEdit = edit();
    m_heightEdit = edit();
    auto slider = [this] {
        auto *s = new QSlider(Qt::Horizontal, this);
        s->setRange(LINEAR_RANGE_MIN, LINEAR_RANGE_MAX);
        s->setValue(LINEAR_RANGE_DEFAULT);
        return s;
    };
    m_widthSlider = slider();
    m_heightSlider = slider();
    // The setValue calls above run before the connects, so the setters never see the starting
    // value; this keeps the ranges equal to it.
    m_nScreenWidth = m_nScreenHeight = LINEAR_RANGE_DEFAULT;

    auto *widthRow = new QHBoxLayout;
    widthRow->addWidget(m_widthLabel);
    widthRow->addWidget(m_widthEdit);
    widthRow->addWidget(m_widthSlider);
    widthRow->addStretch();
    auto *heightRow = new QHBoxLayout;
    heightRow->addWidget(m_heightLabel);
    heightRow->addWidget(m_heightEdit);
    heightRow->addWidget(m_heightSlider);
    heightRow->addStretch();
    auto *sliders = new QVBoxLayout;
    sliders->addLayout(widthRow);
    sliders->addLayout(heightRow);
    sliders->addStretch();
    m_groupBox = new QGroupBox(this);
    m_groupBox->setFixedHeight(100);
    auto *boxColumn = new QVBoxLayout(m_groupBox);
    boxColumn->addWidget(m_boardLabel);
    boxColumn->addLayout(sliders);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_clearBtn);
    buttons->addStretch();
    buttons->addWidget(m_saveBtn);
    buttons->addStretch();
    buttons->addWidget(m_quitBtn);
    auto *page = new QVBoxLayout(this);
    page->addWidget(m_groupBox);
    page->addLayout(buttons);
    page->addStretch();

    // The page covers the whole virtual desktop. The width is at least 1 and the height at least
    // the strip plus 1, so the image below the strip is never empty.
    const tavimo::platform::ScreenRect desk = tavimo::platform::VirtualDesktop(tavimo::platform::display());
    const int w = std::max(1, desk.width);
    const int h = std::max(LINEAR_STRIP_HEIGHT + 1, desk.height);
    m_imgSize = QSize(w, h - LINEAR_STRIP_HEIGHT);
    // The rect spans the same w x (h - strip) pixels as m_imgSize, so paintEvent draws the image
    // one-to-one.
    m_imgRect = QRect(QPoint(0, LINEAR_STRIP_HEIGHT), QPoint(w - 1, h - 1));
    m_image = QImage(m_imgSize, QImage::Format_RGB32);
    m_image.fill(kBackground);
    setFixedSize(w, h);

    connect(m_clearBtn, &QPushButton::clicked, this, &LinearTest::DealWithClear);
    connect(m_saveBtn, &QPushButton::clicked, this, &LinearTest::DealWithSave);
    connect(m_quitBtn, &QPushButton::clicked, this, &LinearTest::DealWithQuit);
    // A slider move changes both the shown number and the range used for later points; points
    // already drawn stay where they are.
    connect(m_widthSlider, &QSlider::valueChanged, this, &LinearTest::SetScreenWidthLineEditValue);
    connect(m_heightSlider, &QSlider::valueChanged, this, &LinearTest::SetScreenHeightLineEditValue);
}

int LinearTest::CoordConversion(int x, int y, QPoint *out) const
{
    const char *fn = "LinearTest::CoordConversion";
    if (m_nScreenWidth <= 0 || m_nScreenHeight <= 0) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "m_nScreenWidth(%d), m_nScreenHeight(%d)", m_nScreenWidth,
                      m_nScreenHeight);
        return -1;
    }
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_TRACE,
                  "m_nScreenWidth(%d), m_nScreenHeight(%d), m_imgSize:width(%d) height(%d)", m_nScreenWidth,
                  m_nScreenHeight, m_imgSize.width(), m_imgSize.height());
    // The flags stay 0 when the slot is gone, which mirrors both axes.
    int rl = 0, ud = 0;
    {
        std::lock_guard<PoolMutex> g(g_cPool.Lock());
        if (IsValidSeq(m_nSeqNo)) {
            rl = g_cPool.CalInfo[m_nSeqNo].nRLFlag;
            ud = g_cPool.CalInfo[m_nSeqNo].nUDFlag;
        }
    }
    return LinearCoordConversion(x, y, m_nScreenWidth, m_nScreenHeight, m_imgSize, rl, ud, out) ? 0 : -1;
}

void LinearTest::DrawPoint(int boardType, int x, int y)
{
    Q_UNUSED(boardType);
    QPoint p;
    // A point whose range check fails is skipped, and so is one that lands outside the image,
    // since raw values may exceed the chosen range.
    if (CoordConversion(x, y, &p) != 0)
        return;
    if (!m_image.rect().contains(p))
        return;
    m_image.setPixel(p, qRgb(255, 0, 0));
    // Repaints only that pixel, shifted by the image's offset below the strip.
    update(m_imgRect.x() + p.x(), m_imgRect.y() + p.y(), 1, 1);
}

int LinearTest::DealWithClear()
{
    // Builds a fresh image rather than refilling the old one, so its size always follows
    // m_imgSize.
    m_image = QImage(m_imgSize, QImage::Format_RGB32);
    m_image.fill(kBackground);
    update();
    return 0;
}

int LinearTest::DealWithSave()
{
    const char *fn = "LinearTest::DealWithSave";
    const QString name = LinearSaveFileName(GetLangStr(kTitleId), m_strBoardDesc, QDateTime::currentDateTime());
    // Encoded once for the log messages only; the save itself takes the QString.
    const QByteArray local = name.toLocal8Bit();
    // The format follows the .png suffix, and the path is relative to the working folder.
    if (m_image.save(name)) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "   save %s ok", local.constData());
        return 0;
    }
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "   save %s error", local.constData());
    return -1;
}

int LinearTest::DealWithQuit()
{
    // close() runs closeEvent, which ends the board's test status.
    close();
    return 0;
}

void LinearTest::SetScreenWidthLineEditValue(int nValue)
{
    m_widthEdit->setText(QString::number(nValue));
    m_nScreenWidth = nValue;
}

void LinearTest::SetScreenHeightLineEditValue(int nValue)
{
    m_heightEdit->setText(QString::number(nValue));
    m_nScreenHeight = nValue;
}

void LinearTest::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(m_imgRect, QColor(100, 100, 100));
    p.drawImage(m_imgRect, m_image);
}

void LinearTest::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape clears the tool-open flag and closes; any other key goes to QWidget.
        g_gui_bToolDlgOpen = 0;
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LinearTest::closeEvent(QCloseEvent *event)
{
    // Every way out ends the board's linear-test status once, so the board
    // drives the cursor again.
    if (!m_bEnded) {
        m_bEnded = true;
        const int comNo = ComNo();
        WriteDebugLog(LOG_GUI, "LinearTest::closeEvent", LOG_LEVEL_DETAIL, "quit LinearTest Page, comNo(%d)", comNo);
        Pub_EndLinearTest(comNo);
    }
    // The globals are reset on every close, even after the test status has already been ended.
    event->accept();
    g_gui_bToolDlgOpen = 0;
    gui_WidgetType = WIDGET_NONE;
}
