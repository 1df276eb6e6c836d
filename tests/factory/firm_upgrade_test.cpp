// The firmware tool against the bootloader simulators of both generations:
// the window, its workers and the board layer's burns, end to end.
#include "factory/firm_upgrade.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstring>
#include <functional>
#include <numeric>
#include <thread>

#include "app/main_window.h"
#include "app/shell_images.h"
#include "boardcomm/bootloader_fixture.h"
#include "boardcomm/device_scan.h"
#include "factory/board_tables.h"
#include "factory/burn_worker.h"
#include "factory/factory_files.h"
#include "factory/model_folder.h"
#include "foundation/config_globals.h"
#include "foundation/lang_text.h"
#include "support/events_until.h"
#include "support/recording_message_boxes.h"
#include "support/temp_folders.h"
#include "support/texts_fit.h"
#include "touch/gui_state.h"
#include "touch/pub_com_class.h"

using namespace tavimo::test;

namespace {

using Bytes = std::vector<uint8_t>;
using Fu = FakeFuBootloader;

// Model folder name shared by writeModel's default and the tests that pick it with choose, so both
// refer to the same folder under root/app.
const QString kModel = "M86";

// Builds a QString from a UTF-8 literal; the window's texts are compared through it so that
// non-ASCII literals are read as UTF-8.
QString U(const char *s)
{
    return QString::fromUtf8(s);
}

// Same board as kIrBootloader with only its touch protocol switched to the 2015 bootloader; boards
// plugged with it are driven through fuBootloader(), and boards plugged with kIrBootloader through
// fwBootloader().
BoardModel Model2015()
{
    BoardModel m = boards::kIrBootloader;
    m.touchProtocol = TOUCH_PROTOCOL_BOOTLOADER_2015;
    return m;
}

// Deterministic, mostly non-zero content: byte i is the low byte of i*7+3, e.g. byte 0 = 3, byte 1
// = 10, byte 36 = 255, byte 37 = 262 wraps to 6. A different length, as with Image(101), changes
// the file, so a checksum made before no longer matches.
QByteArray Image(int n)
{
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i)
        b[i] = static_cast<char>(i * 7 + 3);
    return b;
}

// Each test gets a temporary root holding key tables and model folders, a window built by open()
// and message boxes that are recorded and answered Yes; TearDown frees the window before it resets
// the tables and globals the window uses.
class FirmUpgradeTest : public BootloaderTest {
protected:
    void SetUp() override
    {
        BootloaderTest::SetUp();
        // Everything below writes under root, so an invalid temporary folder stops the test at
        // once.
        ASSERT_TRUE(root.isValid());
        // The key tables go under root/tables and are loaded right away, before any window reads
        // board layouts from them.
        WriteKeyTables(root.path() + "/tables");
        LoadFactoryTables(root.path() + "/tables");
        // Starts with no connect needed and with a tool marked open, which is the state a window
        // opened from the main window leaves; the earlier value is kept in needConnect and put
        // back in TearDown.
        g_nNeedConnect = 0;
        g_gui_bToolDlgOpen = 1;
        // Every question a window asks is answered Yes, e.g. whether a serial number is wanted
        // when the common file is checked.
        boxes.answer = tavimo::platform::MessageBoxService::Yes;
    }
    void TearDown() override
    {
        // The window goes first, while the tables and globals it may still touch on destruction
        // are intact.
        window.reset();
        ResetFactoryTables();
        g_nNeedConnect = needConnect;
        g_gui_bToolDlgOpen = 0;
        BootloaderTest::TearDown();
    }

    // A model folder of three good files.
    void writeModel(const QString &model = kModel, const QByteArray &priv = "a=1 2 3\nb=FF\n")
    {
        // Three files in root/app/<model>: a 100-byte firmware, a board-model file and a private
        // file. The default private text has two lines, so it makes 2 private packages; in the
        // burned area its second line starts 32 bytes after the first.
        const QString dir = root.path() + "/app/" + model;
        WriteFile(dir + "/app.bin", Image(100));
        WriteFile(dir + "/com_86.dat", BoardModelFile());
        WriteFile(dir + "/pri_86.dat", priv);
    }

    // Replacing the unique_ptr destroys any window an earlier open() made. The model root and
    // protocol are set before show(), so the window reads the right folder when it appears. Modes
    // used: 0 free file choice with connect button, 1 model burn, 2 serial number alone; protocol
    // 1 is the first bootloader generation, 2 the 2015 one.
    FirmUpgrade &open(int mode, int protocol)
    {
        window = std::make_unique<FirmUpgrade>(U("固件和配置烧录"), mode);
        window->SetModelRoot(root.path() + "/app");
        window->SetBurnProtocol(protocol);
        window->show();
        return *window;
    }

    template <class T>
    T *child(const char *name)
    {
        // Looks the widget up by object name among the window's descendants; a missing or wrongly
        // typed name yields nullptr.
        return window->findChild<T *>(name);
    }

    // The tips label holds rich text, so colour checks look for its markup, e.g. "color='red'".
    QString tips() { return child<QLabel>("tipsLabel")->text(); }
    void choose(const QString &model)
    {
        QComboBox *c = child<QComboBox>("typeComboBox");
        // findText gives -1 for a model that is not listed, and setting -1 leaves the combo box
        // with no selection.
        c->setCurrentIndex(c->findText(model));
    }
    bool burnFinished()
    {
        // Pumps events until the worker is done; the result is asserted, so a burn that never ends
        // fails the test instead of hanging it.
        return EventsUntil([this] { return !window->IsBusy(); });
    }

    QTemporaryDir root;
    RecordingMessageBoxes boxes;
    std::unique_ptr<FirmUpgrade> window;
    // Read when the fixture is built, before SetUp overwrites the global, so TearDown restores the
    // value the process had.
    int needConnect = g_nNeedConnect;
};

// The model table fills its page: its right border and the whole of its
// last column (the file buttons) lie inside the framed stack and the window.
TEST_F(FirmUpgradeTest, TheModelTableShowsWholeInsideItsPage)
{
    // Mode 0 shows the file table on its page; protocol 1 is the first generation.
    FirmUpgrade &w = open(0, 1);
    // Lets the shown window finish its layout before widget geometry is measured.
    QCoreApplication::processEvents();
    auto *stack = child<QStackedWidget>("mainStackedWidget");
    auto *table = child<QTableWidget>("tableWidget");
    ASSERT_TRUE(table->isVisible());
    EXPECT_TRUE(w.rect().contains(QRect(stack->mapTo(&w, QPoint(0, 0)), stack->size())));
    // The table's rectangle in the stack's coordinates must lie inside the stack's contents
    // rectangle, which excludes its frame.
    const QRect inStack(table->mapTo(stack, QPoint(0, 0)), table->size());
    EXPECT_TRUE(stack->contentsRect().contains(inStack))
        << inStack.right() << " right of the stack's inside, which ends at " << stack->contentsRect().right();
    const QHeaderView *head = table->horizontalHeader();
    // Column 4 holds the file buttons; its right edge, position plus width, must not pass the
    // viewport's width.
    EXPECT_LE(head->sectionViewportPosition(4) + head->sectionSize(4), table->viewport()->width());
    // Three file rows; row 1 is the common configuration file, as SetBurnPath(1, ...) in other
    // tests shows.
    for (int row = 0; row < 3; ++row) {
        const QWidget *button = table->cellWidget(row, 4)->findChild<QPushButton *>();
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(
            table->viewport()->rect().contains(QRect(button->mapTo(table->viewport(), QPoint(0, 0)), button->size())))
            << "row " << row;
    }
    // Also checks that every text of the window fits its widget, under the given check name.
    ExpectTextsFit(w, QStringLiteral("firm_upgrade_table"));
}

TEST_F(FirmUpgradeTest, AModelIsBurnedWholeThroughTheNewBootloaderWithItsProgress)
{
    // Plugs a 2015-generation board whose simulator records the areas a burn writes.
    FakeHidBoard &board = plugBoard(Model2015(), 4);
    Fu &fu = *board.fuBootloader();
    writeModel();
    FirmUpgrade &w = open(1, 2);
    choose(kModel);
    EXPECT_TRUE(w.Messages().contains("subtype=0086 WIDE")) << "the model's configuration is listed";
    QPushButton *md5 = child<QPushButton>("createMD5Button");
    ASSERT_TRUE(md5->isEnabled());
    // The checksum is made first; a model burn without one is refused.
    md5->click();
    EXPECT_TRUE(tips().contains("green") && tips().contains(U("校验码已生成！")));

    child<QPushButton>("burnButton")->click();
    // Right after the click the worker has started and the whole window is disabled until it ends.
    EXPECT_FALSE(w.isEnabled()) << "the window waits for the worker";
    ASSERT_TRUE(burnFinished());
    EXPECT_TRUE(tips().contains("color='green'")) << tips().toStdString();
    EXPECT_EQ(w.Messages().first(), U("烧录成功！"));
    // A finished burn leaves no worker behind in the global pointer.
    EXPECT_EQ(g_pBurnThread, nullptr) << "the worker was joined and freed";

    // 100 bytes of firmware in 4 packages, 25 of general configuration, 2 private.
    const QProgressBar *bar = child<QProgressBar>("progressBar");
    // The maximum is the package total 4 + 25 + 2 = 31, and a finished burn leaves the bar full at
    // that value.
    EXPECT_EQ(bar->maximum(), 31);
    EXPECT_EQ(bar->value(), 31);
    const QByteArray image = Image(100);
    const Bytes app = fu.area(Fu::kAppArea);
    // Only the first 100 bytes are compared, since the area read back can be longer than the
    // image.
    EXPECT_EQ(Bytes(app.begin(), app.begin() + 100), Bytes(image.begin(), image.end()));
    const Bytes gen = fu.area(Fu::kGenArea);
    // The general area must hold, byte for byte, the first 788 bytes of the record the window
    // burned.
    const auto *expected = reinterpret_cast<const uint8_t *>(&w.BurnRecord().general);
    EXPECT_EQ(Bytes(gen.begin(), gen.begin() + 788), Bytes(expected, expected + 788));
    // The subtype line's text sits as a zero-terminated string from byte 4 of the general area.
    EXPECT_STREQ(reinterpret_cast<const char *>(gen.data() + 4), "0086 WIDE");
    const Bytes priv = fu.area(Fu::kPrivArea);
    // Private line "a=1 2 3" becomes bytes 1, 2, 3 followed by zero padding; line "b=FF" begins at
    // byte 32.
    EXPECT_EQ(Bytes(priv.begin(), priv.begin() + 4), (Bytes{1, 2, 3, 0}));
    EXPECT_EQ(priv[32], 0xFF);
    // Unlike a free-choice burn, a model burn has no lock-out, so the window comes back without
    // moving the clock.
    EXPECT_TRUE(EventsUntil([&] { return w.isEnabled(); })) << "a model burn is ready again at once";
}

// The worker's start of the packages reaches the window as a queued call; a
// busy event loop can still hold it when the result's timer fires. The result
// is shown after it and stays.
TEST_F(FirmUpgradeTest, AStartOfThePackagesStillQueuedAtTheResultDoesNotShowTheBurnAgain)
{
    // Both globals are set by hand below and put back at the end so later tests see their own
    // values.
    const int status = g_com_nBurnStatus, burned = g_com_nBurnedPkgNum;
    FirmUpgrade &w = open(1, 2);
    // Emitting from another thread makes the signal reach the window as a queued call that waits
    // in the event loop.
    std::thread([] { g_cPubComClass.EmitSignalFwStartWritePkg(31); }).join();
    g_com_nBurnedPkgNum = 31;
    g_com_nBurnStatus = 0;
    // The result is handled first: status 0 with all 31 packages burned.
    w.SlotBurnManage();
    // Only now is the queued start delivered; bar, tips and page must still show the finished
    // burn.
    QCoreApplication::processEvents();

    const QProgressBar *bar = child<QProgressBar>("progressBar");
    EXPECT_EQ(bar->maximum(), 31);
    EXPECT_EQ(bar->value(), 31);
    EXPECT_TRUE(tips().contains("color='green'") && tips().contains(U("烧录成功！"))) << tips().toStdString();
    EXPECT_EQ(child<QStackedWidget>("stackedWidget")->currentIndex(), 0);
    g_com_nBurnStatus = status;
    g_com_nBurnedPkgNum = burned;
}

TEST_F(FirmUpgradeTest, ConnectingThenBurningTheFirstGenerationCarriesTheTypedSerialNumber)
{
    // A first-generation board; its simulator records the packages written to it.
    FakeHidBoard &board = plugBoard(boards::kIrBootloader, 3);
    FakeFwBootloader &boot = *board.fwBootloader();
    boot.setRestart(20, 1500);
    FirmUpgrade &w = open(0, 1);
    QPushButton *connectButton = child<QPushButton>("connectButton");
    ASSERT_TRUE(connectButton->isVisible());
    connectButton->click();
    // The connect runs in a worker; the window is checked only once it is idle again.
    ASSERT_TRUE(EventsUntil([&] { return !w.IsBusy(); }));
    EXPECT_TRUE(tips().contains(U("连接成功!")) && tips().contains("green"));
    EXPECT_TRUE(w.Messages().contains("boardtype=0")) << "the board's configuration is listed";
    // The listing leaves out the strip corner keys of the configuration.
    EXPECT_FALSE(w.Messages().join('|').contains("hotLX0")) << "without the strip corners";
    EXPECT_EQ(connectButton->text(), U("断开"));
    EXPECT_FALSE(child<QTableWidget>("tableWidget")->item(0, 2)->text().isEmpty()) << "the firmware version";

    const QString com = root.path() + "/com_86.dat";
    // The common file sits outside the model root, as a free choice can pick any path.
    WriteFile(com, BoardModelFile());
    w.SetBurnPath(1, com);
    QTableWidget *table = child<QTableWidget>("tableWidget");
    // Checking row 1 asks whether a serial number is wanted; the Yes from SetUp shows the serial
    // frame.
    table->cellWidget(1, 0)->findChild<QCheckBox *>()->setChecked(true);
    ASSERT_EQ(boxes.shown.size(), 1u) << "the question whether a serial number is wanted";
    ASSERT_FALSE(child<QFrame>("serialFrame")->isHidden());
    QLineEdit *serial = child<QLineEdit>("serialLineEdit");
    QPushButton *burn = child<QPushButton>("burnButton");
    // The file's serial is "ABCDEFGH000001"; this one differs in the eighth character, so its
    // first eight differ and the burn stays disabled.
    serial->setText("ABCDEFGX123456");
    EXPECT_EQ(child<QLabel>("serialTipsLabel")->text(), U("(前八位不同)"));
    EXPECT_FALSE(burn->isEnabled()) << "a rejected serial number disables the burn";
    // Same first eight characters as the file and the same 14-character length, so it is accepted.
    serial->setText("ABCDEFGH123456");
    EXPECT_EQ(child<QLabel>("serialTipsLabel")->text(), U("(正确)"));
    ASSERT_TRUE(burn->isEnabled());

    burn->click();
    ASSERT_TRUE(burnFinished());
    EXPECT_EQ(w.Messages().first(), U("烧录成功！"));
    const Bytes sn = boot.package(FW_CFG_GENERAL, FW_SN_PKG);
    ASSERT_GE(sn.size(), 15u);
    // The serial package holds the 14 typed characters followed by a zero byte.
    EXPECT_EQ(std::string(sn.begin(), sn.begin() + 15), std::string("ABCDEFGH123456\0", 15));
    EXPECT_TRUE(w.EnableTimer()->isActive()) << "a free-choice burn locks the window for a while";
    // The fake clock stands still while nothing waits on it, so the lock-out still reads its full
    // 8000 ms.
    EXPECT_EQ(w.LockoutLeftMs(), 8000) << "on the program's clock, which stands while nothing waits on it";
    EXPECT_FALSE(w.isEnabled());
}

TEST_F(FirmUpgradeTest, EachRefusalIsShownInRedAndNothingReachesTheBoard)
{
    FakeHidBoard &board = plugBoard(Model2015(), 4);
    Fu &fu = *board.fuBootloader();
    struct Case {
        const char *name;
        std::function<void(const QString &dir)> arrange;
        QString text;
    };
    // Dropping the keytype line leaves the board-model file without an entry the burn needs.
    QByteArray incomplete = BoardModelFile();
    incomplete.replace("keytype=0\n", "");
    const Case cases[] = {
        {"a private line that is not hexadecimal",
         [](const QString &dir) { WriteFile(dir + "/pri_86.dat", "a=1\nb=1 zz\n"); }, U("私有配置文件第2行有误")},
        {"more private packages than the area holds",
         [](const QString &dir) { WriteFile(dir + "/pri_86.dat", QByteArray("a=1\n").repeated(245)); },
         U("私有配置文件第245行超出可烧录的包数")},
        {"an incomplete board-model file", [&](const QString &dir) { WriteFile(dir + "/com_86.dat", incomplete); },
         U("通用配置文件缺少必需的项，不能烧录")},
        {"a fourth file", [](const QString &dir) { WriteFile(dir + "/more.dat", "x"); }, U("该型号中文件数目不对")},
        {"no firmware",
         [](const QString &dir) {
             // The firmware is removed and another file added, so the folder still holds three
             // files and the missing firmware is what gets reported.
             QFile::remove(dir + "/app.bin");
             WriteFile(dir + "/cfg.dat", "x");
         },
         U("固件文件不存在")},
        {"an empty private file", [](const QString &dir) { WriteFile(dir + "/pri_86.dat", ""); },
         U("私有配置文件内容为空")},
    };
    for (const Case &c : cases) {
        // Each case gets its own folder m0, m1, ..., numbered by its index in cases, so one case's
        // broken file cannot affect the next.
        const QString model = QString("m%1").arg(&c - cases);
        writeModel(model);
        c.arrange(root.path() + "/app/" + model);
        // A new window per case, so no message or checksum from the case before remains.
        FirmUpgrade &w = open(1, 2);
        choose(model);
        EXPECT_TRUE(w.Messages().contains(c.text)) << c.name << ": " << w.Messages().join('|').toStdString();
        EXPECT_TRUE(tips().contains("color='red'")) << c.name;
        EXPECT_FALSE(child<QPushButton>("burnButton")->isEnabled()) << c.name;
        // Calls the slot directly, past the disabled button, so the slot itself must refuse to
        // start a worker.
        QMetaObject::invokeMethod(&w, "on_burnButton_clicked");
        EXPECT_FALSE(w.IsBusy()) << c.name;
    }
    // Across all six refusals the bootloader never saw a burn start.
    EXPECT_TRUE(fu.starts().empty());
}

TEST_F(FirmUpgradeTest, AModelChangedSinceItsChecksumIsRefused)
{
    FakeHidBoard &board = plugBoard(Model2015(), 4);
    writeModel();
    FirmUpgrade &w = open(1, 2);
    choose(kModel);
    child<QPushButton>("createMD5Button")->click();
    // The firmware changes after its checksum was made: 101 bytes instead of 100.
    WriteFile(root.path() + "/app/" + kModel + "/app.bin", Image(101));
    child<QPushButton>("burnButton")->click();
    EXPECT_EQ(w.Messages().first(), U("校验码不正确，不能烧录"));
    EXPECT_FALSE(w.IsBusy());
    // The refusal comes before any package start reaches the board.
    EXPECT_TRUE(board.fuBootloader()->starts().empty());
}

TEST_F(FirmUpgradeTest, AFailedBurnNamesItsStatusInRed)
{
    struct Case {
        const char *name;
        std::function<void(Fu &)> arrange;
        QString text;
    };
    const Case cases[] = {
        {"the board gone in its restart",
         [](Fu &f) {
             // The board does not come back from its restart and the start answers code 1.
             f.setRestart(40, -1);
             f.scriptCodes(Fu::Start, {1});
         },
         U("烧录失败,ERROR:HIDDetectFailed")},
        {"packages never answered", [](Fu &f) { f.silence(Fu::Data); }, U("烧录失败,ERROR:BurnFailed")},
        {"packages refused",
         [](Fu &f) {
             // Each data package answer is scripted as code 1, a refusal, so the burn stops with
             // its return-code error.
             f.scriptCodes(Fu::Data, {1, 1, 1, 1, 1});
         },
         U("烧录失败,ERROR:BurnRetCodeErr")},
        {"the end refused",
         [](Fu &f) {
             // The end step's third answer is scripted as code 6.
             f.scriptCodes(Fu::End, {0, 0, 6});
         },
         U("烧录失败,ERROR:BurnEndRetCodeErr")},
    };
    // Written once; every case burns the same model folder.
    writeModel();
    for (const Case &c : cases) {
        // Each case starts from a fresh clock runner, burn state and board list, so the previous
        // case's failure does not carry over.
        runner.reset();
        ResetBurnState();
        boards.clear();
        FakeHidBoard &b = plugBoard(Model2015(), 4);
        c.arrange(*b.fuBootloader());
        // Hooks the test clock to the simulator's silences, so waits for answers that never come
        // can end.
        b.fuBootloader()->onSilence(clockOnSilence());
        FirmUpgrade &w = open(1, 2);
        choose(kModel);
        child<QPushButton>("createMD5Button")->click();
        child<QPushButton>("burnButton")->click();
        ASSERT_TRUE(burnFinished()) << c.name;
        EXPECT_EQ(w.Messages().first(), c.text) << c.name;
        EXPECT_TRUE(tips().contains("color='red'")) << c.name;
        // After a failure the stacked widget is back on page 0, which shows the tips.
        EXPECT_EQ(child<QStackedWidget>("stackedWidget")->currentIndex(), 0) << c.name << ": the tips again";
    }
}

TEST_F(FirmUpgradeTest, ClosingIsRefusedWhileAWorkerRunsAndTheScanWaitsForTheEnd)
{
    // With a connect needed, closing a window would normally start a device scan; it must not
    // while the bootloader is busy.
    g_nNeedConnect = 1;
    plugBoard(Model2015(), 4);
    writeModel();
    FirmUpgrade &w = open(1, 2);
    choose(kModel);
    child<QPushButton>("createMD5Button")->click();
    // The worker stops at its first wait until the test moves the clock.
    clock.setMode(FakeClock::Mode::Manual);
    child<QPushButton>("burnButton")->click();
    ASSERT_TRUE(w.IsBusy());
    // Closing is refused while the worker runs; the window stays visible and the tool flag stays
    // set.
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(g_com_nDeviceScanState.load(), 0) << "no scan while the bootloader is busy";
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 1);
    // The refusal to close shows a red tip.
    EXPECT_TRUE(tips().contains("color='red'"));

    // A clock runner lets the fake clock move again, so the worker's waits end and the burn
    // completes.
    runner = std::make_unique<ClockRunner>(clock);
    ASSERT_TRUE(burnFinished());
    EXPECT_EQ(w.Messages().first(), U("烧录成功！"));
    // Cleared before the close that must now succeed.
    g_nNeedConnect = 0;
    EXPECT_TRUE(w.close());
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0);
}

TEST_F(FirmUpgradeTest, TheChosenModelIsRememberedAndEscClosesLikeTheCloseButton)
{
    TempFolders folders;
    const QString cfg = QString::fromStdString(folders.useConfigFolder());
    // The remembered model M86 is chosen at opening; the other key must survive the window's save.
    WriteFile(cfg + "/serverconfig.dat", "[COMMON]\nburnAppFileName=M86\nupdateFileDir=/old/path\n");
    writeModel("M86");
    writeModel("M87");
    FirmUpgrade &w = open(1, 2);
    QComboBox *models = child<QComboBox>("typeComboBox");
    EXPECT_EQ(models->currentText(), "M86");
    // The two model folders plus one empty entry at the top.
    EXPECT_EQ(models->count(), 3) << "the two models and the empty entry";
    choose("M87");
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Esc goes through the same close path as the close button: the window hides, the tool flag
    // clears and the choice is saved.
    QCoreApplication::sendEvent(&w, &esc);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0);
    QFile f(cfg + "/serverconfig.dat");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("burnAppFileName=M87")) << text.constData();
    EXPECT_TRUE(text.contains("updateFileDir=/old/path")) << "only the window's own mode is written";

    // A remembered name with no folder behind it.
    WriteFile(cfg + "/serverconfig.dat", "[COMMON]\nburnAppFileName=gone\n");
    FirmUpgrade &again = open(1, 2);
    // Opening leaves no model chosen rather than falling back to another one.
    EXPECT_EQ(again.findChild<QComboBox *>("typeComboBox")->currentIndex(), -1);
}

// The remembered common configuration is read when a mode-0 window opens:
// it is the reference of the serial number typed before any file is chosen.
TEST_F(FirmUpgradeTest, AFreeChoiceWindowOpensWithItsRememberedCommonFileRead)
{
    TempFolders folders;
    const QString cfg = QString::fromStdString(folders.useConfigFolder());
    const QString com = root.path() + "/com_86.dat";
    WriteFile(com, BoardModelFile());
    WriteFile(root.path() + "/com_empty.dat", "");
    struct Case {
        const char *name;
        QString remembered;
        QString tips; // at opening; empty: none
        QString hint; // after typing a serial number of the file's model
    };
    const Case cases[] = {
        {"the remembered file", com, QString(), U("(正确)")},
        {"a file gone since", root.path() + "/gone.dat", U("通用配置文件无法读取，不能烧录"), U("(前八位不同)")},
        {"an empty file", root.path() + "/com_empty.dat", U("通用配置文件内容为空"), U("(前八位不同)")},
    };
    for (const Case &c : cases) {
        // Each case remembers a different path for the common file, which a mode-0 window reads as
        // it opens.
        WriteFile(cfg + "/serverconfig.dat", "[COMMON]\nconfigBurnFileDir=" + c.remembered.toUtf8() + "\n");
        FirmUpgrade &w = open(0, 2);
        // A readable file gives no message at all; a missing or empty one gives one red message.
        if (c.tips.isEmpty()) {
            EXPECT_TRUE(w.Messages().isEmpty()) << c.name;
        } else {
            EXPECT_EQ(w.Messages().value(0), c.tips) << c.name;
            EXPECT_TRUE(tips().contains("color='red'")) << c.name;
        }
        child<QTableWidget>("tableWidget")->cellWidget(1, 0)->findChild<QCheckBox *>()->setChecked(true);
        ASSERT_FALSE(child<QFrame>("serialFrame")->isHidden()) << c.name;
        // 14 characters with the first eight of the file's serial; without a readable reference
        // they count as differing.
        child<QLineEdit>("serialLineEdit")->setText("ABCDEFGH123456");
        EXPECT_EQ(child<QLabel>("serialTipsLabel")->text(), c.hint) << c.name;
        // The burn is possible only when the remembered file was read.
        EXPECT_EQ(child<QPushButton>("burnButton")->isEnabled(), c.tips.isEmpty()) << c.name;
    }
}

// The general configuration's serial field is 32 bytes wide: the serial
// number's 30 and the first two of the BOM number. A typed serial number
// replaces the 30 alone.
TEST_F(FirmUpgradeTest, ATypedSerialNumberReachesTheNewGenerationWithTheBomBytesBehindIt)
{
    FakeHidBoard &board = plugBoard(Model2015(), 4);
    Fu &fu = *board.fuBootloader();
    // Mode 0 with the 2015 protocol, so the serial number goes into the general area of the new
    // generation.
    FirmUpgrade &w = open(0, 2);
    const QString com = root.path() + "/com_86.dat";
    WriteFile(com, BoardModelFile());
    w.SetBurnPath(1, com);
    child<QTableWidget>("tableWidget")->cellWidget(1, 0)->findChild<QCheckBox *>()->setChecked(true);
    child<QLineEdit>("serialLineEdit")->setText("ABCDEFGH654321");
    ASSERT_EQ(child<QLabel>("serialTipsLabel")->text(), U("(正确)"));
    child<QPushButton>("burnButton")->click();
    ASSERT_TRUE(burnFinished());
    EXPECT_EQ(w.Messages().first(), U("烧录成功！"));

    const Bytes gen = fu.area(Fu::kGenArea);
    ASSERT_GE(gen.size(), 788u);
    // The serial field starts at byte 24: the 14 typed characters, then 16 zero bytes fill its 30
    // bytes.
    EXPECT_EQ(std::string(gen.begin() + 24, gen.begin() + 54), std::string("ABCDEFGH654321") + std::string(16, '\0'));
    // Bytes 54 and 55 keep the BOM number's first two characters, "BO".
    EXPECT_EQ(std::string(gen.begin() + 54, gen.begin() + 56), "BO");
    // The BOM number itself starts at byte 56.
    EXPECT_EQ(std::string(gen.begin() + 56, gen.begin() + 64), "BOM-1234");
    uint32_t sum = 0, stored = 0;
    // The checksum adds bytes 0 to 779 as unsigned values; bytes 780 to 783 are outside it.
    for (int i = 0; i < 780; ++i)
        sum += gen[static_cast<size_t>(i)];
    // The stored sum is read from bytes 784 to 787 in the machine's byte order.
    std::memcpy(&stored, &gen[784], 4);
    EXPECT_EQ(stored, sum) << "the checksum covers the new serial number";
}

// A connect that fails names its code, unchecks the button and keeps the
// window locked for 8 s of the program's clock.
TEST_F(FirmUpgradeTest, AFailedConnectShowsItsCodeAndLocksTheWindowForEightSeconds)
{
    struct Case {
        const char *name;
        int code; // 0: the board's bootloader refuses to be entered
        QString text;
    };
    // Code 0 comes from a board that refuses the switch into its bootloader; code 12 is set by
    // hand because no board answers with it.
    const Case cases[] = {
        {"the switch into the bootloader unanswered", 0, U("连接失败,ERROR:BootloaderConnectFailed")},
        {"a code without a name", 12, U("返回异常！")},
    };
    for (const Case &c : cases) {
        runner.reset();
        ResetBurnState();
        boards.clear();
        FakeHidBoard &board = plugBoard(boards::kIrBootloader, 3);
        // The first-generation board refuses the command that enters its bootloader, so the
        // connect fails.
        board.fwBootloader()->refuse(FW_CMD_TO_BOOTLOADER);
        board.fwBootloader()->onRefusal(clockOnSilence());
        FirmUpgrade &w = open(0, 1);
        QPushButton *connectButton = child<QPushButton>("connectButton");
        if (c.code == 0) {
            connectButton->click();
            ASSERT_TRUE(EventsUntil([&] { return !w.IsBusy(); })) << c.name;
        } else {
            // No board answers with it: the status the connect left is set
            // as the window polls it.
            w.setEnabled(false);
            connectButton->setChecked(true);
            g_com_nBurnConnStatus = c.code;
            // The window's poll reads the status the connect left and shows the generic text for a
            // code that has no name.
            w.SlotConnectStatus();
        }
        // The runner stops and the clock goes manual, so the lock-out can be read at its full 8000
        // ms and moved by exact steps.
        runner.reset();
        clock.setMode(FakeClock::Mode::Manual);
        // The listing of what the connect read replaces the message list.
        EXPECT_TRUE(tips().contains(c.text) && tips().contains("color='red'"))
            << c.name << ": " << tips().toStdString();
        EXPECT_EQ(w.Messages().value(0), "boardtype=0") << c.name;
        EXPECT_FALSE(connectButton->isChecked()) << c.name;
        EXPECT_FALSE(w.isEnabled()) << c.name;
        EXPECT_EQ(w.LockoutLeftMs(), 8000) << c.name;

        // Counts the lock-out timer's ticks; two ticks at 7999 ms show it looked at least twice
        // while the window stayed locked.
        int looks = 0;
        QObject::connect(w.EnableTimer(), &QTimer::timeout, &w, [&] { ++looks; });
        clock.advance(7999);
        ASSERT_TRUE(EventsUntil([&] { return looks >= 2; })) << c.name;
        EXPECT_FALSE(w.isEnabled()) << c.name << ": a millisecond short of the lock-out";
        // The last millisecond ends the lock-out: the window is enabled, the button is reset to
        // its idle text and red style, and the timer stops.
        clock.advance(1);
        ASSERT_TRUE(EventsUntil([&] { return w.isEnabled(); })) << c.name;
        EXPECT_EQ(connectButton->text(), U("连接")) << c.name;
        EXPECT_EQ(connectButton->styleSheet(), QString(g_strRedBtnStyle)) << c.name;
        EXPECT_FALSE(connectButton->isChecked()) << c.name;
        EXPECT_FALSE(w.EnableTimer()->isActive()) << c.name;
        // Back to automatic so the next case's workers can run.
        clock.setMode(FakeClock::Mode::Auto);
    }
}

// Disconnecting leaves the bootloader; after 8 s the window is idle again,
// or, when the board did not answer, connected again.
TEST_F(FirmUpgradeTest, ADisconnectEndsInTheIdleOrTheConnectedStateAfterItsLockout)
{
    struct Case {
        const char *name;
        bool refused;
        QString text;
        QString button;
        bool checked;
    };
    const Case cases[] = {
        {"left", false, U("断开成功！"), U("连接"), false},
        {"the leave unanswered", true, U("断开失败,ERROR:BootloaderDisconnectFailed"), U("断开"), true},
    };
    for (const Case &c : cases) {
        runner.reset();
        ResetBurnState();
        boards.clear();
        FakeHidBoard &board = plugBoard(boards::kIrBootloader, 3);
        FakeFwBootloader &boot = *board.fwBootloader();
        // The simulator restarts into and out of its bootloader as the connect and disconnect
        // need.
        boot.setRestart(20, 1500);
        FirmUpgrade &w = open(0, 1);
        QPushButton *connectButton = child<QPushButton>("connectButton");
        connectButton->click();
        ASSERT_TRUE(EventsUntil([&] { return !w.IsBusy(); })) << c.name;
        ASSERT_EQ(connectButton->text(), U("断开")) << c.name << ": " << w.Messages().join('|').toStdString();
        if (c.refused) {
            // Only the second case makes the board refuse to leave its bootloader, so the
            // disconnect fails.
            boot.refuse(FW_CMD_LEAVE_BOOTLOADER);
            boot.onRefusal(clockOnSilence());
        }
        connectButton->click();
        // The click unchecks the button at once, before the worker's result arrives.
        EXPECT_FALSE(connectButton->isChecked()) << c.name;
        ASSERT_TRUE(EventsUntil([&] { return !w.IsBusy(); })) << c.name;
        runner.reset();
        clock.setMode(FakeClock::Mode::Manual);
        EXPECT_EQ(w.Messages().value(0), c.text) << c.name;
        EXPECT_EQ(tips().contains("color='green'"), !c.refused) << c.name;
        // The disconnect worker is freed once its result is shown.
        EXPECT_EQ(g_pDisconnectThread, nullptr) << c.name << ": the worker was taken back";
        EXPECT_FALSE(w.isEnabled()) << c.name;
        EXPECT_EQ(w.LockoutLeftMs(), 8000) << c.name;
        // The whole 8000 ms lock-out passes in one step.
        clock.advance(8000);
        ASSERT_TRUE(EventsUntil([&] { return w.isEnabled(); })) << c.name;
        EXPECT_EQ(connectButton->text(), c.button) << c.name;
        EXPECT_EQ(connectButton->isChecked(), c.checked) << c.name;
        // A refused leave keeps the connected look (green), a successful one returns to the idle
        // look (red).
        EXPECT_EQ(connectButton->styleSheet(), QString(c.refused ? g_strGreenBtnStyle : g_strRedBtnStyle)) << c.name;
        clock.setMode(FakeClock::Mode::Auto);
    }
}

// Mode 2 burns a serial number alone: refused until it passes the rule of
// the model's common configuration, then written by the bootloader.
TEST_F(FirmUpgradeTest, ASerialNumberAloneIsBurnedOnceItPassesTheModelsRule)
{
    FakeHidBoard &board = plugBoard(boards::kIrBootloader, 3);
    FakeFwBootloader &boot = *board.fwBootloader();
    boot.setRestart(20, 1500);
    writeModel();
    // Mode 2 with the first generation: the serial number is burned alone, checked against the
    // chosen model's common file.
    FirmUpgrade &w = open(2, 1);
    QComboBox *models = child<QComboBox>("serialTypeComboBox");
    models->setCurrentIndex(models->findText(kModel));
    QLineEdit *serial = child<QLineEdit>("serialProLineEdit");
    QLabel *hint = child<QLabel>("serialTipsProLabel");
    QPushButton *burn = child<QPushButton>("burnButton");

    // 13 characters; the hint asks for the 14-character length.
    serial->setText("ABCDEFGH99999");
    EXPECT_EQ(hint->text(), U("(长度为14位)"));
    // Called directly, so the refusal comes from the slot itself and no worker starts.
    QMetaObject::invokeMethod(&w, "on_burnButton_clicked");
    EXPECT_EQ(w.Messages().value(0), U("序列号不正确"));
    EXPECT_FALSE(w.IsBusy());
    EXPECT_TRUE(boot.package(FW_CFG_GENERAL, FW_SN_PKG).empty()) << "nothing reached the board";

    // 14 characters with the model file's first eight, "ABCDEFGH".
    serial->setText("ABCDEFGH999999");
    EXPECT_EQ(hint->text(), U("(正确)"));
    ASSERT_TRUE(burn->isEnabled());
    burn->click();
    ASSERT_TRUE(EventsUntil([&] { return !w.IsBusy(); }));
    EXPECT_EQ(w.Messages().value(0), U("烧录成功"));
    EXPECT_TRUE(tips().contains("color='green'"));
    // No lock-out after a serial-only burn: the window is enabled, the serial field cleared and
    // the worker freed, ready for the next board.
    EXPECT_TRUE(w.isEnabled()) << "ready for the next board at once";
    EXPECT_FALSE(w.EnableTimer()->isActive());
    EXPECT_TRUE(serial->text().isEmpty());
    EXPECT_EQ(g_pBurnSerialThread, nullptr);
    const Bytes sn = boot.package(FW_CFG_GENERAL, FW_SN_PKG);
    ASSERT_GE(sn.size(), 15u);
    // As in mode 0, the package holds the 14 characters followed by a zero byte.
    EXPECT_EQ(std::string(sn.begin(), sn.begin() + 15), std::string("ABCDEFGH999999\0", 15));
}

// The main window's firmware-upgrade opener: a new window of free file
// choice for a board with a bootloader, told the board's protocol.
TEST_F(FirmUpgradeTest, TheFirmwareUpgradeOpenerShowsAFreeChoiceWindowOnlyForABootloaderBoard)
{
    struct Case {
        const char *name;
        const BoardModel *model; // none plugged when null
        QString box;             // the warning instead of the window
        int protocol;
    };
    const BoardModel model2015 = Model2015();
    // Without a board, or with a flash-block board, a warning box appears instead of the window; a
    // bootloader board gets the window with protocol 1 or 2 for its generation.
    const Case cases[] = {
        {"no board", nullptr, U("没有连接白板或者白板异常"), -1},
        {"a flash-block board", &boards::kIrFlash, U("连接的白板不支持新式烧录"), -1},
        {"the first bootloader generation", &boards::kIrBootloader, QString(), 1},
        {"the 2015 bootloader generation", &model2015, QString(), 2},
    };
    for (const Case &c : cases) {
        ResetBurnState();
        boards.clear();
        if (c.model)
            plugBoard(*c.model, 3);
        boxes.shown.clear();
        // Each case starts with no tool open and a scan running, so the opener's effect on both
        // shows.
        g_gui_bToolDlgOpen = 0;
        g_gui_nIsScanning = 1;
        auto shell = std::make_unique<MainWindow>();
        // Each case builds a new main window and calls the opener once.
        shell->FirmwareUpgradeDialog();
        if (!c.box.isEmpty()) {
            ASSERT_EQ(boxes.shown.size(), 1u) << c.name;
            EXPECT_EQ(boxes.shown[0].text, c.box) << c.name;
            EXPECT_EQ(boxes.shown[0].title, GetLangStr(671)) << c.name;
            EXPECT_EQ(shell->firmwareUpgrade(), nullptr) << c.name;
            EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0) << c.name;
            // A refused opening leaves the scan running.
            EXPECT_EQ(g_gui_nIsScanning.load(), 1) << c.name << ": the scan goes on";
            continue;
        }
        QPointer<FirmUpgrade> tool = shell->firmwareUpgrade();
        ASSERT_TRUE(tool) << c.name;
        EXPECT_TRUE(boxes.shown.empty()) << c.name;
        EXPECT_TRUE(tool->isVisible()) << c.name;
        EXPECT_EQ(tool->Mode(), 0) << c.name;
        EXPECT_EQ(tool->BurnProtocol(), c.protocol) << c.name;
        EXPECT_EQ(tool->findChild<QLabel *>("titleLabel")->text(), U("固件升级")) << c.name;
        EXPECT_TRUE(tool->findChild<QPushButton *>("connectButton")->isVisible()) << c.name;
        EXPECT_EQ(g_gui_bToolDlgOpen.load(), 1) << c.name;
        EXPECT_EQ(g_gui_nIsScanning.load(), 0) << c.name << ": the scan stopped";
        // The free-choice window is kept apart from the window of the burning entry.
        EXPECT_EQ(shell->firmUpgrade(), nullptr) << c.name << ": not the burning entry's window";

        // A second call while the window is open hands back that same window instead of building
        // another.
        shell->FirmwareUpgradeDialog();
        EXPECT_EQ(shell->firmwareUpgrade(), tool.data()) << c.name << ": an open window is raised";
        tool->close();
        EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0) << c.name;
        // After a close, the next call builds a new window.
        shell->FirmwareUpgradeDialog();
        ASSERT_NE(shell->firmwareUpgrade(), nullptr) << c.name;
        EXPECT_NE(shell->firmwareUpgrade(), tool.data()) << c.name << ": a new window for each opening";
        // Runs pending deferred deletes; the closed window was queued for deletion, so its guard
        // becomes null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(tool.isNull()) << c.name << ": the closed one goes";
        shell->firmwareUpgrade()->close();
    }
    // While another tool is open the board is not even asked.
    boxes.shown.clear();
    boards.clear();
    // With another tool open the opener returns at once: no board query, no box, no window.
    g_gui_bToolDlgOpen = 1;
    MainWindow shell;
    shell.FirmwareUpgradeDialog();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(shell.firmwareUpgrade(), nullptr);
}

// The update check: one at a time, made with the main window as parent;
// each check replaces the one before once that has ended.
TEST_F(FirmUpgradeTest, TheUpdateCheckOpensTheUpdaterWhenNoToolIsOpen)
{
    TempFolders folders;
    // Without the update description the check ends right after it starts.
    folders.useConfigFolder(); // without ClientUpdate.xml: the check ends at once
    MainWindow shell;
    g_gui_bToolDlgOpen = 1;
    // With a tool open the check does nothing: no updater and no box.
    shell.CheckUpdate();
    EXPECT_EQ(shell.updater(), nullptr);
    EXPECT_TRUE(boxes.shown.empty());

    g_gui_bToolDlgOpen = 0;
    shell.CheckUpdate();
    QPointer<QWidget> first = shell.updater();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parentWidget(), &shell);
    EXPECT_TRUE(first->isVisible());
    // The one box is the updater reporting what its description lacks, under title 405.
    ASSERT_EQ(boxes.shown.size(), 1u) << "the updater says what its description lacks";
    EXPECT_EQ(boxes.shown[0].title, GetLangStr(405));
    // The updater cleared the tool flag when its check ended.
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0) << "the updater ended and cleared the flag";

    // A new check replaces the ended one with a new updater.
    shell.CheckUpdate();
    ASSERT_NE(shell.updater(), nullptr);
    EXPECT_NE(shell.updater(), first.data());
    // The ended updater was queued for deletion and is gone once deferred deletes run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "the ended check's window goes";
}

TEST(FirmUpgradeImages, TheFileButtonsPicturesAreCompiledIn)
{
    // The images are registered as resources first; a QPixmap of an unregistered path would be
    // null.
    ShellImages_Register();
    for (const char *n : {":/images/file.png", ":/images/file_hover.png", ":/images/file_press.png"})
        EXPECT_FALSE(QPixmap(n).isNull()) << n;
}

TEST(BurnStatusNames, EveryCodeOfTheBootloadersHasItsNameAndTheRestNone)
{
    // Named codes include 0, 3, 11 and 18; 3 and 18 are the names shown after "ERROR:" in the
    // failure texts above.
    EXPECT_EQ(BurnStatusName(0), "Success");
    EXPECT_EQ(BurnStatusName(3), "BootloaderConnectFailed");
    EXPECT_EQ(BurnStatusName(11), "WriteFlashFailed");
    EXPECT_EQ(BurnStatusName(18), "BurnEndRetCodeErr");
    // -1 and 19 lie just outside the named codes, 12 is a gap inside them and gets the generic
    // text at the connect, and 1000 is far out.
    for (int code : {-1, 12, 19, 1000})
        EXPECT_TRUE(BurnStatusName(code).isEmpty()) << code;
}

} // namespace
