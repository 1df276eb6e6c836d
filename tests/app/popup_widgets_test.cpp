// The pop-up message and the tip: placement, the slide, rest and fade
// timings (driven tick by tick through their own timers), the close button
// and what they paint.
#include <QApplication>
#include <QDesktopWidget>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTimerEvent>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

#include "app/message_widget.h"
#include "app/tips_widget.h"
#include "support/dejavu_app_font.h"
#include "support/popup_reading.h"
#include "support/texts_fit.h"

namespace {

// The offscreen platform cannot fade windows and says so on every fade tick;
// the fades are checked through the widgets' own opacity instead.
QtMessageHandler g_previousHandler = nullptr;
void DropOpacityNotice(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    if (msg.contains(QLatin1String("does not support setting window opacity")))
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, msg);
}
const bool g_handlerInstalled = (g_previousHandler = qInstallMessageHandler(DropOpacityNotice), true);

using tavimo::test::CutRuns;
using tavimo::test::Driver;
using tavimo::test::TimerDriver;
namespace test = tavimo::test;

TimerDriver Driver(TipsWidget &w)
{
    return TimerDriver({w.stayTimer(), w.closeTimer()});
}

QRect PrimaryGeometry()
{
    return QGuiApplication::primaryScreen()->geometry();
}
QRect PrimaryWorkArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

TEST(MessagePlacement, RestsInTheWorkAreasBottomRightCorner)
{
    struct Case {
        QRect area;
        QPoint rest;
    } cases[] = {
        {{0, 0, 1920, 1040}, {1670, 910}},
        // The primary monitor right of or below another one.
        {{1280, 0, 1920, 1050}, {2950, 920}},
        {{0, 900, 1366, 728}, {1116, 1498}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MessageRestPos(c.area), c.rest) << c.area.x() << "," << c.area.y();
    EXPECT_EQ(MessageStartY(QRect(0, 0, 1920, 1080)), 1080);
    EXPECT_EQ(MessageStartY(QRect(0, 900, 1366, 768)), 1668);
}

TEST(MessageWidgetTiming, SlidesUpRestsSevenSecondsAndFadesInTwo)
{
    MessageWidget w;
    EXPECT_EQ(w.size(), QSize(250, 130));
    EXPECT_FALSE(w.isVisible());
    w.ShowMessage("Warning", "NFC Is Not Working!");
    EXPECT_EQ(w.titleBar()->titleLabel()->text(), QString("  Warning"));
    EXPECT_EQ(w.messageLabel()->text(), QString("  NFC Is Not Working!"));

    const QPoint rest = MessageRestPos(PrimaryWorkArea());
    const int start = MessageStartY(PrimaryGeometry());
    ASSERT_TRUE(w.isVisible());
    EXPECT_EQ(w.pos(), QPoint(rest.x(), start));
    EXPECT_EQ(w.finalPos(), rest);

    TimerDriver d = Driver(w);
    ASSERT_EQ(d.active(), w.moveTimer());
    EXPECT_EQ(w.moveTimer()->interval(), 5);
    // One pixel per tick up to the resting place.
    EXPECT_EQ(d.runWhile(w.moveTimer()), start - rest.y());
    EXPECT_EQ(w.pos(), rest);
    EXPECT_EQ(d.now(), 5 * (start - rest.y()));

    ASSERT_EQ(d.active(), w.stayTimer());
    EXPECT_EQ(w.stayTimer()->interval(), 1000);
    EXPECT_EQ(d.runWhile(w.stayTimer()), 7);
    EXPECT_EQ(w.opacity(), 1.0f);
    EXPECT_TRUE(w.isVisible());

    ASSERT_EQ(d.active(), w.closeTimer());
    EXPECT_EQ(w.closeTimer()->interval(), 20);
    for (int i = 0; i < 99; ++i)
        d.tick();
    EXPECT_TRUE(w.isVisible());
    EXPECT_GT(w.windowOpacity(), 0.0);
    EXPECT_LT(w.windowOpacity(), 0.05);
    d.tick(); // the hundredth: 2 s of fading
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(d.active(), nullptr);
}

TEST(MessageWidgetTiming, CloseButtonDuringTheSlideEndsItWithoutFade)
{
    MessageWidget w;
    w.ShowMessage("Warning", "text");
    TimerDriver d = Driver(w);
    for (int i = 0; i < 10; ++i)
        d.tick();
    w.titleBar()->closeButton()->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(d.active(), nullptr);
    EXPECT_EQ(w.windowOpacity(), 1.0);
}

TEST(MessageWidgetTiming, ANewMessageStartsAgainFromTheBottomEdge)
{
    MessageWidget w;
    w.ShowMessage("first", "one");
    TimerDriver d = Driver(w);
    d.runWhile(w.moveTimer());
    d.tick(); // resting
    ASSERT_EQ(w.stayCount(), 1);
    w.ShowMessage("second", "two");
    EXPECT_EQ(w.stayCount(), 0);
    EXPECT_EQ(w.currentY(), MessageStartY(PrimaryGeometry()));
    EXPECT_EQ(d.active(), w.moveTimer());
    EXPECT_EQ(w.titleBar()->titleLabel()->text(), QString("  second"));
}

// n short lines, one below the other: a text whose lines are known.
QString Lines(int n)
{
    QStringList lines;
    for (int i = 0; i < n; ++i)
        lines << QStringLiteral("line %1").arg(i);
    return lines.join('\n');
}

// A text the usual size cannot hold makes the message taller; once it would
// be taller than wide, wider; never past the widest nor the work area.
TEST(MessageWidgetSize, ALongTextGrowsTallerThenWiderWithinTheWorkArea)
{
    MessageWidget w;
    const QRect area(0, 0, 1920, 1040);
    EXPECT_EQ(w.SizeFor(QStringLiteral("NFC Is Not Working!"), area), QSize(250, 130));
    QString text;
    QSize last(250, 130);
    bool widened = false;
    for (int words = 1; words <= 200; words += 7) {
        text = QStringLiteral("settings ").repeated(words).trimmed();
        const QSize size = w.SizeFor(text, area);
        SCOPED_TRACE(words);
        ASSERT_FALSE(size.isEmpty());
        EXPECT_GE(size.height(), 130);
        EXPECT_LE(size.width(), MessageWidget::MAX_WIDTH);
        // Taller first: wider only where the usual width would be taller
        // than wide.
        if (size.width() > 250) {
            widened = true;
            EXPECT_TRUE(size.height() <= size.width() || size.width() == MessageWidget::MAX_WIDTH);
            EXPECT_GT(w.SizeFor(text, QRect(0, 0, 250, 100000)).height(), 250);
        }
        EXPECT_GE(size.width(), last.width()) << "a longer text never makes it narrower";
        last = size;
    }
    EXPECT_TRUE(widened);
    // A work area narrower than the widest: no wider than it.
    EXPECT_LE(w.SizeFor(text, QRect(0, 0, 300, 1040)).width(), 300);
    // Nothing the work area takes holds the text.
    EXPECT_TRUE(w.SizeFor(text, QRect(0, 0, 400, 200)).isEmpty());
    EXPECT_TRUE(w.TextFits(text, area));
    EXPECT_FALSE(w.TextFits(text, QRect(0, 0, 400, 200)));
}

// A grown message rests with its bottom-right corner on the work area's,
// after the same slide from the screen's bottom edge.
TEST(MessagePlacement, AGrownMessageRestsInTheCornerToo)
{
    MessageWidget w;
    w.ShowMessage("Warning", Lines(20));
    const QRect area = MessageWorkArea();
    ASSERT_GT(w.height(), 130);
    EXPECT_EQ(w.size(), w.SizeFor(Lines(20), area));
    EXPECT_EQ(w.finalPos(), MessageRestPos(area, w.size()));
    EXPECT_EQ(w.finalPos() + QPoint(w.width(), w.height()), area.bottomRight() + QPoint(1, 1));
    EXPECT_EQ(w.pos().y(), MessageStartY(PrimaryGeometry()));
    TimerDriver d = Driver(w);
    EXPECT_EQ(d.runWhile(w.moveTimer()), MessageStartY(PrimaryGeometry()) - w.finalPos().y());
    EXPECT_EQ(w.pos(), w.finalPos());
    // Shown again with a short text, it is the usual message again.
    w.ShowMessage("Warning", "NFC Is Not Working!");
    EXPECT_EQ(w.size(), QSize(250, 130));
    EXPECT_EQ(w.finalPos(), MessageRestPos(area));
}

// A text the usual size holds rests 7 seconds; a longer one 2 seconds more
// for each further line at the usual width, up to a minute.
TEST(MessageWidgetTiming, ALongTextRestsLongerByItsLines)
{
    MessageWidget w;
    const int line = w.messageLabel()->fontMetrics().lineSpacing();
    // The lines the usual size holds: its text's room below the title bar.
    const int held = w.messageLabel()->contentsRect().height() / line;
    ASSERT_GE(held, 2);
    const struct {
        int lines;
        int seconds;
    } cases[] = {{1, 7}, {held, 7}, {held + 1, 9}, {held + 5, 17}, {held + 26, 59}, {held + 27, 60}, {300, 60}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines);
        w.ShowMessage("Warning", Lines(c.lines));
        EXPECT_EQ(w.stayTicks(), c.seconds);
        TimerDriver d = Driver(w);
        d.runWhile(w.moveTimer());
        const int64_t rested = d.now();
        EXPECT_EQ(d.runWhile(w.stayTimer()), c.seconds);
        EXPECT_EQ(d.now() - rested, 1000 * c.seconds);
        EXPECT_EQ(d.active(), w.closeTimer());
    }
}

void Pointer(QWidget &w, QEvent::Type type)
{
    QEvent e(type);
    QCoreApplication::sendEvent(&w, &e);
}

// The pointer on a resting message holds its rest, and brings a fading one
// back to full; once it leaves, the rest goes on where it was, or the fade
// starts again from full.
TEST(MessageWidgetTiming, ThePointerOnItHoldsItsRestAndFade)
{
    MessageWidget w;
    w.ShowMessage("Warning", "text");
    TimerDriver d = Driver(w);
    d.runWhile(w.moveTimer());
    d.tick();
    d.tick();
    ASSERT_EQ(w.stayCount(), 2);
    Pointer(w, QEvent::Enter);
    EXPECT_EQ(d.active(), nullptr) << "held";
    EXPECT_EQ(w.stayCount(), 2);
    Pointer(w, QEvent::Leave);
    EXPECT_EQ(d.runWhile(w.stayTimer()), 5);

    ASSERT_EQ(d.active(), w.closeTimer());
    for (int i = 0; i < 50; ++i)
        d.tick();
    ASSERT_LT(w.opacity(), 0.6f);
    Pointer(w, QEvent::Enter);
    EXPECT_EQ(d.active(), nullptr);
    EXPECT_EQ(w.opacity(), 1.0f);
    EXPECT_EQ(w.windowOpacity(), 1.0);
    EXPECT_TRUE(w.isVisible());
    Pointer(w, QEvent::Leave);
    ASSERT_EQ(d.active(), w.closeTimer());
    EXPECT_EQ(d.runWhile(w.closeTimer()), 100) << "a whole fade again";
    EXPECT_FALSE(w.isVisible());
}

// A message that slides in under the pointer slides all the way, and rests
// its whole time once the pointer leaves it.
TEST(MessageWidgetTiming, ThePointerOnItAtTheEndOfTheSlideHoldsItThere)
{
    MessageWidget w;
    w.ShowMessage("Warning", "text");
    TimerDriver d = Driver(w);
    d.tick();
    Pointer(w, QEvent::Enter);
    EXPECT_EQ(d.active(), w.moveTimer()) << "the slide goes on";
    d.runWhile(w.moveTimer());
    EXPECT_EQ(w.pos(), w.finalPos());
    EXPECT_EQ(d.active(), nullptr);
    Pointer(w, QEvent::Leave);
    EXPECT_EQ(d.runWhile(w.stayTimer()), 7);
}

// The close button closes a held message at once, and a pointer leaving a
// closed one starts nothing.
TEST(MessageWidgetTiming, CloseButtonClosesAHeldMessageAtOnce)
{
    MessageWidget w;
    w.ShowMessage("Warning", Lines(30));
    TimerDriver d = Driver(w);
    d.runWhile(w.moveTimer());
    Pointer(w, QEvent::Enter);
    w.titleBar()->closeButton()->click();
    EXPECT_FALSE(w.isVisible());
    Pointer(w, QEvent::Leave);
    EXPECT_EQ(d.active(), nullptr);
}

// A message that comes while one is on screen joins it as a paragraph of its
// own, whatever the one shown is doing: it grows in its corner, comes back
// to full opacity and rests afresh for the whole text; a slide goes on up
// to the grown message's place, and a held one stays held. It keeps its
// title, and a text it shows already is not added again.
TEST(MessageWidgetJoin, ALaterMessageJoinsTheOneShownWhateverItIsDoing)
{
    const struct {
        const char *state;
        std::function<void(MessageWidget &, TimerDriver &)> reach;
    } cases[] = {
        {"sliding", [](MessageWidget &, TimerDriver &d) { d.runUntil(50); }},
        {"resting",
         [](MessageWidget &w, TimerDriver &d) {
             d.runWhile(w.moveTimer());
             d.runUntil(d.now() + 3000);
         }},
        {"held",
         [](MessageWidget &w, TimerDriver &d) {
             d.runWhile(w.moveTimer());
             d.tick();
             Pointer(w, QEvent::Enter);
         }},
        {"fading",
         [](MessageWidget &w, TimerDriver &d) {
             d.runWhile(w.moveTimer());
             d.runWhile(w.stayTimer());
             d.runUntil(d.now() + 600);
         }},
    };
    const QRect area = MessageWorkArea();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        MessageWidget w;
        w.ShowMessage("Warning", "NFC Is Not Working!");
        TimerDriver d = Driver(w);
        c.reach(w, d);
        const QString later = Lines(12);
        const QString joined = QStringLiteral("NFC Is Not Working!\n\n") + later;
        w.JoinMessage("Other", later);
        EXPECT_EQ(w.titleBar()->titleLabel()->text(), QString("  Warning"));
        EXPECT_EQ(w.messageLabel()->text(), "  " + joined);
        EXPECT_EQ(w.size(), w.SizeFor(joined, area));
        EXPECT_EQ(w.finalPos(), MessageRestPos(area, w.size()));
        EXPECT_EQ(CutRuns(w), QStringList());
        EXPECT_EQ(w.opacity(), 1.0f);
        EXPECT_EQ(w.windowOpacity(), 1.0);
        EXPECT_EQ(w.stayCount(), 0);
        EXPECT_EQ(w.stayTicks(), w.StayTicksFor(joined));
        // Told again, together with the first: nothing is added.
        w.JoinMessage("Warning", QStringLiteral("NFC Is Not Working!\n\n") + later);
        EXPECT_EQ(w.messageLabel()->text(), "  " + joined);
        if (QLatin1String(c.state) == QLatin1String("sliding")) {
            ASSERT_EQ(d.active(), w.moveTimer());
            d.runWhile(w.moveTimer());
        } else if (QLatin1String(c.state) == QLatin1String("held")) {
            EXPECT_EQ(d.active(), nullptr);
            Pointer(w, QEvent::Leave);
        }
        EXPECT_EQ(w.pos(), w.finalPos());
        ASSERT_EQ(d.active(), w.stayTimer());
        EXPECT_EQ(d.runWhile(w.stayTimer()), w.StayTicksFor(joined));
    }
    // One that has closed shows the later message alone, from the bottom edge.
    MessageWidget w;
    w.ShowMessage("Warning", "first");
    w.titleBar()->closeButton()->click();
    w.JoinMessage("Warning", "second");
    EXPECT_EQ(w.messageLabel()->text(), QString("  second"));
    EXPECT_EQ(w.currentY(), MessageStartY(PrimaryGeometry()));
}

// A run no line holds (a folder name of 60 to 95 letters, 70 and 80 among
// them) wraps inside itself rather than running past the edge; the next
// names of its path stay whole (a break after a separator is taken even
// before a dot), the path is not shortened, and the message is only as tall
// as its lines.
TEST(MessageWidgetText, ARunNoLineHoldsWrapsInsideItself)
{
    test::DejaVuAppFont font;
    ASSERT_TRUE(font.ok()) << "fonts-dejavu-core is needed";
    for (int letters = 60; letters <= 95; ++letters) {
        SCOPED_TRACE(letters);
        const QString path = QStringLiteral("/home/") + QString(letters, QLatin1Char('n')) +
                             QStringLiteral("/.config/tavimo/commpcb.dat");
        const QString text =
            MessageNoticesText({{kStrFileUnreadable, {path, QStringLiteral("Permission denied")}}}, MessageWorkArea());
        EXPECT_TRUE(text.contains(path)) << text.toStdString();
        MessageWidget w;
        w.ShowMessage("Warning", text);
        EXPECT_EQ(CutRuns(w), QStringList());
        EXPECT_LE(w.height(), w.width()) << "as tall as its lines";
        QStringList lines;
        for (const test::PaintedText &t : test::PaintedTexts(*w.messageLabel()))
            lines << QString(t.text).remove(QChar(0x200B));
        EXPECT_GE(lines.size(), 3);
        for (const char *whole : {"/home/", ".config/", "tavimo/", "commpcb.dat"})
            EXPECT_TRUE(lines.join('|').contains(QLatin1String(whole)))
                << whole << ": " << lines.join('|').toStdString();
    }
}

// The height a message's text asks for follows its font: a desktop that
// makes its font larger gets a taller text, not the height of the old one.
TEST(MessageWidgetText, ALargerFontMakesTheTextTaller)
{
    MessageText text;
    text.setText(Lines(4));
    const int before = text.heightForWidth(200);
    QFont f = text.font();
    f.setPointSize(f.pointSize() * 2);
    text.setFont(f);
    EXPECT_GT(text.heightForWidth(200), before * 3 / 2);
}

TEST(MessageWidgetText, EmptyTitleAndMarkupShownAsTyped)
{
    MessageWidget w;
    // A board serial number is outside input: it is shown, never rendered.
    const QString serial = "<b>SN&amp;<img src=x></b>";
    w.ShowMessage("", serial);
    EXPECT_EQ(w.titleBar()->titleLabel()->text(), QString("  "));
    EXPECT_TRUE(w.titleBar()->closeButton()->isVisible());
    // Its border image is a square cross: a wider button would stretch it.
    EXPECT_EQ(w.titleBar()->closeButton()->width(), w.titleBar()->closeButton()->height());
    EXPECT_EQ(w.messageLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(w.titleBar()->titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(w.messageLabel()->text(), "  " + serial);
    EXPECT_EQ(w.titleBar()->closeButton()->toolTip(), QString("close"));
    EXPECT_TRUE(w.titleBar()->titleLabel()->font().bold());
}

TEST(MessageWidgetDrawing, FramedFaceUnderAGradientTitleBar)
{
    MessageWidget w;
    w.ShowMessage("T", "");
    const QImage img = w.grab().toImage();
    ASSERT_EQ(img.size(), QSize(250, 130));
    // The face below the title bar, away from any text.
    EXPECT_EQ(QColor(img.pixel(125, 110)), QColor(250, 240, 230));
    // The 6 px outline on the left edge, below the title bar.
    EXPECT_EQ(QColor(img.pixel(1, 100)), QColor(55, 135, 215));
    // The title bar's gradient: the start colour at its left end, the purple
    // middle stop on its diagonal.
    const int barH = w.titleBar()->height();
    ASSERT_GE(barH, 30);
    const QColor left(img.pixel(w.titleBar()->x() + 1, w.titleBar()->y() + 1));
    EXPECT_NEAR(left.red(), 55, 6);
    EXPECT_NEAR(left.blue(), 215, 6);
    const QRect bar = w.titleBar()->geometry();
    const QColor mid(img.pixel(bar.center()));
    EXPECT_NEAR(mid.red(), 140, 12);
    EXPECT_NEAR(mid.green(), 120, 12);
}

TEST(TipsWidgetTiming, StaysTheGivenSecondsThenFades)
{
    TipsWidget tip("Set 1920*1080 succeeded", 3);
    tip.show();
    TimerDriver d = Driver(tip);
    ASSERT_EQ(d.active(), tip.stayTimer());
    EXPECT_EQ(tip.stayTimer()->interval(), 3000);
    d.tick();
    EXPECT_EQ(d.now(), 3000);
    ASSERT_EQ(d.active(), tip.closeTimer());
    EXPECT_EQ(tip.closeTimer()->interval(), 20);
    EXPECT_EQ(d.runWhile(tip.closeTimer()), 100);
    EXPECT_FALSE(tip.isVisible());
}

TEST(TipsWidgetTiming, ZeroOrNegativeShowtimeFadesAtOnce)
{
    for (int showtime : {0, -5}) {
        TipsWidget tip("tip", showtime);
        tip.show();
        EXPECT_EQ(tip.stayIntervalMs(), 0) << showtime;
        EXPECT_TRUE(tip.stayTimer()->isActive()) << showtime;
        TimerDriver d = Driver(tip);
        d.tick();
        EXPECT_EQ(d.now(), 0);
        EXPECT_EQ(d.active(), tip.closeTimer()) << showtime;
    }
}

TEST(TipsWidgetLayout, WidensToTwiceTheTextAndStaysCentred)
{
    const QRect desktop = QApplication::desktop()->geometry();
    for (const QString &text : {QString("ok"), QString(60, QChar('W'))}) {
        TipsWidget tip(text);
        const int textWidth = QFontMetrics(tip.label()->font()).horizontalAdvance(text);
        EXPECT_EQ(tip.label()->font().pixelSize(), 16);
        EXPECT_EQ(tip.label()->text(), text);
        EXPECT_GE(tip.width(), 2 * textWidth);
        EXPECT_EQ(tip.pos(), TipCentrePos(desktop, tip.size())) << text.size();
    }
    // Shown over a parent window, the tip still stays in the desktop's middle
    // (a dialog centres itself on its parent unless it was placed).
    QWidget parent;
    parent.setGeometry(10, 10, 200, 100);
    parent.show();
    TipsWidget tip("over a window", 3, &parent);
    tip.show();
    EXPECT_EQ(tip.pos(), TipCentrePos(desktop, tip.size()));
    EXPECT_EQ(TipCentrePos(QRect(0, 0, 1920, 1080), QSize(301, 40)), QPoint(809, 520));
}

TEST(TipsWidgetDrawing, GreyFaceWithWhiteText)
{
    TipsWidget tip("MMMM");
    tip.show();
    const QImage img = tip.grab().toImage();
    EXPECT_EQ(QColor(img.pixel(4, img.height() / 2)), QColor(128, 128, 128));
    bool white = false;
    const QRect text = tip.label()->geometry();
    for (int y = text.top(); y <= text.bottom() && !white; ++y)
        for (int x = text.left(); x <= text.right() && !white; ++x)
            white = QColor(img.pixel(x, y)) == QColor(Qt::white);
    EXPECT_TRUE(white);
}

} // namespace
