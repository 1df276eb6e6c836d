/*
 * Runs a full-screen hotkey and pen test page that draws everything into an off-screen image the
 * size of the virtual desktop, then repaints only the changed region. Each drawing call opens a
 * painter on the image with beginPainter, adds what it touched to the dirty region, and ends with
 * flush. Board data is re-read as a snapshot under the pool lock each time. drawBackgroundImage
 * lays out the grid, status lines, key strips and calibration points with their labels. Pen
 * events, key presses and a two-second speed timer then overwrite individual text lines in place.
 */
#include "tools/hotkey_test.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

#include "app/gui_globals.h"
#include "foundation/board_records.h"
#include "foundation/cal_point.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/lang_text.h"
#include "foundation/startup_services.h"
#include "platform/display.h"
#include "tools/label_place.h"
#include "touch/cal_mapping.h"
#include "touch/connect_pool.h"
#include "touch/screen_geometry.h"
#include "touch/service_modes.h"

namespace {

// Text ids passed to T. The constructor also measures each of these texts when sizing the line
// boxes.
constexpr int kNotCalibratedId = 160;
constexpr int kScreenSizeId = 300;
constexpr int kConnectionId = 307;
constexpr int kKeyHeightId = 313;
constexpr int kKeyIntervalId = 314;
constexpr int kKeyExtraId = 315;
constexpr int kKeySizeRightId = 318;
constexpr int kKeySizeLevelId = 319;
constexpr int kKeyExtraLevelId = 320;
constexpr int kPenUpId = 330;
constexpr int kKeyPressId = 331;
// Default width of the grey box a text line is erased with.
constexpr int kLineWidth = 550;
// Narrower erase width used for the pen-id line.
constexpr int kPenIdLineWidth = 250;
// Pixels between a calibration point's label and anything else drawn.
constexpr int kLabelGap = 3;

const QColor kWhite(255, 255, 255);
const QColor kRed(255, 0, 0);

// The values index the three-entry count arrays and KeyPressLine's formats, so this order must
// match both.
enum Strip { STRIP_LEFT = 0, STRIP_RIGHT = 1, STRIP_LEVEL = 2 };

QString T(int id)
{
    return GetLangStr(id);
}

int MainX()
{
    return g_nMainScreenX.load();
}

int MainY()
{
    return g_nMainScreenY.load();
}

// Slot board types treated as infrared by TestPointFamilyOf.
bool IsInfraredKind(int t)
{
    switch (t) {
    case 0:
    case 2:
    case 3:
    case 8:
    case 9:
    case 13:
    case 14:
    case 15: return true;
    default: return false;
    }
}

bool IsEmKind(int t)
{
    return t == 1 || t == 10 || t == 12;
}

// Composite types take their family from the signal board type in TestPointFamilyOf.
bool IsCompositeKind(int t)
{
    return t == 7 || t == 11;
}

// The pen box's lines, shared by the page that writes them and the labels
// that keep clear of them.
QString PenResistanceLine(int penID, int x, int y, int resistance)
{
    return QString::asprintf("PenID:%d, X:%6d, Y:%6d   Resistance:%6d", penID, x, y, resistance);
}

QString PenFrequencyLine(int penID, int x, int y, double frequency)
{
    return QString::asprintf("PenID:%d, X:%6d, Y:%6d, Freq:%6.2f", penID, x, y, frequency);
}

// Prints parm1 in hex, then parm2 in hex followed by its four low bits, highest first. For
// example, parm2 = 0xA gives "(0xa) 1 0 1 0".
QString PenTrayLine(int parm1, int parm2)
{
    return QString::asprintf("PEN_TRAY: %4x, params:(0x%x) %d %d %d %d", unsigned(parm1), unsigned(parm2),
                             (parm2 >> 3) & 1, (parm2 >> 2) & 1, (parm2 >> 1) & 1, parm2 & 1);
}

// The strip must be 0, 1 or 2, because it indexes kFormats directly. disWorkerea clamps posFlag
// before calling this.
QString KeyPressLine(int strip, int buttonNo, int offX, int offY)
{
    static const char *const kFormats[] = {"  Left Button:%d, offSetX:%d, offSetY:%d",
                                           "  Right Button:%d, offSetX:%d, offSetY:%d",
                                           "  Level Button:%d, offSetX:%d, offSetY:%d"};
    return T(kKeyPressId) + QString::asprintf(kFormats[strip], buttonNo, offX, offY);
}

// |a - b|, 0 when it does not fit an int.
int Extent(int a, int b)
{
    // The difference is taken in 64 bits, so INT_MIN against INT_MAX cannot overflow. For a =
    // -2000000000 and b = 2000000000, the result is 4e9, which is too large and gives 0.
    // drawKeyPress then treats that as a key of no extent.
    const long long d = std::llabs(static_cast<long long>(a) - b);
    return d > 0x7FFFFFFF ? 0 : static_cast<int>(d);
}

} // namespace

// The slot's board type decides first. Only composite slots look at the signal board type. With no
// valid board, callers pass -1, which matches no set and yields Other.
TestPointFamily TestPointFamilyOf(int slotBoardType, int signalBoardType)
{
    if (IsInfraredKind(slotBoardType))
        return TestPointFamily::Infrared;
    if (IsEmKind(slotBoardType))
        return TestPointFamily::Em;
    if (IsCompositeKind(slotBoardType)) {
        if (signalBoardType == BOARD_TYPE_IR)
            return TestPointFamily::Infrared;
        if (signalBoardType == BOARD_TYPE_EM)
            return TestPointFamily::Em;
    }
    return TestPointFamily::Other;
}

// Pens 1 to 10 cycle through four colours: pen 1 is red, pen 4 blue, and pen 5 red again. Other
// ids return false, and colour may be null to only test the range.
bool InfraredPenColour(int penID, QColor *colour)
{
    static const QColor kCycle[4] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(255, 0, 255), QColor(0, 0, 255)};
    if (penID < 1 || penID > 10)
        return false;
    if (colour)
        *colour = kCycle[(penID - 1) % 4];
    return true;
}

// Right-button, eraser and brush styles always draw a point in their own colour, at widths 2, 4
// and 4. Left-down, left-up and reserved draw a point, but own a colour only for pens 1 and 2. Any
// other pen type keeps the struct's defaults.
EmPenStyle EmPenStyleFor(int slotBoardType, int penType, int penID)
{
    EmPenStyle s;
    const bool twoPens = penID == 1 || penID == 2;
    switch (penType) {
    case PEN_LEFTDOWN:
        s.drawsPoint = true;
        if (twoPens) {
            s.ownColour = true;
            // Composite boards give pens 1 and 2 different left-down colours from other boards.
            if (IsCompositeKind(slotBoardType))
                s.colour = penID == 1 ? QColor(128, 0, 128) : QColor(153, 51, 0);
            else
                s.colour = penID == 1 ? QColor(255, 0, 0) : QColor(0, 255, 0);
        }
        break;
    case PEN_LEFTUP:
        s.drawsPoint = true;
        if (twoPens) {
            s.ownColour = true;
            s.colour = QColor(240, 255, 240);
        }
        break;
    case PEN_RIGHTDOWN: s = {true, true, QColor(255, 255, 0), 2}; break;
    case PEN_RESERVED:
        s.drawsPoint = true;
        if (twoPens) {
            s.ownColour = true;
            s.colour = QColor(0, 0, 255);
        }
        break;
    case PEN_ERASER: s = {true, true, QColor(255, 255, 0), 4}; break;
    case PEN_BRUSHDOWN: s = {true, true, QColor(30, 144, 255), 4}; break;
    default: break;
    }
    return s;
}

// The product is formed in 64 bits and clamped to ±INT_MAX. For example, raw 100000 times 30000 is
// 3e9, which is shown as 2147483647.
int DisplayedCoordinate(int raw, int frequenceTimes)
{
    const long long v = static_cast<long long>(raw) * frequenceTimes;
    if (v > 0x7FFFFFFF)
        return 0x7FFFFFFF;
    if (v < -0x7FFFFFFF)
        return -0x7FFFFFFF;
    return static_cast<int>(v);
}

// Zero periods yields 0.0 instead of dividing by zero. For example, a base of 1000000 over 400
// periods gives 2500.0.
double PenFrequency(int freqBase, int periods)
{
    return periods == 0 ? 0.0 : static_cast<double>(freqBase) / periods;
}

// Maps a board type to the text id naming its kind. 0 means no name, and drawBackgroundImage then
// writes only the connection part of that line.
int BoardKindTextId(int boardType)
{
    switch (boardType) {
    case 0: return 2;
    case 1:
    case 10:
    case 12: return 3;
    case 2: return 4;
    case 3: return 5;
    case 7:
    case 11: return 475;
    case 8:
    case 16: return 531;
    case 9:
    case 14: return 532;
    case 13: return 688;
    case 15: return 707;
    default: return 0;
    }
}

// The focus timer is parented to the page. The speed timer has no parent and is deleted by the
// destructor. The speed timer's 2000 ms period is what drawPenSpeed's halving of counts assumes.
HotKeyTest::HotKeyTest(QWidget *parent) : QWidget(parent)
{
    QPalette pal(Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    setCursor(Qt::BlankCursor);
    m_pFocusTimer = new QTimer(this);
    connect(m_pFocusTimer, &QTimer::timeout, this, &HotKeyTest::hotkeytestSetFocus);
    m_pPenSpeedTimer = new QTimer();
    connect(m_pPenSpeedTimer, &QTimer::timeout, this, &HotKeyTest::UpdatePenSpeed);
    if (!m_pFocusTimer->isActive())
        m_pFocusTimer->start(1000);
    if (!m_pPenSpeedTimer->isActive())
        m_pPenSpeedTimer->start(2000);
    gui_WidgetType = WIDGET_HOTKEY_TEST;
    // The page's boxes are 25 high for lines 20 apart, which cut the
    // descenders of the line above. Each box holds the glyphs of what the
    // page writes (its texts in the current language, which may come from
    // a fallback font, and its numbers), and the lines stand a box apart.
    QFont f = QApplication::font();
    f.setPointSize(15);
    const QFontMetrics fm(f);
    // The sample covers digits, punctuation and descenders. Each page text's bounds are then
    // merged in, so the box fits the tallest glyph the page may draw.
    QRect glyphs = fm.boundingRect(QStringLiteral("PenID:0123456789 X,Y (0x) Freq [gjpqy|]"));
    for (int id : {kNotCalibratedId,
                   kScreenSizeId,
                   kConnectionId,
                   kKeyHeightId,
                   kKeyIntervalId,
                   kKeyExtraId,
                   kKeySizeRightId,
                   kKeySizeLevelId,
                   kKeyExtraLevelId,
                   kPenUpId,
                   kKeyPressId,
                   2,
                   3,
                   4,
                   5,
                   475,
                   531,
                   532,
                   688,
                   707})
        glyphs |= fm.boundingRect(T(id));
    // The box reaches at least 20 pixels above and 5 below the baseline. The pitch is one pixel
    // more than the box, so neighbouring boxes never overlap. For example, ascent 24, descent 6,
    // glyph top -23 and glyph bottom 5 give 24 above, 7 below and a pitch of 32.
    m_nBoxAbove = std::max({20, fm.ascent(), -glyphs.top()});
    m_nBoxBelow = std::max({5, fm.descent() + 1, glyphs.bottom() + 1});
    m_nLinePitch = std::max(20, m_nBoxAbove + m_nBoxBelow + 1);
    // Sets the text column and row unit before anything is drawn.
    ComputeMembers(ReadBoard());
    const tavimo::platform::ScreenRect desk = tavimo::platform::VirtualDesktop(tavimo::platform::display());
    // Sized at least 1×1 so an empty desktop report still gives a usable image.
    m_image = QImage(std::max(1, desk.width), std::max(1, desk.height), QImage::Format_RGB32);
    m_image.fill(QColor(100, 100, 100));
}

// Only the parentless speed timer needs deleting here. The focus timer goes with the widget.
HotKeyTest::~HotKeyTest()
{
    delete m_pPenSpeedTimer;
}

// Copies the connection, hotkey and calibration records while holding the pool lock. For an
// invalid sequence number the board is returned without valid set, and every caller checks valid
// before using the records.
HotKeyTest::Board HotKeyTest::ReadBoard()
{
    Board b;
    std::lock_guard<PoolMutex> g(g_cPool.Lock());
    if (!IsValidSeq(gui_seqNo))
        return b;
    b.valid = true;
    b.ci = g_cPool.ConInfo[gui_seqNo];
    b.hk = g_cPool.HotInfo[gui_seqNo];
    b.cal = g_cPool.CalInfo[gui_seqNo];
    return b;
}

void HotKeyTest::ComputeMembers(const Board &b)
{
    // The text column sits at 3/8 of the main screen's width and the row unit is 1/8 of its
    // height. For a 1920×1080 screen these are 720 and 135.
    m_nTextX = MainX() * 3 / 8;
    m_nRowY = MainY() / 8;
    // The left count is used if nonzero, otherwise the right count, so both side strips share one
    // pitch.
    const int side = b.hk.nHasLeftKey != 0 ? b.hk.nHasLeftKey : b.hk.nHasRightKey;
    // Three quarters of the height is split into count + 2 slots. For 4 keys on a 1080-high screen
    // this gives 810 / 6 = 135.
    m_nSidePitch = side > 0 ? MainY() * 3 / 4 / (side + 2) : 0;
    m_nLevelPitch = b.hk.nHasLevelKey > 0 ? MainX() * 3 / 4 / (b.hk.nHasLevelKey + 2) : 0;
}

bool HotKeyTest::StripDrawn(const Board &b, int keyCount) const
{
    // A strip is drawn only for a valid board with key type 0, at least one key, and the global
    // hotkey flag set. drawStripUp, drawKeyPress and labelObstacles all use this same test.
    return b.valid && b.hk.nKeyType == 0 && keyCount > 0 && g_strForceKey.hotkeyFlag != 0;
}

void HotKeyTest::beginPainter(QPainter &p)
{
    p.begin(&m_image);
    QFont f = QApplication::font();
    f.setPointSize(15);
    p.setFont(f);
}

namespace {

// How far right of its start a text's glyphs reach.
int InkWidth(const QFontMetrics &fm, const QString &text)
{
    // Takes the larger of the advance and the bounding box's right edge, because glyphs can reach
    // past the advance.
    return text.isEmpty() ? 0 : std::max(fm.horizontalAdvance(text), fm.boundingRect(text).right() + 1);
}

} // namespace

// Records the text by its baseline in m_lines, and the widest ink ever drawn at (x, y) in
// m_lineInk. clearTextLine uses that ink to erase all of it, and labelObstacles counts it as
// occupied. The dirty rectangle is padded by a pixel on each side.
void HotKeyTest::drawTextLine(QPainter &p, int x, int y, const QString &text)
{
    p.drawText(QPoint(x, y), text);
    m_lines[y] = text;
    const QFontMetrics fm = p.fontMetrics();
    const int ink = InkWidth(fm, text);
    int &reach = m_lineInk[qMakePair(x, y)];
    reach = std::max(reach, ink);
    markDirty(QRect(x - 1, y - m_nBoxAbove - 1, ink + 3, m_nBoxAbove + m_nBoxBelow + 2));
}

void HotKeyTest::markDirty(const QRect &r)
{
    m_dirty += r;
}

// When the widget differs in size from the image, paintEvent scales the whole image, so a partial
// update would not match and the full widget is repainted. The dirty region is reset either way.
void HotKeyTest::flush()
{
    // Only what changed is repainted, when the page shows the image 1:1.
    if (size() == m_image.size() && !m_dirty.isEmpty())
        update(m_dirty);
    else if (size() != m_image.size())
        update();
    m_dirty = QRegion();
}

void HotKeyTest::clearTextLine(QPainter &p, int x, int y, int width, const QString &next)
{
    // What a longer earlier text left, and the text about to be written,
    // lie inside the box too.
    const QFontMetrics fm = p.fontMetrics();
    // take() removes the ink record, so the next drawTextLine starts that spot's reach afresh. The
    // erased box in m_lineBox only grows, so labelObstacles still covers the largest box ever
    // cleared there.
    width = std::max({width, m_lineInk.take(qMakePair(x, y)) + 1, InkWidth(fm, next) + 1});
    int &box = m_lineBox[qMakePair(x, y)];
    box = std::max(box, width);
    // The outline's right and bottom edges lie one pixel past r, which the dirty rectangle below
    // adds.
    p.setPen(QPen(kWhite, 1));
    const QRect r(x, y - m_nBoxAbove, width, m_nBoxAbove + m_nBoxBelow);
    p.drawRect(r);
    p.fillRect(r, QColor(128, 128, 128));
    // m_lines is keyed by baseline only, so clearing any x on this row drops the row's text.
    m_lines.remove(y);
    markDirty(r.adjusted(0, 0, 1, 1));
}

// Resets the whole page. The line maps are emptied so lines from before the reset no longer count
// as label obstacles.
void HotKeyTest::drawBackgroundImage()
{
    WriteDebugLog(LOG_GUI, "HotKeyTest::drawBackgroundImage", LOG_LEVEL_DETAIL, "drawBackgroundImage()");
    GetScreenInfo();
    const Board b = ReadBoard();
    ComputeMembers(b);
    QPainter p;
    beginPainter(p);
    p.fillRect(m_image.rect(), QColor(100, 100, 100));
    m_lines.clear();
    m_lineInk.clear();
    m_lineBox.clear();
    markDirty(m_image.rect());
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    const int mx = MainX(), my = MainY();
    // Draws 31 dotted lines each way at 1/32 steps of the main screen. For a width of 1920 the
    // first vertical line is at x = 60.
    for (int i = 1; i <= 31; ++i) {
        const int x = static_cast<int>(i * mx * 0.03125);
        const int y = static_cast<int>(i * my * 0.03125);
        p.drawLine(x, 0, x, my);
        p.drawLine(0, y, mx, y);
    }
    const int x8 = m_nTextX, r = m_nRowY;
    // Any nonzero calibration flag counts as calibrated here. m_nIsCalibrated then decides whether
    // key-press and pen points are drawn.
    if (!b.valid || b.cal.IsCalibrateOK == 0) {
        p.setPen(kRed);
        drawTextLine(p, x8, r + lineOffset(-40), T(kNotCalibratedId));
        m_nIsCalibrated = 0;
    } else {
        m_nIsCalibrated = 1;
    }
    p.setPen(kWhite);
    drawTextLine(p, x8, r + lineOffset(-20), T(kScreenSizeId) + QString::asprintf("(%4d, %4d)", mx, my));
    const int kindId = b.valid ? BoardKindTextId(b.ci.boardType) : 0;
    QString line = (kindId ? T(kindId) : QString()) + QStringLiteral("   ");
    // -1 means no connection number to show.
    if (gui_nTestComNo != -1)
        line += T(kConnectionId) + QString::number(gui_nTestComNo);
    drawTextLine(p, x8, r, line);
    p.end();
    flush();
    // The strips and their size lines are drawn before the points, so drawPoints can route its
    // labels around them.
    drawLeftKeyImageUp();
    drawRightKeyImageUp();
    drawLevelKeyImageUp();
    drawPoints();
    flush(); // the calibration points ask for no repaint of their own
}

// Labels are placed from scratch on each call. Nothing is drawn unless the calibration flag is
// exactly 1.
void HotKeyTest::drawPoints()
{
    m_pointLabels.clear();
    const Board b = ReadBoard();
    if (!b.valid || b.cal.IsCalibrateOK != 1)
        return;
    QPainter p;
    beginPainter(p);
    p.setPen(QPen(QColor(255, 255, 200), 5));
    const bool ccd = b.ci.boardType == BOARD_TYPE_CCD;
    struct Spot {
        CALPOINT raw;
        QPoint at;
        bool leftOfIt; // the label ends left of the point
        int steps;     // how far below the point, in the page's line steps
    };
    std::vector<Spot> spots;
    auto one = [&](int i, bool leftOfIt, int steps) {
        const CALPOINT raw = b.cal.Points[i];
        CALPOINT px{};
        // A point that cannot be mapped to pixels is skipped, along with its label.
        if (Pub_PixlMap(b.ci.comNo, raw.x, raw.y, &px) != 0)
            return;
        p.drawPoint(px.x, px.y);
        markDirty(QRect(px.x - 3, px.y - 3, 7, 7));
        spots.push_back({raw, QPoint(px.x, px.y), leftOfIt, steps});
    };
    // Points 3 to 5 get labels on their left. On a CCD board, point 3's label goes 50 steps down
    // instead of 20, and points 15 and 16 are added.
    for (int i = 0; i <= 8; ++i)
        one(i, i >= 3 && i <= 5, i == 3 && ccd ? 50 : 20);
    if (ccd) {
        one(15, false, 20);
        one(16, false, 20);
    }
    // A line below its point, from the point or, on the right, ending at
    // least 150 pixels left of it; where a strip, a line's box, a point or
    // another label is in the way, the nearest free place on the page.
    const QFontMetrics fm = p.fontMetrics();
    std::vector<QRect> taken = labelObstacles(b, fm);
    for (const Spot &s : spots)
        taken.push_back(QRect(s.at.x() - 3, s.at.y() - 3, 7, 7));
    const QRect page = m_image.rect();
    for (const Spot &s : spots) {
        const QString text = QStringLiteral("[%1,%2]").arg(s.raw.x).arg(s.raw.y);
        const QSize size(InkWidth(fm, text), fm.ascent() + fm.descent());
        // For a left label, the start lies max(150, width) left of the point. For example, a
        // 90-pixel label for a point at x = 1000 spans 850 to 940.
        const int x = s.leftOfIt ? s.at.x() - std::max(150, size.width()) : s.at.x();
        const QRect preferred(QPoint(x, s.at.y() + lineOffset(s.steps) - fm.ascent()), size);
        const QRect box = NearestClearPlace(preferred, page, page, taken, kLabelGap);
        // A label with no free place is dropped.
        if (box.isEmpty())
            continue;
        drawTextLine(p, box.x(), box.y() + fm.ascent(), text);
        // Each placed label becomes an obstacle for the labels after it, so the order of the spots
        // decides who gets the preferred place.
        taken.push_back(box);
        m_pointLabels.push_back({text, box, s.at});
    }
    p.end();
}

// The left strip runs down from x = 4, starting at 1/8 of the main screen's height. The right
// strip runs 35 pixels in from the board's reported screen width. The level strip runs along 50
// pixels above that screen's bottom. Each key is one gap plus one pitch after the previous one.
QRect HotKeyTest::keyRect(const Board &b, int strip, int i) const
{
    if (strip == STRIP_LEFT)
        return QRect(4, i * (m_nSideKeyGap + m_nSidePitch) + MainY() / 8, m_nSideKeyWidth, m_nSidePitch);
    if (strip == STRIP_RIGHT)
        return QRect(b.ci.ActScreenX - 35, i * (m_nSideKeyGap + m_nSidePitch) + b.ci.ActScreenY / 8, m_nSideKeyWidth,
                     m_nSidePitch);
    return QRect(i * (m_nLevelKeyGap + m_nLevelPitch) + b.ci.ActScreenX / 8, b.ci.ActScreenY - 50, m_nLevelPitch,
                 m_nLevelKeyHeight);
}

QRect HotKeyTest::stripBand(const Board &b, int strip, int keys) const
{
    QRect band = keyRect(b, strip, 0).adjusted(0, 0, 1, 1); // with the outline
    // How far past the first key the last one starts, at most off the page.
    const long long step = strip == STRIP_LEVEL ? m_nLevelKeyGap + m_nLevelPitch : m_nSideKeyGap + m_nSidePitch;
    const int reach = static_cast<int>(
        std::min<long long>((static_cast<long long>(keys) - 1) * step, m_image.width() + m_image.height()));
    if (strip == STRIP_LEVEL)
        band.setRight(band.right() + reach);
    else
        band.setBottom(band.bottom() + reach);
    return band;
}

std::vector<QRect> HotKeyTest::labelObstacles(const Board &b, const QFontMetrics &fm) const
{
    std::vector<QRect> taken;
    const int counts[3] = {b.hk.nHasLeftKey, b.hk.nHasRightKey, b.hk.nHasLevelKey};
    for (int strip = STRIP_LEFT; strip <= STRIP_LEVEL; ++strip)
        if (StripDrawn(b, counts[strip]))
            taken.push_back(stripBand(b, strip, counts[strip]));
    // The lines written so far (the screen, the board, the strips' sizes),
    // each with the box it was erased with.
    for (auto it = m_lineInk.cbegin(); it != m_lineInk.cend(); ++it) {
        // Uses the wider of the ink and the erased box, because the grey box stays visible after
        // shorter text replaces longer text.
        const int width = std::max(it.value(), m_lineBox.value(it.key()));
        taken.push_back(QRect(it.key().first, it.key().second - m_nBoxAbove, width + 1, m_nBoxAbove + m_nBoxBelow + 1));
    }
    // The pen's lines, from the pen-id line to the tenth pen's, as wide as
    // the widest of them with coordinates of six digits, and the pen speeds
    // beside them.
    const int six = 888888;
    int penWidth = kLineWidth;
    // The widest of these sample lines, or kLineWidth if it is larger, sets the pen block's width.
    // They use pen 10 and six-digit values.
    for (const QString &line : {PenResistanceLine(10, six, six, six), PenFrequencyLine(10, six, six, six + 0.88),
                                PenTrayLine(0x888888, 0x888888), KeyPressLine(STRIP_RIGHT, 10, six, six)})
        penWidth = std::max(penWidth, InkWidth(fm, line) + 1);
    const int v = 5 * m_nRowY;
    // The block spans from the pen-id line, 70 steps above 5 × R, to 180 steps below it.
    taken.push_back(QRect(QPoint(m_nTextX, v + lineOffset(-70) - m_nBoxAbove),
                          QPoint(m_nTextX + penWidth, v + lineOffset(180) + m_nBoxBelow)));
    // These match where drawPenSpeed writes the speed column and how tall it grows.
    const int speedX = MainX() * 3 / 8 - 200, speedY = MainY() * 5 / 8;
    const int speedWidth = std::max(100, InkWidth(fm, QStringLiteral("999 p/s")) + 1);
    taken.push_back(QRect(QPoint(speedX, speedY - m_nBoxAbove),
                          QPoint(speedX + speedWidth, speedY + lineOffset(180) + m_nBoxBelow)));
    return taken;
}

void HotKeyTest::drawStripUp(int strip)
{
    const Board b = ReadBoard();
    const int counts[3] = {b.hk.nHasLeftKey, b.hk.nHasRightKey, b.hk.nHasLevelKey};
    // Returns without drawing anything when the strip is not shown.
    if (!StripDrawn(b, counts[strip]))
        return;
    const int x8 = m_nTextX, r = m_nRowY;
    QPainter p;
    beginPainter(p);
    p.setPen(QPen(kWhite, 1));
    // The strip values as the board's hotkey description gives them.
    QString info;
    int infoY = 0;
    switch (strip) {
    case STRIP_LEFT:
        info = T(kKeyHeightId) + QString::asprintf("%d,", b.hk.nHeight) + T(kKeyIntervalId) +
               QString::asprintf("%d,", b.hk.nInterval) + T(kKeyExtraId) + QString::asprintf("%d,", b.hk.LeftOff);
        infoY = r + lineOffset(60);
        break;
    case STRIP_RIGHT:
        info = T(kKeySizeRightId) + QString::asprintf("%d,", b.hk.RightKeySize.height) + T(kKeyIntervalId) +
               QString::asprintf("%d,", b.hk.RightKeySize.interval) + T(kKeyExtraId) +
               QString::asprintf("%d,", b.hk.RightOff);
        infoY = r + lineOffset(80);
        break;
    default:
        // The size and interval the level line shows are the record's 27th
        // and 28th values, which sit in what we call LeftKeySize.
        info = T(kKeySizeLevelId) + QString::asprintf("%d,", b.hk.LeftKeySize.width) + T(kKeyIntervalId) +
               QString::asprintf("%d,", b.hk.LeftKeySize.interval) + T(kKeyExtraLevelId) +
               QString::asprintf("%d,", b.hk.LevelOff);
        infoY = r + lineOffset(100);
        break;
    }
    // Erases the info line's previous text and sizes the box for the new one before it is written.
    clearTextLine(p, x8, infoY, kLineWidth, info);
    p.setPen(QPen(kWhite, 1));
    drawTextLine(p, x8, infoY, info);
    p.setBrush(QColor(221, 160, 221));
    // Keys are outlined in the current pen and filled plum. Each dirty rectangle adds the
    // outline's extra right and bottom pixel.
    for (int i = 0; i < counts[strip]; ++i) {
        const QRect key = keyRect(b, strip, i);
        p.drawRect(key);
        markDirty(key.adjusted(0, 0, 1, 1));
    }
    p.end();
    flush();
}

void HotKeyTest::drawLeftKeyImageUp()
{
    WriteDebugLog(LOG_GUI, "HotKeyTest::drawLeftKeyImageUp", LOG_LEVEL_DETAIL, "drawLeftKeyImageUp()");
    drawStripUp(STRIP_LEFT);
}

void HotKeyTest::drawRightKeyImageUp()
{
    WriteDebugLog(LOG_GUI, "HotKeyTest::drawRightKeyImageUp", LOG_LEVEL_DETAIL, "drawRightKeyImageUp()");
    drawStripUp(STRIP_RIGHT);
}

void HotKeyTest::drawLevelKeyImageUp()
{
    WriteDebugLog(LOG_GUI, "HotKeyTest::drawLevelKeyImageUp", LOG_LEVEL_DETAIL, "drawLevelKeyImageUp()");
    drawStripUp(STRIP_LEVEL);
}

// The last two parameters are unused. A posFlag outside 0 to 2 falls back to the left format. The
// offsets are shown multiplied by g_nFrequenceTimes and clamped.
void HotKeyTest::disWorkerea(QPainter &p, int buttonNo, int posFlag, int offX, int offY, int, int)
{
    const int x8 = m_nTextX, y = 5 * m_nRowY + lineOffset(-45);
    const int strip = posFlag >= 0 && posFlag <= 2 ? posFlag : STRIP_LEFT;
    const QString line = KeyPressLine(strip, buttonNo, DisplayedCoordinate(offX, g_nFrequenceTimes),
                                      DisplayedCoordinate(offY, g_nFrequenceTimes));
    clearTextLine(p, x8, y, kLineWidth, line);
    p.setPen(QPen(kRed, 1));
    drawTextLine(p, x8, y, line);
}

// The report line is written for every press on a drawn strip. The point inside the key is drawn
// only when the page is calibrated.
void HotKeyTest::drawKeyPress(int strip, int buttonNo, int posFlag, int offX, int offY, int parm1, int parm2)
{
    const Board b = ReadBoard();
    const int counts[3] = {b.hk.nHasLeftKey, b.hk.nHasRightKey, b.hk.nHasLevelKey};
    if (!StripDrawn(b, counts[strip]))
        return;
    QPainter p;
    beginPainter(p);
    disWorkerea(p, buttonNo, posFlag, offX, offY, parm1, parm2);
    p.setPen(QPen(kRed, 3));
    if (m_nIsCalibrated == 1) {
        // The position inside the key, scaled from the key's extent on the
        // board; a key of no extent gives no position.
        const long long base = static_cast<long long>(buttonNo) * (m_nSideKeyGap + m_nSidePitch) + MainY() / 8;
        int dx = 0, dy = 0;
        long long x = 0, y = 0;
        bool ok = false;
        if (strip == STRIP_LEFT) {
            dx = Extent(b.hk.LeftRect.left, b.hk.LeftRect.right);
            dy = Extent(b.hk.LeftRect.top, b.hk.LeftRect.bottom);
            if ((ok = dx != 0 && dy != 0)) {
                // Scales the offset over the key's board extent to the drawn key width. For
                // example, offX 50 over an extent of 200 on a key 30 wide gives x = 7 + 4 = 11.
                x = static_cast<long long>(offX) * m_nSideKeyWidth / dx + 4;
                y = base + static_cast<long long>(offY) * m_nSidePitch / dy;
            }
        } else if (strip == STRIP_RIGHT) {
            dx = Extent(b.hk.RightRect.left, b.hk.RightRect.right);
            dy = Extent(b.hk.RightRect.top, b.hk.RightRect.bottom);
            if ((ok = dx != 0 && dy != 0)) {
                x = static_cast<long long>(offX) * m_nSideKeyWidth / dx + b.ci.ActScreenX - 35;
                y = base + static_cast<long long>(offY) * m_nSidePitch / dy;
            }
        } else {
            dx = Extent(b.hk.LevelRect.left, b.hk.LevelRect.right);
            dy = Extent(b.hk.LevelRect.top, b.hk.LevelRect.bottom);
            if ((ok = dx != 0 && dy != 0)) {
                x = static_cast<long long>(buttonNo) * (m_nLevelKeyGap + m_nLevelPitch) + b.ci.ActScreenX / 8 +
                    static_cast<long long>(offX) * m_nLevelPitch / dx;
                y = b.ci.ActScreenY - 50 + static_cast<long long>(offY) * m_nLevelKeyHeight / dy;
            }
        }
        // Drawn only inside the page; far-off values never reach an int.
        if (ok && x >= 0 && y >= 0 && x < m_image.width() && y < m_image.height()) {
            p.drawPoint(int(x), int(y));
            markDirty(QRect(int(x) - 3, int(y) - 3, 7, 7));
        }
    }
    p.end();
    flush();
}

void HotKeyTest::drawLeftKeyImage(int buttonNo, int posFlag, int offX, int offY, int parm1, int parm2)
{
    WriteDebugLog(LOG_GUI, "HotKeyTest::drawLeftKeyImage", LOG_LEVEL_DETAIL,
                  "buttonNo(%d), posFlag(%d), offX(%d), offY(%d), parm1(%d), parm2(%d)", buttonNo, posFlag, offX, offY,
                  parm1, parm2);
    drawKeyPress(STRIP_LEFT, buttonNo, posFlag, offX, offY, parm1, parm2);
}

void HotKeyTest::drawRightKeyImage(int buttonNo, int posFlag, int offX, int offY, int parm1, int parm2)
{
    WriteDebugLog(LOG_GUI, "HotKeyTest::drawRightKeyImage", LOG_LEVEL_DETAIL,
                  "buttonNo(%d), posFlag(%d), offX(%d), offY(%d), parm1(%d), parm2(%d)", buttonNo, posFlag, offX, offY,
                  parm1, parm2);
    drawKeyPress(STRIP_RIGHT, buttonNo, posFlag, offX, offY, parm1, parm2);
}

void HotKeyTest::drawLevelKeyImage(int buttonNo, int posFlag, int offX, int offY, int parm1, int parm2)
{
    WriteDebugLog(LOG_GUI, "HotKeyTest::drawLevelKeyImage", LOG_LEVEL_DETAIL,
                  "buttonNo(%d), posFlag(%d), offX(%d), offY(%d), parm1(%d), parm2(%d)", buttonNo, posFlag, offX, offY,
                  parm1, parm2);
    drawKeyPress(STRIP_LEVEL, buttonNo, posFlag, offX, offY, parm1, parm2);
}

// Clears the key-press line completely, then rewrites the pen-id line with the pen-up text.
void HotKeyTest::disWorkereaUp(QPainter &p)
{
    const int x8 = m_nTextX, v = 5 * m_nRowY;
    clearTextLine(p, x8, v + lineOffset(-45), kLineWidth);
    clearTextLine(p, x8, v + lineOffset(-70), kPenIdLineWidth, T(kPenUpId));
    p.setPen(kWhite);
    drawTextLine(p, x8, v + lineOffset(-70), T(kPenUpId));
}

// Flushes straight after drawing, because disWorkereaUp only marks its boxes dirty.
void HotKeyTest::drawPenUpImage()
{
    WriteDebugLog(LOG_GUI, "HotKeyTest::drawPenUpImage", LOG_LEVEL_DETAIL, "drawPenUpImage()");
    QPainter p;
    beginPainter(p);
    disWorkereaUp(p);
    p.end();
    flush();
}

// Unpacks the point record into the full overload.
void HotKeyTest::drawAdjustPointImage(int comNo, int boardType, TESTPOINTINFO t)
{
    drawAdjustPointImage(comNo, boardType, t.penID, t.MTPenID, t.OrgX, t.OrgY, t.pixX, t.pixY, t.penType, t.inHotkey,
                         t.parm1, t.parm2, t.parm3, t.parm4);
}

void HotKeyTest::drawAdjustPointImage(int comNo, int boardType, int penID, int MTPenID, int OrgX, int OrgY, int pixX,
                                      int pixY, int penType, int inHotkey, int parm1, int parm2, int parm3, int parm4)
{
    WriteDebugLog(LOG_GUI, "HotKeyTest::drawAdjustPointImage", LOG_LEVEL_DETAIL,
                  "comNo(%d), boardType(%d), penID(%d), MTPenID(%d), OrgX(%d), OrgY(%d), pixX(%d), pixY(%d), "
                  "penType(%d), inHotkey(%d), parm1(%d), parm2(%d), parm3(%d), parm4(%d)",
                  comNo, boardType, penID, MTPenID, OrgX, OrgY, pixX, pixY, penType, inHotkey, parm1, parm2, parm3,
                  parm4);
    const Board b = ReadBoard();
    // Counts pens 1 to 10 toward the speed column. Other ids are drawn but not counted.
    if (penID >= 1 && penID <= 10)
        ++m_anPenSpeedCount[static_cast<size_t>(penID - 1)];
    const int x8 = m_nTextX;
    // The row of the pen's lines below 5 x R, in the page's 20-pixel steps.
    int v = 0;
    const int shownX = DisplayedCoordinate(OrgX, g_nFrequenceTimes);
    const int shownY = DisplayedCoordinate(OrgY, g_nFrequenceTimes);
    QPainter p;
    beginPainter(p);
    const int row = 5 * m_nRowY;
    // A pen event outside any key erases the last key-press report.
    if (inHotkey == 0)
        clearTextLine(p, x8, row + lineOffset(-45), kLineWidth);
    // With no valid board, the slot type is -1 and the family is Other, so nothing but the erase
    // above is drawn.
    const TestPointFamily family = TestPointFamilyOf(b.valid ? b.ci.boardType : -1, boardType);
    if (family != TestPointFamily::Other) {
        const QString idLine = QString::asprintf(" penID: %d, penType: %d", penID, penType);
        clearTextLine(p, x8, row + lineOffset(-70), kPenIdLineWidth, idLine);
        p.setPen(QPen(kWhite, 2));
        drawTextLine(p, x8, row + lineOffset(-70), idLine);
    }
    auto lineAt = [&](int steps, const QString &text) {
        const int y = row + lineOffset(steps);
        clearTextLine(p, x8, y, kLineWidth, text);
        p.setPen(QPen(kWhite, 1));
        drawTextLine(p, x8, y, text);
    };
    auto point = [&](const QPen &pen) {
        if (m_nIsCalibrated == 1) {
            p.setPen(pen);
            p.drawPoint(pixX, pixY);
            markDirty(QRect(pixX - 3, pixY - 3, 7, 7));
        }
    };
    if (family == TestPointFamily::Infrared) {
        // Left-down and types 8, 14 and 15 each draw a point and a line. The line sits penID − 1
        // steps below the block top, so pen 1 is at step 0 and pen 3 at step 40.
        if (penType == PEN_LEFTDOWN || penType == 8 || penType == 14 || penType == 15) {
            // Each pen its own line.
            v += 20 * std::max(-1000, std::min(1000, penID));
            QColor c;
            point(InfraredPenColour(penID, &c) ? QPen(c, 2) : QPen(kWhite, 2));
            // On a pressure board the line also shows parm1 as the resistance.
            const QString text = b.ci.boardType == BOARD_TYPE_EM_PRESSURE
                                     ? PenResistanceLine(penID, shownX, shownY, parm1)
                                     : QString::asprintf("PenID:%d, X:%6d, Y:%6d", penID, shownX, shownY);
            lineAt(v - 20, text);
        } else if (penType == PEN_TRAY) {
            // Here v is still 0, so the tray line goes 20 steps above 5 × R.
            lineAt(v - 20, PenTrayLine(parm1, parm2));
        }
    } else if (family == TestPointFamily::Em) {
        // Pen 2's lines sit one step below pen 1's.
        if (penID == 2)
            v += 20;
        const int base = b.ci.nFreqClock;
        // parm1 is the period count, divided into the board's frequency clock.
        const double f1 = PenFrequency(base, parm1);
        const EmPenStyle style = EmPenStyleFor(b.ci.boardType, penType, penID);
        if (style.drawsPoint)
            point(style.ownColour ? QPen(style.colour, style.width) : QPen(kWhite, 2));
        switch (penType) {
        case PEN_LEFTDOWN:
        case PEN_LEFTUP: lineAt(v - 20, PenFrequencyLine(penID, shownX, shownY, f1)); break;
        case PEN_RIGHTDOWN:
        case PEN_ERASER: lineAt(v - 20, QString::asprintf("X:%6d, Y:%6d, Freq:%6.2f", shownX, shownY, f1)); break;
        case PEN_RESERVED: lineAt(v - 20, QString::asprintf("X:%6d, Y:%6d Freq1:%6.2f", shownX, shownY, f1)); break;
        case PEN_BRUSHDOWN:
            lineAt(v - 20, QString::asprintf("X:%6d, Y:%6d  Angle:%6d", shownX, shownY, parm1));
            lineAt(v + 30,
                   QString::asprintf("Freq1:%6.2f, Freq2:%6.2f", PenFrequency(base, parm3), PenFrequency(base, parm4)));
            break;
        // Type 13 writes only the second, two-frequency line.
        case 13:
            lineAt(v + 30,
                   QString::asprintf("Freq1:%6.2f, Freq2:%6.2f", PenFrequency(base, parm3), PenFrequency(base, parm4)));
            break;
        default: break;
        }
    }
    p.end();
    flush();
}

void HotKeyTest::drawPenSpeed(QPainter &p)
{
    // m_nPenSpeedCount goes up by one per row each time the column is drawn. Once any speed has
    // been shown, later ticks keep redrawing, so rows of pens that went idle are erased. It stays
    // nonzero until C or Delete resets it.
    bool any = m_nPenSpeedCount != 0;
    for (int c : m_anPenSpeedCount)
        any = any || c != 0;
    if (!any)
        return;
    const int x = MainX() * 3 / 8 - 200;
    const int top = MainY() * 5 / 8;
    for (size_t k = 0; k < m_anPenSpeedCount.size(); ++k) {
        const int c = m_anPenSpeedCount[k];
        const int y = top + lineOffset(20 * static_cast<int>(k));
        ++m_nPenSpeedCount;
        // Counted over the two seconds between updates.
        const QString text = c > 0 ? QString::asprintf("%3d p/s", c / 2) : QString();
        // An idle pen's row is erased with no new text.
        clearTextLine(p, x, y, 100, text);
        if (c > 0) {
            p.setPen(kWhite);
            drawTextLine(p, x, y, text);
        }
    }
}

// The counts are drawn before they are zeroed. Zeroing first would show nothing.
void HotKeyTest::UpdatePenSpeed()
{
    QPainter p;
    beginPainter(p);
    drawPenSpeed(p);
    p.end();
    m_anPenSpeedCount.fill(0);
    flush();
}

// Run each second so the page keeps keyboard focus and C, Delete and Escape reach keyPressEvent.
void HotKeyTest::hotkeytestSetFocus()
{
    setFocus();
}

void HotKeyTest::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_C:
    case Qt::Key_Delete:
        drawBackgroundImage();
        // Stops the speed column from refreshing until new pen events arrive.
        m_nPenSpeedCount = 0;
        return;
    case Qt::Key_Escape:
        WriteDebugLog(LOG_GUI, "HotKeyTest::keyPressEvent", LOG_LEVEL_DETAIL, "quit hotkeytest page !!!");
        close();
        return;
    default: QWidget::keyPressEvent(event);
    }
}

void HotKeyTest::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    // At 1:1 only the exposed rectangle is copied. Otherwise the whole image is scaled to the
    // widget, which flush accounts for.
    if (size() == m_image.size())
        p.drawImage(event->rect(), m_image, event->rect());
    else
        p.drawImage(rect(), m_image);
}

void HotKeyTest::closeEvent(QCloseEvent *event)
{
    event->accept();
    gui_WidgetType = WIDGET_NONE;
    if (m_pFocusTimer->isActive())
        m_pFocusTimer->stop();
    if (m_pPenSpeedTimer->isActive())
        m_pPenSpeedTimer->stop();
    // However the page goes, the boards leave the test status and drive the
    // cursor again.
    if (!m_bEnded) {
        m_bEnded = true;
        Pub_EndTestMode();
    }
    setCursor(Qt::ArrowCursor);
}
