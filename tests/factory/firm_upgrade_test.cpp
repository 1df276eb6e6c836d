// The firmware tool against the bootloader simulators of both generations:
// the window, its workers and the board layer's burns, end to end.
#include "factory/firm_upgrade.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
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

#include "app/shell_images.h"
#include "boardcomm/bootloader_fixture.h"
#include "boardcomm/device_scan.h"
#include "factory/board_tables.h"
#include "factory/burn_worker.h"
#include "factory/factory_files.h"
#include "factory/model_folder.h"
#include "foundation/config_globals.h"
#include "support/events_until.h"
#include "support/recording_message_boxes.h"
#include "support/temp_folders.h"
#include "touch/gui_state.h"
#include "touch/pub_com_class.h"

using namespace tavimo::test;

namespace {

using Bytes = std::vector<uint8_t>;
using Fu = FakeFuBootloader;

const QString kModel = "M86";

QString U(const char *s)
{
    return QString::fromUtf8(s);
}

BoardModel Model2015()
{
    BoardModel m = boards::kIrBootloader;
    m.touchProtocol = TOUCH_PROTOCOL_BOOTLOADER_2015;
    return m;
}

QByteArray Image(int n)
{
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i)
        b[i] = static_cast<char>(i * 7 + 3);
    return b;
}

class FirmUpgradeTest : public BootloaderTest {
protected:
    void SetUp() override
    {
        BootloaderTest::SetUp();
        ASSERT_TRUE(root.isValid());
        WriteKeyTables(root.path() + "/tables");
        LoadFactoryTables(root.path() + "/tables");
        g_nNeedConnect = 0;
        g_gui_bToolDlgOpen = 1;
        boxes.answer = tavimo::platform::MessageBoxService::Yes;
    }
    void TearDown() override
    {
        window.reset();
        ResetFactoryTables();
        g_nNeedConnect = needConnect;
        g_gui_bToolDlgOpen = 0;
        BootloaderTest::TearDown();
    }

    // A model folder of three good files.
    void writeModel(const QString &model = kModel, const QByteArray &priv = "a=1 2 3\nb=FF\n")
    {
        const QString dir = root.path() + "/app/" + model;
        WriteFile(dir + "/app.bin", Image(100));
        WriteFile(dir + "/com_86.dat", BoardModelFile());
        WriteFile(dir + "/pri_86.dat", priv);
    }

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
        return window->findChild<T *>(name);
    }

    QString tips() { return child<QLabel>("tipsLabel")->text(); }
    void choose(const QString &model)
    {
        QComboBox *c = child<QComboBox>("typeComboBox");
        c->setCurrentIndex(c->findText(model));
    }
    bool burnFinished()
    {
        return EventsUntil([this] { return !window->IsBusy(); });
    }

    QTemporaryDir root;
    RecordingMessageBoxes boxes;
    std::unique_ptr<FirmUpgrade> window;
    int needConnect = g_nNeedConnect;
};

TEST_F(FirmUpgradeTest, AModelIsBurnedWholeThroughTheNewBootloaderWithItsProgress)
{
    FakeHidBoard &board = plugBoard(Model2015(), 4);
    Fu &fu = *board.fuBootloader();
    writeModel();
    FirmUpgrade &w = open(1, 2);
    choose(kModel);
    EXPECT_TRUE(w.Messages().contains("subtype=0086 WIDE")) << "the model's configuration is listed";
    QPushButton *md5 = child<QPushButton>("createMD5Button");
    ASSERT_TRUE(md5->isEnabled());
    md5->click();
    EXPECT_TRUE(tips().contains("green") && tips().contains(U("校验码已生成！")));

    child<QPushButton>("burnButton")->click();
    EXPECT_FALSE(w.isEnabled()) << "the window waits for the worker";
    ASSERT_TRUE(burnFinished());
    EXPECT_TRUE(tips().contains("color='green'")) << tips().toStdString();
    EXPECT_EQ(w.Messages().first(), U("烧录成功！"));
    EXPECT_EQ(g_pBurnThread, nullptr) << "the worker was joined and freed";

    // 100 bytes of firmware in 4 packages, 25 of general configuration, 2 private.
    const QProgressBar *bar = child<QProgressBar>("progressBar");
    EXPECT_EQ(bar->maximum(), 31);
    EXPECT_EQ(bar->value(), 31);
    const QByteArray image = Image(100);
    const Bytes app = fu.area(Fu::kAppArea);
    EXPECT_EQ(Bytes(app.begin(), app.begin() + 100), Bytes(image.begin(), image.end()));
    const Bytes gen = fu.area(Fu::kGenArea);
    const auto *expected = reinterpret_cast<const uint8_t *>(&w.BurnRecord().general);
    EXPECT_EQ(Bytes(gen.begin(), gen.begin() + 788), Bytes(expected, expected + 788));
    EXPECT_STREQ(reinterpret_cast<const char *>(gen.data() + 4), "0086 WIDE");
    const Bytes priv = fu.area(Fu::kPrivArea);
    EXPECT_EQ(Bytes(priv.begin(), priv.begin() + 4), (Bytes{1, 2, 3, 0}));
    EXPECT_EQ(priv[32], 0xFF);
    EXPECT_TRUE(EventsUntil([&] { return w.isEnabled(); })) << "a model burn is ready again at once";
}

// The worker's start of the packages reaches the window as a queued call; a
// busy event loop can still hold it when the result's timer fires. The result
// is shown after it and stays.
TEST_F(FirmUpgradeTest, AStartOfThePackagesStillQueuedAtTheResultDoesNotShowTheBurnAgain)
{
    const int status = g_com_nBurnStatus, burned = g_com_nBurnedPkgNum;
    FirmUpgrade &w = open(1, 2);
    std::thread([] { g_cPubComClass.EmitSignalFwStartWritePkg(31); }).join();
    g_com_nBurnedPkgNum = 31;
    g_com_nBurnStatus = 0;
    w.SlotBurnManage();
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
    FakeHidBoard &board = plugBoard(boards::kIrBootloader, 3);
    FakeFwBootloader &boot = *board.fwBootloader();
    boot.setRestart(20, 1500);
    FirmUpgrade &w = open(0, 1);
    QPushButton *connectButton = child<QPushButton>("connectButton");
    ASSERT_TRUE(connectButton->isVisible());
    connectButton->click();
    ASSERT_TRUE(EventsUntil([&] { return !w.IsBusy(); }));
    EXPECT_TRUE(tips().contains(U("连接成功!")) && tips().contains("green"));
    EXPECT_TRUE(w.Messages().contains("boardtype=0")) << "the board's configuration is listed";
    EXPECT_FALSE(w.Messages().join('|').contains("hotLX0")) << "without the strip corners";
    EXPECT_EQ(connectButton->text(), U("断开"));
    EXPECT_FALSE(child<QTableWidget>("tableWidget")->item(0, 2)->text().isEmpty()) << "the firmware version";

    const QString com = root.path() + "/com_86.dat";
    WriteFile(com, BoardModelFile());
    w.SetBurnPath(1, com);
    QTableWidget *table = child<QTableWidget>("tableWidget");
    table->cellWidget(1, 0)->findChild<QCheckBox *>()->setChecked(true);
    ASSERT_EQ(boxes.shown.size(), 1u) << "the question whether a serial number is wanted";
    ASSERT_FALSE(child<QFrame>("serialFrame")->isHidden());
    QLineEdit *serial = child<QLineEdit>("serialLineEdit");
    QPushButton *burn = child<QPushButton>("burnButton");
    serial->setText("ABCDEFGX123456");
    EXPECT_EQ(child<QLabel>("serialTipsLabel")->text(), U("(前八位不同)"));
    EXPECT_FALSE(burn->isEnabled()) << "a rejected serial number disables the burn";
    serial->setText("ABCDEFGH123456");
    EXPECT_EQ(child<QLabel>("serialTipsLabel")->text(), U("(正确)"));
    ASSERT_TRUE(burn->isEnabled());

    burn->click();
    ASSERT_TRUE(burnFinished());
    EXPECT_EQ(w.Messages().first(), U("烧录成功！"));
    const Bytes sn = boot.package(FW_CFG_GENERAL, FW_SN_PKG);
    ASSERT_GE(sn.size(), 15u);
    EXPECT_EQ(std::string(sn.begin(), sn.begin() + 15), std::string("ABCDEFGH123456\0", 15));
    EXPECT_TRUE(w.EnableTimer()->isActive()) << "a free-choice burn locks the window for a while";
    EXPECT_EQ(w.EnableTimer()->interval(), 8000);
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
             QFile::remove(dir + "/app.bin");
             WriteFile(dir + "/cfg.dat", "x");
         },
         U("固件文件不存在")},
        {"an empty private file", [](const QString &dir) { WriteFile(dir + "/pri_86.dat", ""); },
         U("私有配置文件内容为空")},
    };
    for (const Case &c : cases) {
        const QString model = QString("m%1").arg(&c - cases);
        writeModel(model);
        c.arrange(root.path() + "/app/" + model);
        FirmUpgrade &w = open(1, 2);
        choose(model);
        EXPECT_TRUE(w.Messages().contains(c.text)) << c.name << ": " << w.Messages().join('|').toStdString();
        EXPECT_TRUE(tips().contains("color='red'")) << c.name;
        EXPECT_FALSE(child<QPushButton>("burnButton")->isEnabled()) << c.name;
        QMetaObject::invokeMethod(&w, "on_burnButton_clicked");
        EXPECT_FALSE(w.IsBusy()) << c.name;
    }
    EXPECT_TRUE(fu.starts().empty());
}

TEST_F(FirmUpgradeTest, AModelChangedSinceItsChecksumIsRefused)
{
    FakeHidBoard &board = plugBoard(Model2015(), 4);
    writeModel();
    FirmUpgrade &w = open(1, 2);
    choose(kModel);
    child<QPushButton>("createMD5Button")->click();
    WriteFile(root.path() + "/app/" + kModel + "/app.bin", Image(101));
    child<QPushButton>("burnButton")->click();
    EXPECT_EQ(w.Messages().first(), U("校验码不正确，不能烧录"));
    EXPECT_FALSE(w.IsBusy());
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
             f.setRestart(40, -1);
             f.scriptCodes(Fu::Start, {1});
         },
         U("烧录失败,ERROR:HIDDetectFailed")},
        {"packages never answered", [](Fu &f) { f.silence(Fu::Data); }, U("烧录失败,ERROR:BurnFailed")},
        {"packages refused",
         [](Fu &f) {
             f.scriptCodes(Fu::Data, {1, 1, 1, 1, 1});
         },
         U("烧录失败,ERROR:BurnRetCodeErr")},
        {"the end refused",
         [](Fu &f) {
             f.scriptCodes(Fu::End, {0, 0, 6});
         },
         U("烧录失败,ERROR:BurnEndRetCodeErr")},
    };
    writeModel();
    for (const Case &c : cases) {
        runner.reset();
        ResetBurnState();
        boards.clear();
        FakeHidBoard &b = plugBoard(Model2015(), 4);
        c.arrange(*b.fuBootloader());
        b.fuBootloader()->onSilence(clockOnSilence());
        FirmUpgrade &w = open(1, 2);
        choose(kModel);
        child<QPushButton>("createMD5Button")->click();
        child<QPushButton>("burnButton")->click();
        ASSERT_TRUE(burnFinished()) << c.name;
        EXPECT_EQ(w.Messages().first(), c.text) << c.name;
        EXPECT_TRUE(tips().contains("color='red'")) << c.name;
        EXPECT_EQ(child<QStackedWidget>("stackedWidget")->currentIndex(), 0) << c.name << ": the tips again";
    }
}

TEST_F(FirmUpgradeTest, ClosingIsRefusedWhileAWorkerRunsAndTheScanWaitsForTheEnd)
{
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
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(g_com_nDeviceScanState.load(), 0) << "no scan while the bootloader is busy";
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 1);
    EXPECT_TRUE(tips().contains("color='red'"));

    runner = std::make_unique<ClockRunner>(clock);
    ASSERT_TRUE(burnFinished());
    EXPECT_EQ(w.Messages().first(), U("烧录成功！"));
    g_nNeedConnect = 0;
    EXPECT_TRUE(w.close());
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0);
}

TEST_F(FirmUpgradeTest, TheChosenModelIsRememberedAndEscClosesLikeTheCloseButton)
{
    TempFolders folders;
    const QString cfg = QString::fromStdString(folders.useConfigFolder());
    WriteFile(cfg + "/serverconfig.dat", "[COMMON]\nburnAppFileName=M86\nupdateFileDir=/old/path\n");
    writeModel("M86");
    writeModel("M87");
    FirmUpgrade &w = open(1, 2);
    QComboBox *models = child<QComboBox>("typeComboBox");
    EXPECT_EQ(models->currentText(), "M86");
    EXPECT_EQ(models->count(), 3) << "the two models and the empty entry";
    choose("M87");
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &esc);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0);
    QFile f(cfg + "/serverconfig.dat");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("burnAppFileName=M87")) << text.constData();
    EXPECT_TRUE(text.contains("updateFileDir=/old/path")) << "only the window's own mode is written";

    WriteFile(cfg + "/serverconfig.dat", "[COMMON]\nburnAppFileName=gone\n");
    FirmUpgrade &again = open(1, 2);
    EXPECT_EQ(again.findChild<QComboBox *>("typeComboBox")->currentIndex(), -1);
}

TEST(FirmUpgradeImages, TheFileButtonsPicturesAreCompiledIn)
{
    ShellImages_Register();
    for (const char *n : {":/images/file.png", ":/images/file_hover.png", ":/images/file_press.png"})
        EXPECT_FALSE(QPixmap(n).isNull()) << n;
}

TEST(BurnStatusNames, EveryCodeOfTheBootloadersHasItsNameAndTheRestNone)
{
    EXPECT_EQ(BurnStatusName(0), "Success");
    EXPECT_EQ(BurnStatusName(3), "BootloaderConnectFailed");
    EXPECT_EQ(BurnStatusName(11), "WriteFlashFailed");
    EXPECT_EQ(BurnStatusName(18), "BurnEndRetCodeErr");
    for (int code : {-1, 12, 19, 1000})
        EXPECT_TRUE(BurnStatusName(code).isEmpty()) << code;
}

} // namespace
