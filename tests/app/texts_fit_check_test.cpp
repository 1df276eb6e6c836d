// The text-fit check finds each way a window cuts a text: on a small window
// holding one such fault it names the fault, and on the same window with room
// enough it finds nothing.
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QTableWidget>
#include <functional>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/dejavu_app_font.h"
#include "support/texts_fit.h"

namespace tavimo::test {
namespace {

// A scale number drawn into a box of the given width and height, and,
// when asked, a grey bar drawn afterwards just below the text's baseline.
class PaintedBox : public QWidget {
    Q_OBJECT
public:
    PaintedBox(QWidget *parent, QString text, QSize box, bool barBelow)
        : QWidget(parent), m_text(std::move(text)), m_box(box), m_barBelow(barBelow)
    {
        // The findings name a painter by its object name, so this box's faults read "painted by
        // scale".
        setObjectName(QStringLiteral("scale"));
    }

protected:
    // The text is clipped to m_box, not to the widget: for "4500" a 20-wide box inside an 80-wide
    // widget cuts the text, while a 60-wide box holds it.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawText(QRect(QPoint(0, 0), m_box), Qt::AlignLeft | Qt::AlignTop, m_text);
        // The bar is painted after the text, from one pixel below the ascent down 20 pixels across
        // the whole width, so it lands on descenders such as the "y" in "Key height".
        if (m_barBelow)
            p.fillRect(QRect(0, p.fontMetrics().ascent() + 1, width(), 20), Qt::lightGray);
    }

private:
    QString m_text;
    QSize m_box;
    bool m_barBelow;
};

// Each row builds one fault. `name` labels the trace, and `finding` is a substring that some
// message must contain when `room` is false.
struct Fault {
    const char *name;
    // Fills the window; `room` false gives the fault, true the mended window.
    std::function<void(QDialog &, bool room)> build;
    const char *finding;
};

const Fault kFaults[] = {
    {"a label too low for its text",
     [](QDialog &d, bool room) {
         (new QLabel(QStringLiteral("Touch Sensitivity"), &d))->setGeometry(10, 10, 200, room ? 24 : 6);
     },
     "\"Touch Sensitivity\" painted by QLabel is cut"},
    {"a number wider than its painted box",
     [](QDialog &d, bool room) {
         (new PaintedBox(&d, QStringLiteral("4500"), QSize(room ? 60 : 20, 24), false))->setGeometry(10, 10, 80, 30);
     },
     "\"4500\" painted by scale is cut"},
    {"a bar painted over a text's descenders",
     [](QDialog &d, bool room) {
         (new PaintedBox(&d, QStringLiteral("Key height"), QSize(150, 24), !room))->setGeometry(10, 10, 160, 40);
     },
     "is covered by a filled rectangle"},
    {"a list narrower than its names",
     [](QDialog &d, bool room) {
         auto *list = new QListWidget(&d);
         list->addItems({QStringLiteral("Serial projector 9600"), QStringLiteral("LAN projector")});
         // At 90 pixels the list is narrower than "Serial projector 9600", but at 260 the name
         // fits.
         list->setGeometry(10, 10, room ? 260 : 90, 120);
     },
     "\"Serial projector 9600\" in QListWidget"},
    {"a table column narrower than its heading",
     [](QDialog &d, bool room) {
         auto *table = new QTableWidget(1, 2, &d);
         table->setHorizontalHeaderLabels({QStringLiteral("Firmware version"), QStringLiteral("Board")});
         table->setItem(0, 0, new QTableWidgetItem(QStringLiteral("1.2")));
         table->setGeometry(10, 10, 360, 120);
         // The column width is set after the geometry, so the 360-wide table holds a 40-pixel
         // first column that cuts its heading, or a 160-pixel one that holds it.
         table->setColumnWidth(0, room ? 160 : 40);
     },
     "the heading \"Firmware version\" is cut"},
    {"a table wider than the page holding it",
     [](QDialog &d, bool room) {
         auto *page = new QWidget(&d);
         page->setGeometry(10, 10, 523, 200);
         auto *table = new QTableWidget(1, 1, page);
         table->setHorizontalHeaderLabels({QStringLiteral("File")});
         // At 531 the table runs 8 pixels past its 523-wide page, while at 523 it ends exactly at
         // the page's edge.
         table->setGeometry(0, 0, room ? 523 : 531, 150);
     },
     "is cut by"},
    {"a label standing on a number another widget paints",
     [](QDialog &d, bool room) {
         (new PaintedBox(&d, QStringLiteral("4500"), QSize(60, 24), false))->setGeometry(10, 10, 80, 30);
         (new QLabel(QStringLiteral("Key height"), &d))->setGeometry(room ? 100 : 30, 12, 120, 24);
     },
     "\"4500\" painted by scale and \"Key height\" painted by QLabel overlap"},
    {"a field's text under a label of a group that shows through it",
     [](QDialog &d, bool room) {
         auto *edit = new QLineEdit(QStringLiteral("192.168.1.10"), &d);
         edit->setObjectName(QStringLiteral("ipEdit"));
         edit->setGeometry(10, 40, 200, 28);
         // Without a frame and with a transparent background, the field's text and the label on
         // top of it both show where they meet. At x 20 the label sits inside the field's span of
         // 10 to 210, and at x 240 it sits beside it.
         edit->setFrame(false);
         edit->setStyleSheet(QStringLiteral("background: transparent"));
         (new QLabel(QStringLiteral("Port"), &d))->setGeometry(room ? 240 : 20, 42, 60, 24);
     },
     "\"192.168.1.10\" painted by ipEdit and \"Port\" painted by QLabel overlap"},
    {"two texts in one scrolled page, the lower scrolled out of sight",
     [](QDialog &d, bool room) {
         auto *area = new QScrollArea(&d);
         area->setGeometry(10, 10, 300, 120);
         // The page has no parent until setWidget hands it to the area. Its labels at y 400 lie
         // below the 120-high view, so the check must find their overlap outside what is on
         // screen.
         auto *page = new QWidget;
         page->resize(280, 600);
         (new QLabel(QStringLiteral("Scan type"), page))->setGeometry(10, 400, 120, 24);
         (new QLabel(QStringLiteral("TUIO port"), page))->setGeometry(room ? 140 : 40, 405, 120, 24);
         area->setWidget(page);
     },
     "\"Scan type\" painted by QLabel and \"TUIO port\" painted by QLabel overlap"},
    {"a group box reaching into the next one's title",
     [](QDialog &d, bool room) {
         (new QGroupBox(QStringLiteral("Scan"), &d))->setGeometry(10, 10, 300, 105);
         (new QGroupBox(QStringLiteral("TUIO"), &d))->setGeometry(10, room ? 125 : 106, 300, 105);
     },
     "the group \"Scan\" and the group \"TUIO\" overlap"},
    {"a group box narrower than its title",
     [](QDialog &d, bool room) {
         auto *box = new QGroupBox(QStringLiteral("Sensitivity Adjustment"), &d);
         // At 60 pixels the box is narrower than its title.
         box->setGeometry(10, 10, room ? 260 : 60, 80);
     },
     "the group title \"Sensitivity Adjustment\" is cut"},
};

// ExpectTextsFit runs under a fake reporter, so its failures come back as messages instead of
// failing this test. The reporter's scope closes before the results are read.
std::vector<std::string> Findings(QWidget &d)
{
    ::testing::TestPartResultArray results;
    {
        // Only failures raised on this thread are intercepted.
        const ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        ExpectTextsFit(d, QStringLiteral("texts_fit_probe"));
    }
    std::vector<std::string> found;
    for (int i = 0; i < results.size(); ++i)
        found.emplace_back(results.GetTestPartResult(i).message());
    return found;
}

TEST(TextsFitCheck, NamesEachWayATextIsCutAndNothingWhenThereIsRoom)
{
    const DejaVuAppFont font;
    ASSERT_TRUE(font.ok()) << "fonts-dejavu-core is needed";
    for (const Fault &f : kFaults) {
        SCOPED_TRACE(f.name);
        // Each fault is built twice, cut and then mended, each time in a fresh dialog.
        for (bool room : {false, true}) {
            QDialog d;
            // 600 by 260 holds every row. The widest is the table at 10 + 360, and the tallest is
            // the lower group box, at 125 + 105 = 230 when mended.
            d.resize(600, 260);
            f.build(d, room);
            // The dialog is shown before the check runs, so its widgets are laid out.
            d.show();
            const std::vector<std::string> found = Findings(d);
            bool named = false;
            // Other findings are allowed in the cut case; only the expected substring must appear
            // in one of them.
            for (const std::string &s : found)
                named = named || s.find(f.finding) != std::string::npos;
            if (room) {
                // The streamed message is built only when the expectation fails, so front() is
                // read only when something was found.
                EXPECT_TRUE(found.empty()) << found.front();
            } else {
                EXPECT_TRUE(named) << "expected: " << f.finding
                                   << (found.empty() ? "; found nothing" : "; found: " + found.front());
            }
        }
    }
}

// A menu paints its entries itself: one as wide as its entries shows them
// whole, one narrowed below them cuts the longest.
TEST(TextsFitCheck, NamesAMenuEntryCutAndNothingInAMenuOfItsOwnWidth)
{
    const DejaVuAppFont font;
    ASSERT_TRUE(font.ok()) << "fonts-dejavu-core is needed";
    for (bool room : {false, true}) {
        SCOPED_TRACE(room ? "its own width" : "narrowed");
        // A fresh menu is made on each pass, so the narrowing never carries over.
        QMenu menu;
        menu.addAction(QStringLiteral("Touch Sensitivity"));
        menu.addSeparator();
        menu.addAction(QStringLiteral("About"));
        menu.show();
        // The menu is narrowed only after show, so it first takes its own width; 70 pixels is then
        // less than "Touch Sensitivity".
        if (!room)
            menu.setFixedWidth(70);
        const std::vector<std::string> found = Findings(menu);
        if (room) {
            EXPECT_TRUE(found.empty()) << found.front();
        } else {
            // ASSERT stops the test here, so front() below is never read on an empty list.
            ASSERT_FALSE(found.empty()) << "found nothing";
            // Only the first finding is checked.
            EXPECT_NE(found.front().find("\"Touch Sensitivity\" painted by QMenu is cut"), std::string::npos)
                << found.front();
        }
    }
}

} // namespace
} // namespace tavimo::test

#include "texts_fit_check_test.moc"
