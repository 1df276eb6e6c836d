// The configuration editor on a real X server, with the shipped DejaVu fonts
// for stable metrics: each group box sits at its table position, choosing a
// group brings it to the top of the view, and a screenshot of each page is
// written under the build folder.
#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QTest>

#include "boardcomm/pool_slots.h"
#include "foundation/board_records.h"
#include "settings/config_navigation.h"
#include "settings/editor_fixture.h"
#include "support/ran_on_x.h"

using namespace tavimo::test;

namespace {

int DistinctColours(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

class EditorOnX : public EditorTest {};

TEST_F(EditorOnX, GroupsSitAtTheirPositionsAndEachPageIsShown)
{
    if (RanOnX())
        return;
    const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    ASSERT_GE(id, 0) << "fonts-dejavu-core is needed";
    QApplication::setFont(QFont(QFontDatabase::applicationFontFamilies(id).value(0), 9));

    // Every group shown: edition 10, a multi-point IR frame in slot 0, MT and TUIO menus on.
    g_nManufacture = 10;
    g_nShowMTMenu = 1;
    g_nUseSocketWithAPP = 0;
    g_nShowTUIOMenu = 1;
    CONNECTINFO rec{};
    rec.comNo = 601;
    rec.boardType = BOARD_TYPE_MULTI_IR;
    PutInPool(0, rec);

    auto w = Open();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get(), 20000));
    EXPECT_EQ(w->size(), QSize(800, 507));
    QTreeWidget *tree = Find<QTreeWidget>(w.get(), "treeWidget");
    const char *const areas[] = {"scrollArea", "scrollArea_2"};
    NavState state;
    state.slot0MultiIR = true;
    for (int page = 0; page < 2; ++page) {
        QScrollArea *area = Find<QScrollArea>(w.get(), areas[page]);
        for (int child = 0; child < NavChildCount(page); ++child) {
            SCOPED_TRACE(QString("page %1 child %2").arg(page).arg(child).toStdString());
            QGroupBox *box = Find<QGroupBox>(w.get(), NavGroupBox(page, child));
            EXPECT_EQ(box->geometry(), QRect(10, NavPosition(page, child, state), 558, NavGroupHeight(page, child)));
            tree->setCurrentItem(tree->topLevelItem(page)->child(child));
            QApplication::processEvents();
            ASSERT_TRUE(box->isVisible());
            EXPECT_EQ(area->verticalScrollBar()->value(), NavPosition(page, child, state));
            EXPECT_EQ(box->mapTo(area->viewport(), QPoint(0, 0)).y(), 0) << "the group is at the top of the view";
            // Every field fits inside its group.
            for (QWidget *inner : box->findChildren<QWidget *>()) {
                if (inner->isVisible() && inner->parentWidget() == box) {
                    EXPECT_TRUE(box->rect().contains(inner->geometry())) << inner->objectName().toStdString();
                }
            }
        }
        tree->setCurrentItem(tree->topLevelItem(page));
        QApplication::processEvents();
        // The page is on the X server once its texts and frames are drawn
        // there: look until they are, for as long as a busy machine needs.
        const QPoint origin = w->mapToGlobal(QPoint(0, 0));
        QImage shot;
        QElapsedTimer drawn;
        drawn.start();
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            shot = QGuiApplication::primaryScreen()
                       ->grabWindow(0, origin.x(), origin.y(), w->width(), w->height())
                       .toImage();
        } while (DistinctColours(shot) <= 8 && drawn.elapsed() < 30000);
        shot.save(QStringLiteral(TAVIMO_BUILD_DIR "/settings_page%1.png").arg(page));
        ASSERT_FALSE(shot.isNull());
        EXPECT_GT(DistinctColours(shot), 8) << "texts and frames drawn";
    }
    FreeAllPoolSlots();
}

} // namespace
