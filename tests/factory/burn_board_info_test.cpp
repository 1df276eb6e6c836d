// The board-information burning dialog against the fake HID board and its
// flash image, with its model tables loaded from model files.
#include "factory/burn_board_info.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <cstring>
#include <functional>
#include <memory>

#include "app/calibrate_openers.h"
#include "app/gui_globals.h"
#include "app/hotkey_calibrate_page.h"
#include "app/main_window.h"
#include "boardcomm/device_scan.h"
#include "boardcomm/hid_boardinfo_burn.h"
#include "boardcomm/hid_connect.h"
#include "boardcomm/hid_test_fixture.h"
#include "factory/board_info_rules.h"
#include "factory/board_tables.h"
#include "factory/factory_files.h"
#include "foundation/board_records.h"
#include "foundation/config_globals.h"
#include "foundation/folders.h"
#include "foundation/lang_text.h"
#include "support/config_globals_guard.h"
#include "support/events_until.h"
#include "support/recording_message_boxes.h"
#include "support/temp_folders.h"

using namespace tavimo::test;

namespace {

// Copies boards::kIrFlash and changes only its board type, so one flash-equipped fake board can
// report any family.
BoardModel OfType(int boardType)
{
    BoardModel m = boards::kIrFlash;
    m.boardType = boardType;
    return m;
}

// A model of a family: the board-model file with its type, name, serial
// number and strips.
QByteArray ModelFile(int type, const char *name, const char *serial, int leftKeys, bool stripRects)
{
    // QByteArray::replace changes every match and does nothing when the text is absent, so each
    // replacement depends on BoardModelFile writing exactly these lines.
    QByteArray f = BoardModelFile(serial);
    f.replace("subtype=0086 WIDE", QByteArray("subtype=") + name);
    f.replace("boardtype=0", "boardtype=" + QByteArray::number(type));
    f.replace("lefthotkeynum=3", "lefthotkeynum=" + QByteArray::number(leftKeys));
    // Without strip corners, the four left-strip corner lines become zero.
    if (!stripRects)
        f.replace("hotLX0=1000\nhotLY0=2000\nhotLX1=1000\nhotLY1=2300", "hotLX0=0\nhotLY0=0\nhotLX1=0\nhotLY1=0");
    return f;
}

// Fixture that clears the board globals the dialog reads and writes, writes one model file per
// family folder, and loads them into the factory tables before each test.
class BurnDialogTest : public HidBoardTest {
protected:
    void SetUp() override
    {
        HidBoardTest::SetUp();
        // Clearing the device list, index, flags, board type and both info records keeps one
        // test's detection from leaking into the next.
        g_com_strlistHidDevName.clear();
        g_com_nHidDevIndex = -1;
        g_nReadFlash = 0;
        g_nNeedConnect = 0;
        g_nBoardType = -1;
        std::memset(&g_stBoardInfo, 0, sizeof g_stBoardInfo);
        std::memset(&g_stKeyInfo, 0, sizeof g_stKeyInfo);
        const QString root = dir.path();
        WriteKeyTables(root);
        // Type 1 gets a model without keys and one with three left keys; the type-0 model lists
        // three parameters but a count of 2, which the parameter text later shows is obeyed.
        WriteFile(root + "/subtypes/type1/a.dat", ModelFile(1, "0085 EM", "EMSERIAL000001", 0, false));
        WriteFile(root + "/subtypes/type1/b.dat", ModelFile(1, "0087 EMKEYS", "EMKEYSXX000001", 3, false));
        WriteFile(root + "/subtypes/type0/a.dat",
                  ModelFile(0, "0086 IR", "IRSERIAL000001", 0, false) + "parmnum=2\nparm0=10\nparm1=1\nparm2=99\n");
        WriteFile(root + "/subtypes/type15/a.dat", ModelFile(15, "0090 CAP", "CAPSERIA000001", 0, false));
        LoadFactoryTables(root);
        // The texts the dialog shows come from the shipped language file.
        ASSERT_EQ(Pub_GetUserDataPath(), 0);
        // Text 466 is the success text the tests look for, so SetUp fails early if the language
        // file gives nothing.
        ASSERT_FALSE(GetLangStr(466).isEmpty());
    }
    void TearDown() override
    {
        // The dialogs are destroyed before the fake board and the factory tables they were built
        // against.
        dialogs.clear();
        board.reset();
        ResetFactoryTables();
        g_nWriteFlashMode = 0;
        g_gui_bToolDlgOpen = 0;
        HidBoardTest::TearDown();
    }

    BurnBoardInfo &dialog()
    {
        // Dialogs stay owned by the fixture for the whole test, and because they are held by
        // unique_ptr, a growing vector never moves them, so returned references stay valid.
        dialogs.push_back(std::make_unique<BurnBoardInfo>());
        return *dialogs.back();
    }
    // Detects the plugged board and chooses the model.
    void choose(BurnBoardInfo &d, const QString &model)
    {
        // Detection fills the model box; index 0 is the empty choice, so ASSERT_GT rejects both
        // that entry and findText's -1 for a missing model.
        ASSERT_EQ(d.SetBoardDetailInfo(), 0);
        QComboBox *box = d.SubTypeBox();
        const int at = box->findText(model);
        ASSERT_GT(at, 0) << model.toStdString();
        box->setCurrentIndex(at);
    }
    // Replaces any board already plugged with a new fake of the given type on the fixture's HID
    // device.
    void plug(int type) { board = std::make_unique<FakeHidBoard>(hid, OfType(type), 0); }

    ConfigGlobalsGuard guard;
    TempFolders folders{true};
    RecordingMessageBoxes boxes;
    QTemporaryDir dir;
    std::unique_ptr<FakeHidBoard> board;
    std::vector<std::unique_ptr<BurnBoardInfo>> dialogs;
};

TEST_F(BurnDialogTest, DetectWriteDefaultParametersAndReadBackEqual)
{
    // A model without keys writes instead of burning: Write is enabled and Burn is not.
    plug(BOARD_TYPE_EM);
    BurnBoardInfo &d = dialog();
    choose(d, "0085 EM");
    EXPECT_EQ(g_nBoardType, BOARD_TYPE_EM);
    EXPECT_EQ(d.SubTypeBox()->itemText(0), QString()) << "an empty choice first";
    EXPECT_TRUE(d.ParameterText().contains("default param"));
    EXPECT_TRUE(d.ParameterText().contains("boardtype == 1"));
    EXPECT_STREQ(g_stBoardInfo.acSubType, "0085 EM");

    d.SerialEdit()->setText("EMSERIAL123456");
    ASSERT_TRUE(d.ButtonEnabled(BurnBoardInfo::Write));
    EXPECT_FALSE(d.ButtonEnabled(BurnBoardInfo::Burn));
    d.DealWithWriteDefaultParam();
    // The write runs from a timer, so events are pumped until that timer stops.
    ASSERT_TRUE(EventsUntil([&] { return !d.WriteTimer()->isActive(); }));
    EXPECT_TRUE(d.StatusText().contains("green")) << d.StatusText().toStdString();
    EXPECT_TRUE(d.StatusText().contains(GetLangStr(466))) << "written, a model without keys is done";
    EXPECT_FALSE(d.ButtonEnabled(BurnBoardInfo::Write));
    EXPECT_TRUE(d.ButtonEnabled(BurnBoardInfo::Detect));
    EXPECT_TRUE(d.ParameterText().contains("serialnum == EMSERIAL123456"));

    // The second dialog reads the flash back, and the read values must equal what the first one
    // wrote.
    g_nReadFlash = 1;
    BurnBoardInfo &r = dialog();
    ASSERT_EQ(r.DealWithRead(), 0);
    EXPECT_STREQ(g_stReadBoardInfo.acSubType, "0085 EM");
    EXPECT_STREQ(g_stReadBoardInfo.acSerialNum, "EMSERIAL123456");
    EXPECT_EQ(g_stReadBoardInfo.nScrX1, g_stBoardInfo.nScrX1);
    EXPECT_EQ(g_stReadBoardInfo.nScrY1, g_stBoardInfo.nScrY1);
    EXPECT_TRUE(r.ReadBackText().startsWith("Read From Flash"));
    EXPECT_TRUE(r.ReadBackText().contains("serialnum == EMSERIAL123456"));
}

// For each family, a valid serial enables exactly one of Burn or Write, as SerialBurnedWithKeys
// decides; a rejected one disables both and shows its reason.
TEST_F(BurnDialogTest, EveryRejectedSerialNumberDisablesWhatWouldBurnIt)
{
    struct Case {
        int type;
        const char *model;
        const char *good;
        const char *bad;
        int textId; // 0: the length text followed by 14
        const char *why;
    };
    // Each bad serial differs from the model's serial within the first eight characters, or has 13
    // characters instead of 14, or contains a blank.
    const Case cases[] = {
        {0, "0086 IR", "IRSERIAL123456", "IRSERIAX123456", 464, "prefix, IR"},
        {0, "0086 IR", "IRSERIAL123456", "IRSERIAL12345", 0, "length, IR"},
        {0, "0086 IR", "IRSERIAL123456", "IRSERIAL 23456", 480, "blank, IR"},
        {1, "0085 EM", "EMSERIAL123456", "emserial123456", 464, "prefix differing in case, EM"},
        {15, "0090 CAP", "CAPSERIA123456", "CAPSERIX123456", 464, "prefix, capacitive"},
    };
    for (const Case &c : cases) {
        plug(c.type);
        BurnBoardInfo &d = dialog();
        choose(d, c.model);
        d.SerialEdit()->setText(c.good);
        const bool withKeys = SerialBurnedWithKeys(c.type);
        EXPECT_EQ(d.ButtonEnabled(BurnBoardInfo::Burn), withKeys) << c.why;
        EXPECT_EQ(d.ButtonEnabled(BurnBoardInfo::Write), !withKeys) << c.why;
        EXPECT_EQ(QString(g_stBoardInfo.acSerialNum), QString(c.good)) << c.why;

        d.SerialEdit()->setText(c.bad);
        EXPECT_FALSE(d.ButtonEnabled(BurnBoardInfo::Burn)) << c.why;
        EXPECT_FALSE(d.ButtonEnabled(BurnBoardInfo::Write)) << c.why;
        const QString expected = c.textId ? GetLangStr(c.textId) : GetLangStr(463) + "14";
        EXPECT_TRUE(d.StatusText().contains(expected)) << c.why << ": " << d.StatusText().toStdString();
        // Only the texts with an id are checked for red; the length text is checked by content
        // alone.
        if (c.textId) {
            EXPECT_TRUE(d.StatusText().contains("red")) << c.why;
        }
        // Dropping the board ends each case, so the next case detects a fresh board of its own
        // type.
        board.reset();
    }
}

TEST_F(BurnDialogTest, ASerialNumberSetAsideIsTheReferenceUntilOneIsAccepted)
{
    // The IR model shows a box that decides whether a serial number is burned at all.
    plug(BOARD_TYPE_IR);
    BurnBoardInfo &d = dialog();
    choose(d, "0086 IR");
    ASSERT_FALSE(d.SerialBox()->isHidden());
    EXPECT_TRUE(d.ParameterText().endsWith("parmnum == 2\npenmode == 10\nsmoothness == 1"))
        << d.ParameterText().toStdString();
    EXPECT_FALSE(d.ParameterText().contains("sensitivity")) << "no more than the count says";
    // Unchecked, burning needs no number and the board info's serial is empty; checked again, Burn
    // waits for a valid number.
    d.SerialBox()->setChecked(false);
    EXPECT_TRUE(d.ButtonEnabled(BurnBoardInfo::Burn)) << "burned without a serial number";
    EXPECT_EQ(g_stBoardInfo.acSerialNum[0], 0);
    d.SerialBox()->setChecked(true);
    EXPECT_FALSE(d.ButtonEnabled(BurnBoardInfo::Burn));
    d.SerialEdit()->setText("IRSERIAL654321");
    EXPECT_TRUE(d.ButtonEnabled(BurnBoardInfo::Burn));
    EXPECT_STREQ(g_stBoardInfo.acSerialNum, "IRSERIAL654321");

    // Another choice of model burns nothing until its own number is given.
    d.SubTypeBox()->setCurrentIndex(0);
    EXPECT_FALSE(d.ButtonEnabled(BurnBoardInfo::Burn));
    EXPECT_FALSE(d.ButtonEnabled(BurnBoardInfo::Write));
}

// WriteOutcomeFor maps each known write code to a return value and name; code 12, which is
// unknown, gives -12, fails, and keeps the code in its name.
TEST_F(BurnDialogTest, WriteResultsShowTheirNamesAndAnUnknownOneAsAFailure)
{
    struct Case {
        int code;
        int ret;
        bool ok;
        const char *name;
    };
    const Case cases[] = {{0, 0, true, "OK_HID_FLASH"},           {1, -1, false, "ERR_HID_OPEN"},
                          {51, -2, false, "ERR_HID_BEGIN"},       {22, -5, false, "ERR_HID_SN"},
                          {32, -10, false, "ERR_HID_PENTRAY"},    {50, -11, false, "ERR_HID_END"},
                          {12, -12, false, "ERR_HID_UNKNOWN(12)"}};
    for (const Case &c : cases) {
        const WriteOutcome o = WriteOutcomeFor(c.code);
        EXPECT_EQ(o.ret, c.ret) << c.code;
        EXPECT_EQ(o.ok, c.ok) << c.code;
        EXPECT_EQ(o.name, c.name) << c.code;
    }

    plug(BOARD_TYPE_EM);
    // The fake answers that flash block with status 1, and DealWithWrite reports this as -5 with
    // ERR_HID_SN in red.
    board->setFlashBlockAckStatus(0x22, 1);
    BurnBoardInfo &d = dialog();
    choose(d, "0085 EM");
    d.SerialEdit()->setText("EMSERIAL123456");
    EXPECT_EQ(d.DealWithWrite(), -5);
    EXPECT_TRUE(d.StatusText().contains("red") && d.StatusText().contains("ERR_HID_SN"))
        << d.StatusText().toStdString();
    EXPECT_TRUE(d.ButtonEnabled(BurnBoardInfo::Write)) << "a failed write may be tried again";
}

TEST_F(BurnDialogTest, AHotkeyCalibrationInWriteFlashModeReachesTheBoardsFlash)
{
    plug(BOARD_TYPE_EM);
    // Write-flash mode is set before the dialog is made, and the model with keys loads layout 4 as
    // its default key table.
    g_nWriteFlashMode = 1;
    BurnBoardInfo &d = dialog();
    choose(d, "0087 EMKEYS");
    EXPECT_EQ(g_stKeyInfo.nLayout, 4) << "the model's default key table";
    d.SerialEdit()->setText("EMKEYSXX123456");
    ASSERT_TRUE(d.ButtonEnabled(BurnBoardInfo::Write));

    // Calibrating opens the hotkey page and disables Burn until the page is finished.
    d.DealWithCalibrate();
    HotkeyCalibrate *page = CurrentHotkeyCalibratePage();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(d.ButtonEnabled(BurnBoardInfo::Burn));
    // The first and last key of the left strip, as the main window routes
    // the samples of the write-flash mode to the page.
    page->GotoNextPoint(1000, 2000);
    page->GotoNextPoint(1000, 2300);
    ASSERT_TRUE(page->isFinished());
    ASSERT_TRUE(d.ButtonEnabled(BurnBoardInfo::Burn)) << "the key table is ready to be written";

    // Clearing what the fake has recorded leaves flashKeys with only this burn's three keys.
    board->clearWritten();
    d.DealWithBurnWindows();
    ASSERT_TRUE(EventsUntil([&] { return !d.BurnTimer()->isActive(); }));
    EXPECT_TRUE(d.StatusText().contains(GetLangStr(466))) << d.StatusText().toStdString();
    const auto keys = board->flashKeys();
    ASSERT_EQ(keys.size(), 3u);
    page->close();
}

// Opening the dialog from the main window stops the scan and sets the tool, write-flash and
// burn-dialog flags; closing it clears them and restarts the scan.
TEST_F(BurnDialogTest, TheBurningEntryStopsTheScanForAFlashBoardAndTheDialogRestartsIt)
{
    plug(BOARD_TYPE_EM);
    g_gui_nIsScanning = 1;
    auto *window = new MainWindow();
    window->BurnBoardInfoDialog();
    BurnBoardInfo *d = window->burnBoardInfo();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(window->firmUpgrade(), nullptr);
    EXPECT_EQ(g_gui_nIsScanning.load(), 0);
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 1);
    EXPECT_EQ(g_nWriteFlashMode.load(), 1);
    EXPECT_EQ(g_com_nBurnDlgOpen.load(), 1);
    EXPECT_TRUE(d->ButtonEnabled(BurnBoardInfo::Detect));
    EXPECT_FALSE(d->ButtonEnabled(BurnBoardInfo::Burn));

    // A second call keeps the same dialog.
    window->BurnBoardInfoDialog();
    EXPECT_EQ(window->burnBoardInfo(), d) << "shown once";

    // With no board plugged, the restarted scan has nothing to connect to.
    board.reset(); // nothing for the restarted scan to connect
    g_nNeedConnect = 1;
    d->close();
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0);
    EXPECT_EQ(g_nWriteFlashMode.load(), 0);
    EXPECT_EQ(g_com_nBurnDlgOpen.load(), 0);
    EXPECT_EQ(g_gui_nIsScanning.load(), 1);
    EXPECT_EQ(g_com_nDeviceScanState.load(), 1);
    // The test stops the restarted scan and the threads itself before deleting the window.
    DeviceScan_Stop();
    Threads_Stop();
    g_gui_nIsScanning = 0;
    delete window;
}

} // namespace
