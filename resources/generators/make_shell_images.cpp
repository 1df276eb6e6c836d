// Build step: draws the program's images and writes the resource list that
// compiles them in under ":/images/". Every image name the program loads is
// in the table at the end of this file; a new image is one more row.
//
// Tray icons are drawn at 32 x 32 with strokes thick enough to read at
// 16 x 16. The edition decides the outline (board, circle, hexagon, diamond),
// the state decides the mark inside it (tick, cross, bar) as well as the
// colour, so the states stay apart for users who cannot tell the colours.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextStream>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

const QColor kOk(34, 150, 64);
const QColor kError(206, 38, 38);
const QColor kOff(120, 120, 120);
const QColor kOther(36, 104, 196);
const QColor kOutline(30, 30, 30);

enum class Outline { Board, Circle, Hexagon, Diamond };
enum class Mark { Tick, Cross, Bar };

QPainterPath OutlinePath(Outline o, const QRectF &r)
{
    QPainterPath p;
    switch (o) {
    case Outline::Board: {
        // A wide board on a short stand.
        const QRectF board(r.left(), r.top() + r.height() * 0.12, r.width(), r.height() * 0.66);
        p.addRoundedRect(board, 3, 3);
        const double cx = r.center().x();
        p.addRect(QRectF(cx - 2, board.bottom(), 4, r.bottom() - board.bottom() - 2));
        p.addRect(QRectF(cx - 8, r.bottom() - 3, 16, 3));
        break;
    }
    case Outline::Circle: p.addEllipse(r); break;
    case Outline::Hexagon: {
        QPolygonF poly;
        for (int i = 0; i < 6; ++i) {
            const double a = kPi / 3 * i;
            poly << QPointF(r.center().x() + r.width() / 2 * std::cos(a),
                            r.center().y() + r.height() / 2 * std::sin(a));
        }
        p.addPolygon(poly);
        p.closeSubpath();
        break;
    }
    case Outline::Diamond: {
        QPolygonF poly;
        poly << QPointF(r.center().x(), r.top()) << QPointF(r.right(), r.center().y())
             << QPointF(r.center().x(), r.bottom()) << QPointF(r.left(), r.center().y());
        p.addPolygon(poly);
        p.closeSubpath();
        break;
    }
    }
    return p;
}

// The area the mark is drawn in: the board face, or the middle of the shape.
QRectF MarkArea(Outline o, const QRectF &r)
{
    if (o == Outline::Board)
        return QRectF(r.left() + 7, r.top() + r.height() * 0.12 + 3, r.width() - 14, r.height() * 0.66 - 6);
    if (o == Outline::Diamond) // the strokes and their caps stay inside the diamond
        return r.adjusted(r.width() * 0.36, r.height() * 0.36, -r.width() * 0.36, -r.height() * 0.36);
    return r.adjusted(r.width() * 0.27, r.height() * 0.27, -r.width() * 0.27, -r.height() * 0.27);
}

void DrawMark(QPainter &p, Mark m, const QRectF &a)
{
    QPen pen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (m) {
    case Mark::Tick: {
        QPainterPath t;
        t.moveTo(a.left(), a.center().y());
        t.lineTo(a.left() + a.width() * 0.38, a.bottom());
        t.lineTo(a.right(), a.top());
        p.drawPath(t);
        break;
    }
    case Mark::Cross: {
        const double s = std::min(a.width(), a.height()) / 2;
        const QPointF c = a.center();
        p.drawLine(QPointF(c.x() - s, c.y() - s), QPointF(c.x() + s, c.y() + s));
        p.drawLine(QPointF(c.x() - s, c.y() + s), QPointF(c.x() + s, c.y() - s));
        break;
    }
    case Mark::Bar: p.drawLine(QPointF(a.left(), a.center().y()), QPointF(a.right(), a.center().y())); break;
    }
}

using Painter = std::function<void(QPainter &, const QSize &)>;

Painter TrayIcon(Outline o, const QColor &fill, Mark m, bool second = false)
{
    return [=](QPainter &p, const QSize &size) {
        const QRectF r(2, 2, size.width() - 4, size.height() - 4);
        if (second) {
            // The other vendor's board: a second board behind ours.
            p.setPen(QPen(kOutline, 1.5));
            p.setBrush(fill.lighter(150));
            p.drawRoundedRect(QRectF(r.left() + 6, r.top(), r.width() - 6, r.height() * 0.5), 3, 3);
        }
        p.setPen(QPen(kOutline, 1.5));
        p.setBrush(fill);
        p.drawPath(OutlinePath(o, second ? r.adjusted(0, 4, -4, 0) : r));
        DrawMark(p, m, MarkArea(o, second ? r.adjusted(0, 4, -4, 0) : r));
    };
}

// The configuration editor's window icon: a toothed wheel over a board.
Painter SettingsIcon()
{
    return [](QPainter &p, const QSize &size) {
        const QPointF c(size.width() / 2.0, size.height() / 2.0);
        const double outer = std::min(size.width(), size.height()) / 2.0 - 1;
        const double inner = outer * 0.72;
        QPolygonF wheel;
        const int teeth = 8;
        for (int i = 0; i < teeth * 4; ++i) {
            // Each tooth: two points on the outer circle, two on the inner one.
            const double a = 2 * kPi * i / (teeth * 4);
            const double rr = (i % 4 == 1 || i % 4 == 2) ? outer : inner;
            wheel << QPointF(c.x() + rr * std::cos(a), c.y() + rr * std::sin(a));
        }
        QPainterPath path;
        path.addPolygon(wheel);
        path.closeSubpath();
        path.addEllipse(c, outer * 0.3, outer * 0.3);
        path.setFillRule(Qt::OddEvenFill);
        p.setPen(QPen(kOutline, 1.5));
        p.setBrush(QColor(0, 159, 239));
        p.drawPath(path);
    };
}

Painter CloseButton(const QColor &back, const QColor &cross, int shift)
{
    return [=](QPainter &p, const QSize &size) {
        const QRectF r(1, 1, size.width() - 2, size.height() - 2);
        if (back.alpha() != 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(back);
            p.drawRoundedRect(r, 4, 4);
        }
        p.setPen(QPen(cross, 2.5, Qt::SolidLine, Qt::RoundCap));
        const QRectF a = r.adjusted(7 + shift, 7 + shift, -7 + shift, -7 + shift);
        p.drawLine(a.topLeft(), a.bottomRight());
        p.drawLine(a.bottomLeft(), a.topRight());
    };
}

// Calibration pictures: a board face with its hotkey strips; the key the
// page asks for is filled and ringed, so it stands out by shape as well as
// colour.
enum class Key { None, LeftFirst, LeftLast, RightFirst, RightLast, BottomFirst, BottomLast, LeftMiddle, RightMiddle };

Painter StripPicture(int keys, bool left, bool right, bool bottom, Key mark)
{
    return [=](QPainter &p, const QSize &size) {
        const QRectF face(40, 14, size.width() - 80, size.height() - 52);
        p.setPen(QPen(QColor(200, 200, 200), 2));
        p.setBrush(QColor(40, 40, 40));
        p.drawRoundedRect(face, 6, 6);
        const QColor keyFill(90, 90, 90), hot(255, 210, 0);
        auto column = [&](double x, bool first, bool last, bool middle) {
            const double top = face.top() + 6, h = face.height() - 12;
            const double step = h / keys;
            for (int k = 0; k < keys; ++k) {
                const QRectF key(x, top + k * step + 1, 22, step - 2);
                const bool hl = (first && k == 0) || (last && k == keys - 1) || (middle && k == keys / 2);
                p.setPen(QPen(hl ? hot : QColor(160, 160, 160), hl ? 3 : 1));
                p.setBrush(hl ? hot : keyFill);
                p.drawRect(key);
            }
        };
        if (left)
            column(face.left() - 30, mark == Key::LeftFirst, mark == Key::LeftLast, mark == Key::LeftMiddle);
        if (right)
            column(face.right() + 8, mark == Key::RightFirst, mark == Key::RightLast, mark == Key::RightMiddle);
        if (bottom) {
            const double l = face.left() + 6, w = face.width() - 12;
            const double step = w / keys;
            for (int k = 0; k < keys; ++k) {
                const QRectF key(l + k * step + 1, face.bottom() + 8, step - 2, 22);
                const bool hl = (mark == Key::BottomFirst && k == 0) || (mark == Key::BottomLast && k == keys - 1);
                p.setPen(QPen(hl ? hot : QColor(160, 160, 160), hl ? 3 : 1));
                p.setBrush(hl ? hot : keyFill);
                p.drawRect(key);
            }
        }
    };
}

// The access-point dialog's QR button: three finder squares and a few
// modules, black on white.
Painter QRMark()
{
    return [](QPainter &p, const QSize &size) {
        const qreal m = size.width() / 10.0;
        p.fillRect(QRectF(0, 0, size.width(), size.height()), Qt::white);
        auto finder = [&](qreal x, qreal y) {
            p.fillRect(QRectF(x, y, 3 * m, 3 * m), Qt::black);
            p.fillRect(QRectF(x + m / 2, y + m / 2, 2 * m, 2 * m), Qt::white);
            p.fillRect(QRectF(x + m, y + m, m, m), Qt::black);
        };
        finder(m / 2, m / 2);
        finder(size.width() - 3.5 * m, m / 2);
        finder(m / 2, size.height() - 3.5 * m);
        for (const QPointF &cell : {QPointF(5, 5), QPointF(7, 6), QPointF(6, 8), QPointF(8, 8), QPointF(4.5, 7)})
            p.fillRect(QRectF(cell.x() * m, cell.y() * m, m, m), Qt::black);
    };
}

// The firmware tool's file buttons: an open folder, lighter when hovered
// and shifted down a pixel when pressed.
Painter FolderIcon(const QColor &fill, int shift)
{
    return [fill, shift](QPainter &p, const QSize &size) {
        const qreal w = size.width(), h = size.height();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(fill.darker(160), 1.5));
        p.setBrush(fill.darker(115));
        p.drawRect(QRectF(w * 0.12, h * 0.22 + shift, w * 0.32, h * 0.14));
        p.setBrush(fill);
        p.drawRect(QRectF(w * 0.12, h * 0.32 + shift, w * 0.76, h * 0.48));
    };
}

struct ImageSpec {
    QString name; // the name after ":/images/"
    QSize size;
    Painter draw;
};

std::vector<ImageSpec> Images()
{
    const QSize tray(32, 32);
    const QSize close(24, 24);
    const QSize logo(48, 48);
    return {
        // Tray icons (default edition, other-vendor board).
        {"iconok.png", tray, TrayIcon(Outline::Board, kOk, Mark::Tick)},
        {"iconerror.png", tray, TrayIcon(Outline::Board, kError, Mark::Cross)},
        {"disable.png", tray, TrayIcon(Outline::Board, kOff, Mark::Bar)},
        {"otherbrd.png", tray, TrayIcon(Outline::Board, kOther, Mark::Tick, true)},
        // Tray icons of edition 17.
        {"QLT_OK.png", tray, TrayIcon(Outline::Circle, kOk, Mark::Tick)},
        {"QLT_Error.png", tray, TrayIcon(Outline::Circle, kError, Mark::Cross)},
        {"QLT_Disable.png", tray, TrayIcon(Outline::Circle, kOff, Mark::Bar)},
        // Tray icons of editions 22 and 23.
        {"VantrelBoard.png", tray, TrayIcon(Outline::Hexagon, kOk, Mark::Tick)},
        {"VantrelBoardDisconnect.png", tray, TrayIcon(Outline::Hexagon, kError, Mark::Cross)},
        {"VantrelBoard_TepaCnt.png", tray, TrayIcon(Outline::Diamond, kOk, Mark::Tick)},
        {"VantrelBoard_TepaDisCnt.png", tray, TrayIcon(Outline::Diamond, kError, Mark::Cross)},
        // Edition logos of the About box.
        {"olvesta.png", logo, TrayIcon(Outline::Circle, QColor(40, 120, 200), Mark::Tick)},
        {"tirkmarova.png", logo, TrayIcon(Outline::Hexagon, QColor(200, 120, 40), Mark::Tick)},
        {"dovreth.png", logo, TrayIcon(Outline::Diamond, QColor(60, 160, 90), Mark::Tick)},
        {"ruvanta.png", logo, TrayIcon(Outline::Board, QColor(150, 60, 170), Mark::Tick)},
        {"tirk.png", logo, TrayIcon(Outline::Circle, QColor(200, 60, 60), Mark::Bar)},
        {"ferlux.png", logo, TrayIcon(Outline::Hexagon, QColor(90, 90, 90), Mark::Bar)},
        {"klvr.png", logo, TrayIcon(Outline::Diamond, QColor(30, 150, 160), Mark::Bar)},
        // Window icon of the configuration editor.
        {"setconfig.png", tray, SettingsIcon()},
        // QR button of the access-point dialog.
        {"mark.png", QSize(40, 40), QRMark()},
        // Close button of the pop-up message.
        {"close.png", close, CloseButton(QColor(0, 0, 0, 0), QColor(245, 245, 245), 0)},
        {"close_hover.png", close, CloseButton(QColor(214, 60, 60), Qt::white, 0)},
        {"close_pressed.png", close, CloseButton(QColor(150, 30, 30), Qt::white, 1)},
        // File buttons of the firmware tool.
        {"file.png", QSize(30, 30), FolderIcon(QColor(230, 190, 80), 0)},
        {"file_hover.png", QSize(30, 30), FolderIcon(QColor(250, 215, 110), 0)},
        {"file_press.png", QSize(30, 30), FolderIcon(QColor(200, 160, 60), 1)},
    };
}

// The calibration page's pictures: the default set and one set per hotkey
// layout, under the names the page looks up.
void AddCalibrationPictures(std::vector<ImageSpec> &list)
{
    const QSize pic(300, 200);
    list.push_back({"basicCal.png", pic, StripPicture(6, true, true, true, Key::None)});
    list.push_back({"calLUp.png", pic, StripPicture(6, true, true, true, Key::LeftFirst)});
    list.push_back({"calLDown.png", pic, StripPicture(6, true, true, true, Key::LeftLast)});
    list.push_back({"calRUp.png", pic, StripPicture(6, true, true, true, Key::RightFirst)});
    list.push_back({"calRDown.png", pic, StripPicture(6, true, true, true, Key::RightLast)});
    list.push_back({"calBottomL.png", pic, StripPicture(6, true, true, true, Key::BottomFirst)});
    list.push_back({"calBottomR.png", pic, StripPicture(6, true, true, true, Key::BottomLast)});
    list.push_back({"centerHotkey.png", pic, StripPicture(5, true, true, false, Key::LeftMiddle)});

    struct Set {
        const char *prefix;
        int keys; // per strip
        bool sides;
    };
    const Set sets[] = {{"ZUVA12", 6, true},         {"Brevhall", 6, true}, {"VEXO25", 12, true},
                        {"sel23", 11, true},         {"TIRK15", 7, true},   {"MaroVision15", 7, true},
                        {"VantrelBoard10", 5, true}, {"Varka15", 7, false}};
    for (const Set &set : sets) {
        const QString p = QStringLiteral("hotkey/") + set.prefix;
        auto add = [&](const char *tail, bool l, bool r, Key k) {
            list.push_back({p + tail, pic, StripPicture(set.keys, l, r, false, k)});
        };
        if (set.sides) {
            add("Left.png", true, false, Key::None);
            add("LeftLUp.png", true, false, Key::LeftFirst);
            add("LeftLDown.png", true, false, Key::LeftLast);
            add("Right.png", false, true, Key::None);
            add("RightRUp.png", false, true, Key::RightFirst);
            add("RightRDown.png", false, true, Key::RightLast);
        }
        add("All.png", true, true, Key::None);
        add("AllLUp.png", true, true, Key::LeftFirst);
        add("AllLDown.png", true, true, Key::LeftLast);
        add("AllRUp.png", true, true, Key::RightFirst);
        add("AllRDown.png", true, true, Key::RightLast);
    }
    list.push_back({"hotkey/KM13.png", pic, StripPicture(13, false, false, true, Key::None)});
    list.push_back({"hotkey/KM13BLeft.png", pic, StripPicture(13, false, false, true, Key::BottomFirst)});
    list.push_back({"hotkey/KM13BRight.png", pic, StripPicture(13, false, false, true, Key::BottomLast)});
    const std::pair<const char *, Key> child[] = {
        {"hotkey/child.png", Key::None},
        {"hotkey/childLUp.png", Key::LeftFirst},
        {"hotkey/childLDown.png", Key::LeftLast},
        {"hotkey/childRUp.png", Key::RightFirst},
        {"hotkey/childRDown.png", Key::RightLast},
        {"hotkey/childBLeft.png", Key::BottomFirst},
        {"hotkey/childBRight.png", Key::BottomLast},
    };
    for (const auto &c : child)
        list.push_back({c.first, pic, StripPicture(4, true, true, true, c.second)});
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(out + "/images")) {
        fprintf(stderr, "cannot create %s/images\n", argv[1]);
        return 1;
    }

    QString qrc;
    QTextStream list(&qrc);
    list << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/images\">\n";
    std::vector<ImageSpec> images = Images();
    AddCalibrationPictures(images);
    for (const ImageSpec &spec : images) {
        QImage img(spec.size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            spec.draw(p, spec.size);
        }
        const QString file = QStringLiteral("images/") + spec.name;
        if (!QDir().mkpath(QFileInfo(out + "/" + file).path())) {
            fprintf(stderr, "cannot create the folder of %s\n", qPrintable(file));
            return 1;
        }
        if (!img.save(out + "/" + file, "PNG")) {
            fprintf(stderr, "cannot write %s/%s\n", argv[1], qPrintable(file));
            return 1;
        }
        list << "  <file alias=\"" << spec.name << "\">" << file << "</file>\n";
    }
    list << "</qresource>\n</RCC>\n";
    list.flush();

    // Written last, as the build step's output: it is complete only when
    // every image it lists is.
    QFile f(out + "/shell_images.qrc");
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(qrc.toUtf8()) != qrc.toUtf8().size()) {
        fprintf(stderr, "cannot write %s/shell_images.qrc\n", argv[1]);
        return 1;
    }
    return 0;
}
