// The resident program on a private X server with a real tray host: its icon
// is embedded in the tray, a click opens the menu, a second start is refused
// with a warning, and Quit from the menu saves the settings and ends it.
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>

#include "app/program_runner.h"
#include "foundation/ini_file.h"

// Last: Xlib defines short macro names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Bool
#undef Status

namespace {

using tavimo::test::ProgramRun;

QString RunTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

struct WindowBox {
    bool found = false;
    int x = 0, y = 0, width = 0, height = 0;
};

// The first window of the tree whose line matches; absolute position.
WindowBox FindWindow(const QRegularExpression &line)
{
    const QString tree = RunTool("xwininfo", {"-root", "-tree"});
    static const QRegularExpression geo(R"((\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))");
    for (const QString &l : tree.split('\n')) {
        if (!line.match(l).hasMatch())
            continue;
        const QRegularExpressionMatch m = geo.match(l);
        if (m.hasMatch())
            return {true, m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(), m.captured(2).toInt()};
    }
    return {};
}

// Waits until a window matching line exists.
WindowBox WaitForWindow(const QRegularExpression &line, int timeoutMs = 20000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        const WindowBox b = FindWindow(line);
        if (b.found)
            return b;
        QThread::msleep(50);
    }
    return {};
}

// A picture of part of the screen, kept under the build folder so a failed
// run can be looked at.
// The part outside the screen is left out: the server refuses a picture
// that is not wholly on the screen (a menu is placed after it is shown and
// can be caught half outside), and Xlib's default handler would end the test
// program for that.
int IgnoreXError(Display *, XErrorEvent *)
{
    return 0;
}

QImage Screenshot(int x, int y, int w, int h, const QString &name)
{
    QImage image;
    Display *d = XOpenDisplay(nullptr);
    if (!d)
        return image;
    const Screen *s = DefaultScreenOfDisplay(d);
    const int right = std::min(x + w, WidthOfScreen(s)), bottom = std::min(y + h, HeightOfScreen(s));
    x = std::max(x, 0);
    y = std::max(y, 0);
    w = right - x;
    h = bottom - y;
    XImage *xi = nullptr;
    if (w > 0 && h > 0) {
        XErrorHandler old = XSetErrorHandler(IgnoreXError);
        xi = XGetImage(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        XSync(d, False);
        XSetErrorHandler(old);
    }
    if (xi) {
        image = QImage(w, h, QImage::Format_RGB32);
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col)
                image.setPixel(col, row, QRgb(XGetPixel(xi, col, row)) | 0xFF000000u);
        XDestroyImage(xi);
    }
    XCloseDisplay(d);
    image.save(QStringLiteral(TAVIMO_BUILD_DIR) + "/" + name);
    return image;
}

int DistinctColours(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

void Click(int x, int y)
{
    RunTool("xdotool", {"mousemove", QString::number(x), QString::number(y), "click", "1"});
}

class TrayHost {
public:
    TrayHost()
    {
        m_process.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "160",
                                   "--height", "32", "--expand", "false"});
        m_process.waitForStarted(5000);
    }
    ~TrayHost()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
};

TEST(ResidentOnX, TrayIconMenuSecondStartAndQuit)
{
    const QString display = qEnvironmentVariable("DISPLAY");
    ASSERT_FALSE(display.isEmpty());
    TrayHost tray;
    ASSERT_TRUE(WaitForWindow(QRegularExpression(R"("panel": \("panel" "trayer"\))")).found);

    QTemporaryDir root;
    QElapsedTimer started;
    started.start();
    ProgramRun tavimo(root.path(), QStringLiteral(TAVIMO_EXE), display);
    // The icon is embedded in the tray host's panel.
    const QRegularExpression iconLine(R"("tavimo": \("tavimo" "tavimo"\)\s+\d+x\d+)");
    WindowBox icon = WaitForWindow(iconLine);
    ASSERT_TRUE(icon.found) << tavimo.stderrText().constData();
    std::printf("start to tray icon shown: %lld ms\n", static_cast<long long>(started.elapsed()));
    EXPECT_GT(icon.width, 0);
    EXPECT_LT(icon.y, 32); // inside the panel at the top edge
    // The embedded window exists before the program has painted it: the
    // icon counts as shown once it holds more than the panel's colour. The
    // program makes its icon anew when the tray's look is set again at
    // start-up, so the icon is looked up afresh each time.
    int colours = 0;
    QElapsedTimer painted;
    painted.start();
    while (painted.elapsed() < 30000) {
        const WindowBox now = WaitForWindow(iconLine, 1000);
        if (now.found)
            icon = now;
        colours = DistinctColours(Screenshot(icon.x, icon.y, icon.width, icon.height, "resident_tray_icon.png"));
        if (colours > 1)
            break;
        QThread::msleep(50);
    }
    std::printf("start to tray icon painted: %lld ms\n", static_cast<long long>(started.elapsed()));
    EXPECT_GT(colours, 1);

    // A second start is refused with a warning; the first keeps running.
    ProgramRun second(root.path(), QStringLiteral(TAVIMO_EXE), display);
    const WindowBox warning = WaitForWindow(QRegularExpression(R"("Warning": \("tavimo")"));
    ASSERT_TRUE(warning.found);
    // No window manager runs: the box gets the keyboard focus directly.
    const QString id = RunTool("xdotool", {"search", "--name", "^Warning$"}).split('\n').value(0).trimmed();
    ASSERT_FALSE(id.isEmpty());
    RunTool("xdotool", {"windowfocus", id});
    QThread::msleep(200);
    RunTool("xdotool", {"key", "Return"});
    EXPECT_EQ(second.waitForExit(), 0);
    EXPECT_TRUE(tavimo.running());

    // A click on the icon opens the menu beside it. On a loaded machine the
    // first click can reach the icon before the program handles input again
    // after the second start's refusal; a click that opened nothing is
    // repeated, one that opened the menu is not (it would close it).
    // The menu is a top-level window of the program taller than the icon; it
    // is placed after it is shown, so it is looked for until it stays put.
    auto findPopup = [] {
        WindowBox found;
        const QString tree = RunTool("xwininfo", {"-root", "-children"});
        static const QRegularExpression re(R"(\"tavimo\": \(\"tavimo\" \"tavimo\"\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+))");
        auto it = re.globalMatch(tree);
        while (it.hasNext()) {
            const auto m = it.next();
            if (m.captured(2).toInt() > 40)
                found = {true, m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(),
                         m.captured(2).toInt()};
        }
        return found;
    };
    WindowBox popup;
    for (int attempt = 0; attempt < 3 && !popup.found; ++attempt) {
        Click(icon.x + icon.width / 2, icon.y + icon.height / 2);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            const WindowBox now = findPopup();
            if (now.found && popup.found && now.x == popup.x && now.y == popup.y)
                break;
            popup = now;
            QThread::msleep(300);
        }
    }
    ASSERT_TRUE(popup.found);
    const QImage shot = Screenshot(popup.x, popup.y, popup.width, popup.height, "resident_tray_menu.png");
    EXPECT_GT(DistinctColours(shot), 2); // texts drawn on the menu
    EXPECT_GE(popup.height, 80);         // About and Quit at least, with the entries above them
    // The menu opened to the left of the icon at the right screen edge.
    EXPECT_LT(popup.x + popup.width, icon.x + icon.width + 1);

    // Quit is the last entry.
    const QString cfg = root.filePath("data/PZNDriver/serverconfig.dat");
    QFile::remove(cfg);
    Click(popup.x + popup.width / 2, popup.y + popup.height - 12);
    EXPECT_EQ(tavimo.waitForExit(), 0) << tavimo.stderrText().constData();
    const IniFile ini(cfg);
    EXPECT_TRUE(ini.existed());
    EXPECT_TRUE(ini.contains("MT/enableMT"));
}

TEST(ResidentOnX, WithoutATrayHostItRunsAndSaysSo)
{
    QTemporaryDir root;
    ProgramRun tavimo(root.path(), QStringLiteral(TAVIMO_EXE), qEnvironmentVariable("DISPLAY"));
    ASSERT_TRUE(tavimo.waitForStderr("no system tray")) << tavimo.stderrText().constData();
    EXPECT_TRUE(tavimo.running());
    EXPECT_EQ(tavimo.terminate(), 0);
}

// On a Wayland session the program runs on its X server (Xwayland) and says
// once what its input reaches there; a stale variable of the session's
// compositor changes nothing else.
TEST(ResidentOnX, OnAWaylandSessionItSaysWhatItsInputReaches)
{
    QTemporaryDir root;
    ProgramRun tavimo(root.path(), QStringLiteral(TAVIMO_EXE), qEnvironmentVariable("DISPLAY"),
                      [](QProcessEnvironment &env) {
                          env.insert("WAYLAND_DISPLAY", "wayland-test");
                          env.insert("XDG_SESSION_TYPE", "wayland");
                      });
    const char *said = "Wayland session: pointer input reaches programs running through Xwayland only";
    ASSERT_TRUE(tavimo.waitForStderr(said)) << tavimo.stderrText().constData();
    EXPECT_TRUE(tavimo.running());
    EXPECT_FALSE(tavimo.stderrText().contains("no display")) << "it runs on the X server";
    EXPECT_EQ(tavimo.stderrText().count(said), 1);
    EXPECT_EQ(tavimo.terminate(), 0);
}

} // namespace
