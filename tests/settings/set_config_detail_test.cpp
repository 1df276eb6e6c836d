// The configuration editor on the offscreen platform: every setting it shows
// from the stored value to its widget and back into serverconfig.dat (and
// through the loader again), Default that commits nothing, the refusal of
// entries that do not fit, group visibility, closing, and the sleep burn.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>

#include <QLabel>

#include "app/main_window.h"
#include "app/quit_save.h"
#include "app/tool_opener.h"
#include "app/tray_menu.h"
#include "boardcomm/device_requests.h"
#include "boardcomm/flash_records.h"
#include "boardcomm/pool_slots.h"
#include "foundation/board_records.h"
#include "foundation/config_keys.h"
#include "foundation/debug_log.h"
#include "settings/editor_fixture.h"
#include "settings/settings_tools.h"
#include "support/dejavu_app_font.h"
#include "support/events_until.h"

using namespace tavimo::test;

namespace {

using Step = std::function<void(SetConfigDetail *)>;

// ASSERT_NE returns only from this helper, so a missing button is reported and the calling test
// goes on to its next step. The name is streamed into the message so a failing row says which
// control it was.
void Check(SetConfigDetail *w, const char *name, bool checked)
{
    auto *b = Find<QAbstractButton>(w, name);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->isChecked(), checked) << name;
}
// Wraps Check into a Step so a KeyCase can hold it. The lambda copies the pointer to the string
// literal, which outlives it.
Step Shows(const char *name, bool checked)
{
    return [=](SetConfigDetail *w) { Check(w, name, checked); };
}
// QAbstractButton::click emits the same signals as a user's click, so the editor's handlers run as
// they would for a real click.
Step Click(const char *name)
{
    return [=](SetConfigDetail *w) { Find<QAbstractButton>(w, name)->click(); };
}
Step ShowsRow(const char *name, int row)
{
    return [=](SetConfigDetail *w) { EXPECT_EQ(Find<QComboBox>(w, name)->currentIndex(), row) << name; };
}
// setCurrentIndex emits currentIndexChanged, so controls that follow the combo box, such as the
// port or address fields it enables, change with it.
Step SetRow(const char *name, int row)
{
    return [=](SetConfigDetail *w) { Find<QComboBox>(w, name)->setCurrentIndex(row); };
}
Step ShowsText(const char *name, const char *text)
{
    return [=](SetConfigDetail *w) { EXPECT_EQ(Find<QLineEdit>(w, name)->text(), text) << name; };
}
// The field is cleared and then typed into key by key rather than set with setText, so the field's
// validator filters each character. Typing "" leaves the field empty, which is how the empty-entry
// cases reach the save.
Step Type(const char *name, const char *text)
{
    return [=](SetConfigDetail *w) {
        QLineEdit *e = Find<QLineEdit>(w, name);
        e->clear();
        QTest::keyClicks(e, text);
    };
}
// The slider and its companion line edit must agree: a stored 7 shows as slider value 7 and text
// "7".
Step ShowsSlider(const char *slider, const char *field, int value)
{
    return [=](SetConfigDetail *w) {
        EXPECT_EQ(Find<QSlider>(w, slider)->value(), value) << slider;
        EXPECT_EQ(Find<QLineEdit>(w, field)->text(), QString::number(value)) << field;
    };
}
Step Slide(const char *slider, int value)
{
    return [=](SetConfigDetail *w) { Find<QSlider>(w, slider)->setValue(value); };
}
Step ShowsAddress(const char *name, const char *text)
{
    // Compares the text the address widget returns. The LAN/mac case expects that text in upper
    // case even when the stored value is lower case.
    return [=](SetConfigDetail *w) { EXPECT_EQ(Find<ipLine>(w, name)->GetText(), text) << name; };
}
Step SetAddress(const char *name, const char *text)
{
    return [=](SetConfigDetail *w) { Find<ipLine>(w, name)->SetText(text); };
}
// Replaces the editor's file chooser with one that ignores its argument and returns the given
// path, then clicks the browse button. No dialog opens, and the path arrives exactly as a user's
// choice would.
Step Choose(const char *button, const char *path)
{
    return [=](SetConfigDetail *w) {
        w->SetFileChooser([=](const QString &) { return QString::fromUtf8(path); });
        Find<QPushButton>(w, button)->click();
    };
}
Step Enabled(const char *name, bool enabled)
{
    return [=](SetConfigDetail *w) { EXPECT_EQ(Find<QWidget>(w, name)->isEnabled(), enabled) << name; };
}
// Runs the steps in their listed order. The order matters where one step enables another's field,
// as a combo row must be chosen before the port it unlocks is typed.
Step All(std::vector<Step> steps)
{
    return [=](SetConfigDetail *w) {
        for (const Step &s : steps)
            s(w);
    };
}
// Used where a case checks only how a stored value is shown, normalised or kept, without any user
// action.
Step Nothing()
{
    return [](SetConfigDetail *) {};
}

// One round trip for one editor key: the values seeded into the user's file, a check of the
// widgets, a user action, and the text expected for the key in the file and in its global after
// saving.
struct KeyCase {
    // Also matched, ignoring case, against ConfigEditorRecord::Keys, so every key the editor lists
    // must appear in at least one case.
    const char *key;
    KeyValues stored; // written into the user's file before the editor opens
    Step shown;       // what the editor shows
    Step edit;        // what the user does
    // The expected value in the file's text form; it is compared with FileValue and with
    // GlobalValue.
    const char *saved;
};

// The key's value as its global holds it, in the file's form.
QString GlobalValue(const char *key)
{
    // A fresh IniFile receives only this key, written from its global by WriteConfigKey and read
    // straight back. The comparison therefore uses the same text the loader and saver exchange,
    // and a key WriteConfigKey does not know fails the EXPECT.
    IniFile one;
    EXPECT_TRUE(WriteConfigKey(one, key)) << key;
    return one.value(QString::fromLatin1(key));
}

// Several cases store values outside the widget's range and expect them normalised. For
// howtostartapp, a stored "5" shows row 0 and saves "1", while "0" shows row 1. For rover, "7"
// shows centerKeyRadioButton and saves "2". For totalconnect, a stored "2" shows row 1 and row 2
// saves "3", while "9" falls back to row 0 and "1". For debuglevel, "3" shows checked and saves
// "6". The NoDriverCalibrate and Projector rows store "showMenu" but look up "showmenu".
std::vector<KeyCase> KeyCases()
{
    return {
        {"COMMON/hotkeytestpage",
         {{"COMMON/hotkeytestpage", "1"}},
         Shows("shortcurTestCheckBox", true),
         Click("shortcurTestCheckBox"),
         "0"},
        {"COMMON/multiirtest",
         {{"COMMON/multiirtest", "1"}},
         Shows("mulInfraredTestCheckBox", true),
         Click("mulInfraredTestCheckBox"),
         "0"},
        {"COMMON/simulatehotkey",
         {{"COMMON/simulatehotkey", "2"}},
         Shows("simulationShortcutCheckBox", false),
         Click("simulationShortcutCheckBox"),
         "1"},
        {"COMMON/lineartest",
         {{"COMMON/lineartest", "0"}},
         Shows("linearTestCheckBox", false),
         Click("linearTestCheckBox"),
         "1"},
        {"COMMON/slowsmoothLMD",
         {{"COMMON/slowsmoothLMD", "7"}},
         ShowsSlider("slowLMDSlider", "slowLMDLineEdit", 7),
         Slide("slowLMDSlider", 3),
         "3"},
        {"COMMON/howtostartapp", {{"COMMON/howtostartapp", "5"}}, ShowsRow("startSoftwareComboBox", 0), Nothing(), "1"},
        {"COMMON/howtostartapp",
         {{"COMMON/howtostartapp", "0"}},
         ShowsRow("startSoftwareComboBox", 1),
         SetRow("startSoftwareComboBox", 3),
         "3"},
        {"PATH/appPath",
         {{"PATH/appPath", "/opt/old app"}},
         ShowsText("softwarePathLineEdit", "/opt/old app"),
         Choose("browseAppPathBtn", "/opt/new app/run"),
         "/opt/new app/run"},
        {"PATH/cloudpath",
         {{"PATH/cloudpath", "/c/old"}, {"AP/showmenu", "2"}},
         ShowsText("cloudPathLine", "/c/old"),
         Choose("cloudPathScanBtn", "/c/new"),
         "/c/new"},
        {"PATH/DutchAppPath",
         {{"PATH/DutchAppPath", "/d/old"}},
         ShowsText("selectAppLineEdit", "/d/old"),
         Choose("selectAppScanBtn", "/d/新"),
         "/d/新"},
        {"AP/showmenu",
         {{"AP/showmenu", "2"}},
         All({ShowsRow("apSettingBox", 2), Enabled("cloudPathLine", true)}),
         All({SetRow("apSettingBox", 0), Enabled("cloudPathScanBtn", false)}),
         "0"},
        {"COMMON/rover", {{"COMMON/rover", "7"}}, Shows("centerKeyRadioButton", true), Nothing(), "2"},
        {"COMMON/rover", {{"COMMON/rover", "1"}}, Shows("wheelRadioButton", true), Click("closeRadioButton"), "0"},
        {"COMMON/doubleclick",
         {{"COMMON/doubleclick", "1"}},
         Shows("doubleClickCheckBox", true),
         Click("doubleClickCheckBox"),
         "0"},
        {"COMMON/rightclick",
         {{"COMMON/rightclick", "0"}},
         Shows("rightClickCheckBox", false),
         Click("rightClickCheckBox"),
         "1"},
        {"COMMON/debuglevel", {{"COMMON/debuglevel", "3"}}, Shows("logCheckBox", true), Nothing(), "6"},
        {"COMMON/debuglevel", {{"COMMON/debuglevel", "6"}}, Shows("logCheckBox", true), Click("logCheckBox"), "0"},
        {"NoDriverCalibrate/showmenu",
         {{"NoDriverCalibrate/showMenu", "2"}},
         Shows("noDriverCalibrateCheckBox", true),
         Nothing(),
         "1"},
        {"MT/configduplicate",
         {{"MT/configduplicate", "1"}},
         Shows("autoCopyCheckBox", true),
         Click("autoCopyCheckBox"),
         "0"},
        {"Projector/showmenu",
         {{"Projector/showMenu", "0"}},
         Shows("setProjectorCheckBox", false),
         Click("setProjectorCheckBox"),
         "1"},
        {"COMMON/usesocket",
         {{"COMMON/usesocket", "1"}},
         Shows("useRadioButton", true),
         Click("unUseRadioButton"),
         "0"},
        {"COMMON/totalconnect",
         {{"COMMON/totalconnect", "2"}},
         ShowsRow("maxConnectComboBox", 1),
         SetRow("maxConnectComboBox", 2),
         "3"},
        {"COMMON/totalconnect", {{"COMMON/totalconnect", "9"}}, ShowsRow("maxConnectComboBox", 0), Nothing(), "1"},
        {"COMMON/PHD",
         {{"COMMON/PHD", "2"}},
         ShowsSlider("smoothSlider", "smoothLineEdit", 2),
         Slide("smoothSlider", 5),
         "5"},
        {"IRPARAM/LMD",
         {{"IRPARAM/LMD", "200"}},
         ShowsSlider("sensitivitySlider", "sensitivityLineEdit", 200),
         Slide("sensitivitySlider", 10),
         "10"},
        {"IRPARAM/WDD",
         {{"IRPARAM/WDD", "50"}},
         ShowsSlider("stabilitySlider", "stabilityLineEdit", 50),
         Slide("stabilitySlider", 100),
         "100"},
        {"PSPARAM/threshold",
         {{"PSPARAM/threshold", "900"}},
         ShowsSlider("psThresholdSlider", "psThresholdLineEdit", 900),
         Slide("psThresholdSlider", 1200),
         "1200"},
        {"EMPARAM/LMD",
         {{"EMPARAM/LMD", "3"}},
         ShowsSlider("emLMDSlider", "emLMDLineEdit", 3),
         Slide("emLMDSlider", 1),
         "1"},
        {"EMIRPARAM/emirtogether",
         {{"EMIRPARAM/emirtogether", "1"}},
         ShowsRow("emirComboBox", 1),
         SetRow("emirComboBox", 0),
         "0"},
        {"CAPPARAM/sensivity",
         {{"CAPPARAM/sensivity", "1"}},
         Shows("sensitivityCheckBox", true),
         Click("sensitivityCheckBox"),
         "0"},
        {"LAN/enableLan",
         {{"LAN/enableLan", "2"}, {"LAN/mac", "00-1A-FF-3C-4D-5E"}},
         All({ShowsRow("netBoardComboBox", 2), Enabled("portLineEdit", false)}),
         SetRow("netBoardComboBox", 0),
         "0"},
        {"LAN/port",
         {{"LAN/enableLan", "0"}, {"LAN/port", "5000"}},
         ShowsText("portLineEdit", "5000"),
         All({SetRow("netBoardComboBox", 1), Type("portLineEdit", "6000"), SetAddress("ipAddrInput", "10.0.0.9")}),
         "6000"},
        {"LAN/IP",
         {{"LAN/enableLan", "1"}, {"LAN/port", "80"}, {"LAN/IP", "10.0.0.9"}},
         ShowsAddress("ipAddrInput", "10.0.0.9"),
         SetAddress("ipAddrInput", "192.168.005.6"),
         "192.168.5.6"},
        {"LAN/mac",
         {{"LAN/enableLan", "2"}, {"LAN/mac", "00-1a-ff-3C-4D-5E"}},
         ShowsAddress("macAddrInput", "00-1A-FF-3C-4D-5E"),
         SetAddress("macAddrInput", "01-02-03-0a-0b-0c"),
         "01-02-03-0A-0B-0C"},
        {"MT/enableMT",
         {{"MT/enableMT", "1"}},
         All({Shows("openMTCheckBox", true), Enabled("penPressLineEdit", true)}),
         All({Click("openMTCheckBox"), Enabled("penPressLineEdit", false)}),
         "0"},
        {"MT/mtpenpressure",
         {{"MT/enableMT", "1"}, {"MT/mtpenpressure", "17000"}},
         ShowsText("penPressLineEdit", "17000"),
         Type("penPressLineEdit", "16000"),
         "16000"},
        {"MT/mtpenpressure",
         {{"MT/enableMT", "1"}, {"MT/mtpenpressure", "17000"}},
         Nothing(),
         Type("penPressLineEdit", ""),
         "17000"},
        {"MT/mtpenwidth",
         {{"MT/enableMT", "1"}, {"MT/mtpenwidth", "33"}},
         ShowsText("penWidthLineEdit", "33"),
         Type("penWidthLineEdit", "21"),
         "21"},
        {"MT/mtpenheight",
         {{"MT/enableMT", "1"}, {"MT/mtpenheight", "34"}},
         ShowsText("penHeigthLineEdit", "34"),
         Type("penHeigthLineEdit", "22"),
         "22"},
        {"MT/mtpenwidth",
         {{"COMMON/usesocket", "1"}, {"MT/enableMT", "1"}, {"MT/mtpenwidth", "33"}},
         Nothing(),
         All({Click("unUseRadioButton"), Type("penWidthLineEdit", "21")}),
         "33"},
        {"SCANSET/scantype",
         {{"SCANSET/scantype", "7"}},
         All({Shows("comCheckBox", true), Shows("usbCheckBox", true), Shows("hidCheckBox", true)}),
         Click("usbCheckBox"),
         "5"},
        {"SCANSET/com12",
         {{"SCANSET/com12", "1"}},
         All({Shows("com1CheckBox", true), Shows("com2CheckBox", true)}),
         Click("com2CheckBox"),
         "0"},
        {"SCANSET/wireless", {{"SCANSET/wireless", "1"}}, Shows("wirelessBox", true), Click("wirelessBox"), "0"},
        {"SCANSET/specialcom",
         {{"SCANSET/specialcom", "9"}},
         ShowsText("forceScanLineEdit", "9"),
         Type("forceScanLineEdit", "12"),
         "12"},
        {"TUIO/enabletuio",
         {{"TUIO/enabletuio", "2"}, {"TUIO/IP", "127.0.0.1"}, {"TUIO/port", "3333"}},
         All({ShowsRow("tuioUseComboBox", 1), Enabled("tuioPortLineEdit", true)}),
         SetRow("tuioUseComboBox", 0),
         "0"},
        {"TUIO/IP",
         {{"TUIO/enabletuio", "0"}, {"TUIO/IP", "10.9.9.9"}},
         ShowsAddress("tuioIpEdit", "10.9.9.9"),
         All({SetRow("tuioUseComboBox", 1), SetAddress("tuioIpEdit", "127.0.0.1"), Type("tuioPortLineEdit", "3339")}),
         "127.0.0.1"},
        {"TUIO/port",
         {{"TUIO/enabletuio", "0"}, {"TUIO/IP", "127.0.0.1"}, {"TUIO/port", "3334"}},
         All({ShowsText("tuioPortLineEdit", "3334"), Enabled("tuioPortLineEdit", false)}),
         All({SetRow("tuioUseComboBox", 1), Type("tuioPortLineEdit", "3340")}),
         "3340"},
    };
}

// Names the suite; the user file, the program folders, the message-box recorder and Open come from
// EditorTest.
class Editor : public EditorTest {};

// Each case starts from a fresh copy of the shipped file, seeds its values, loads them, edits in
// the editor and saves. It then checks the value three times: in the file, through the loader, and
// again after the quit action's save and another load.
TEST_F(Editor, EveryKeyFromFileToWidgetAndBackThroughTheLoader)
{
    const std::string shipped = folders.programConfig() + "/serverconfig.dat";
    QStringList covered;
    for (const KeyCase &c : KeyCases()) {
        SCOPED_TRACE(c.key);
        // QFile::copy does not overwrite an existing file, so the previous case's user file is
        // removed first.
        ASSERT_TRUE(QFile::remove(QString::fromStdString(user)));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(shipped), QString::fromStdString(user)));
        // Makes the copy writable by its owner whatever permissions the shipped file carried into
        // it, so the editor's save can write.
        QFile::setPermissions(QString::fromStdString(user), QFile::ReadOwner | QFile::WriteOwner);
        // The seeded values go into the file before LoadUserFile, so the globals hold them when
        // the editor reads its initial state.
        Write(c.stored);
        LoadUserFile();
        {
            // The inner scope destroys the editor before the file is inspected, so anything the
            // editor does when it goes away has already happened.
            auto w = Open();
            c.shown(w.get());
            c.edit(w.get());
            // A false result means the save refused or failed. The ASSERT stops the whole test
            // there, since later checks would compare stale data.
            ASSERT_TRUE(w->ManageParamSave());
        }
        // boxes.shown records each message box the editor raised. Any entry means a value was
        // refused, and the first one's text is printed; that message is only evaluated when the
        // check fails.
        EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text.toStdString();
        EXPECT_EQ(FileValue(c.key), c.saved);
        // Read back through the loader, and again after the quit action's
        // save and the next start.
        LoadUserFile();
        EXPECT_EQ(GlobalValue(c.key), c.saved);
        // A negative result from the quit save fails the case before the reload that checks the
        // key survived it.
        ASSERT_GE(SaveQuitConfig(QString::fromStdString(user)), 0);
        LoadUserFile();
        EXPECT_EQ(GlobalValue(c.key), c.saved);
        // Stored in lower case, so a key listed by the record as "showmenu" still counts as
        // covered by a case spelled "showMenu".
        covered << QString::fromLatin1(c.key).toLower();
    }
    // A key added to the editor's record without a matching KeyCase fails here with its name.
    for (const QString &k : ConfigEditorRecord::Keys())
        EXPECT_TRUE(covered.contains(k.toLower())) << "no case for " << k.toStdString();
}

TEST_F(Editor, TouchSwitchAndPortableChoice)
{
    // The globals are set directly: touch starts on and the edition starts as normal, before the
    // editor reads them.
    g_nEnableTouch = 1;
    g_nPortable = 0;
    Write({{"MT/enableMT", "1"}});
    LoadUserFile();
    {
        auto w = Open();
        Check(w.get(), "openFingerRadioBtn", true);
        Check(w.get(), "generalRadioButton", true);
        // Turning touch off here is expected to clear g_nEnableTouch only once saved, at the check
        // after the scope.
        Find<QAbstractButton>(w.get(), "closeFingerRadioBtn")->click();
        // The portable edition cannot use multi-touch; back to normal brings the stored switch back.
        Find<QAbstractButton>(w.get(), "uDiskRadioButton")->click();
        // The portable choice both disables and unchecks the multi-touch box, even though the
        // stored switch is 1.
        EXPECT_FALSE(Find<QCheckBox>(w.get(), "openMTCheckBox")->isEnabled());
        EXPECT_FALSE(Find<QCheckBox>(w.get(), "openMTCheckBox")->isChecked());
        Find<QAbstractButton>(w.get(), "generalRadioButton")->click();
        // Returning to the normal edition restores the check from the stored switch, not left
        // unchecked.
        EXPECT_TRUE(Find<QCheckBox>(w.get(), "openMTCheckBox")->isChecked());
        // The portable choice is made again before saving, so the saved MT/enableMT is "0".
        Find<QAbstractButton>(w.get(), "uDiskRadioButton")->click();
        ASSERT_TRUE(w->ManageParamSave());
    }
    EXPECT_EQ(g_nEnableTouch, 0);
    // The choice waits in the default file for the next start; this run keeps
    // its folder and its scans.
    EXPECT_EQ(ReadPortableChoice(), 1);
    EXPECT_EQ(g_nPortable, 0);
    EXPECT_EQ(FileValue("MT/enableMT"), "0");
    // A new editor shows the pending portable choice read from the default file, although
    // g_nPortable for this run is still 0, and it keeps multi-touch disabled.
    auto again = Open();
    Check(again.get(), "uDiskRadioButton", true);
    EXPECT_FALSE(Find<QCheckBox>(again.get(), "openMTCheckBox")->isEnabled());
}

// The sections no editor key lives in, as text.
QString Untouched(const std::string &path)
{
    // Walks the groups in file order, keeps only the calibration, class, auto, board, DIAGNOSE and
    // AP sections, and writes one "section/key=value" line per key. Two snapshots can then be
    // compared as plain strings.
    const IniFile ini(QString::fromStdString(path));
    QString out;
    for (const QString &s : ini.childGroups()) {
        // Every other section is skipped, since it may hold editor keys that Default and OK
        // legitimately change.
        if (!s.startsWith("PointInfo") && !s.startsWith("Class") && !s.startsWith("Auto") &&
            !s.startsWith("BoardScreen") && !s.startsWith("BoardPosition") && s != "DIAGNOSE" && s != "AP")
            continue;
        // AP/showmenu is an editor key, seen in the key cases, so it is left out of the AP
        // section's snapshot while the other AP keys are kept.
        for (const QString &k : ini.childKeys(s))
            if (!(s == "AP" && k.compare("showmenu", Qt::CaseInsensitive) == 0))
                out += s + "/" + k + "=" + ini.value(s + "/" + k) + "\n";
    }
    return out;
}

QByteArray UntouchedMemory()
{
    // The raw bytes of the calibration, board-screen, board-position and AP globals, plus the
    // diagnose e-mail text up to its first NUL byte. Snapshots taken before and after can then be
    // compared with ==.
    QByteArray b;
    b += QByteArray(reinterpret_cast<const char *>(g_pCalibratePoints), sizeof g_pCalibratePoints);
    b += QByteArray(reinterpret_cast<const char *>(g_stBoardCalInfo), sizeof g_stBoardCalInfo);
    b += QByteArray(reinterpret_cast<const char *>(g_stAutoCalInfo), sizeof g_stAutoCalInfo);
    b += QByteArray(reinterpret_cast<const char *>(g_stBoardScr), sizeof g_stBoardScr);
    b += QByteArray(reinterpret_cast<const char *>(g_stBoardPos), sizeof g_stBoardPos);
    b += QByteArray(reinterpret_cast<const char *>(&g_stAPInfo), sizeof g_stAPInfo);
    b += QByteArray(g_szDiagEmail);
    return b;
}

// Seeds keys the editor must never touch, plus four editor keys whose stored values differ from
// the defaults, then snapshots the file and memory.
class EditorDefault : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        Write({{"PointInfo0/px0", "1234"},
               {"PointInfo5/py16", "4321"},
               {"Class3/name", "Room 3"},
               {"Class3/px0", "55"},
               {"Auto1/name", "SN-0001"},
               {"Auto1/py16", "8"},
               {"BoardScreen1/SN", "BRD-1"},
               {"BoardScreen1/position", "1"},
               {"BoardScreen2/SN", "BRD-2"},
               {"BoardScreen2/position", "2"},
               {"BoardPosition/LeftSN", "L1"},
               {"AP/ndef", "tag"},
               {"AP/mac", "01-02-03-04-05-06"},
               {"DIAGNOSE/email", "x@y"},
               {"COMMON/rover", "0"},
               {"COMMON/PHD", "2"},
               {"PATH/appPath", "/opt/app"},
               {"LAN/IP", "10.1.1.1"}});
        LoadUserFile();
        fileBefore = Untouched(user);
        memoryBefore = UntouchedMemory();
        // Guards that the seeded values reached the snapshot; an empty snapshot would make the
        // later comparisons pass trivially.
        ASSERT_TRUE(fileBefore.contains("PointInfo0/px0=1234"));
    }
    QString fileBefore;
    QByteArray memoryBefore;
};

TEST_F(EditorDefault, ThenCancelLeavesFileAndMemoryAsTheyWere)
{
    // The whole file is read as bytes, so any rewrite by Default or Cancel, even of an unrelated
    // line, shows as a difference.
    QFile f(QString::fromStdString(user));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    auto w = Open();
    Find<QPushButton>(w.get(), "defaultBtn")->click();
    // The editor shows the defaults ...
    Check(w.get(), "wheelRadioButton", true);
    EXPECT_EQ(Find<QSlider>(w.get(), "smoothSlider")->value(), 4);
    EXPECT_EQ(Find<QLineEdit>(w.get(), "softwarePathLineEdit")->text(), "");
    // ... and nothing else has them.
    EXPECT_EQ(g_nRover, 0);
    EXPECT_EQ(g_nPHDLevel, 2);
    EXPECT_STREQ(g_szAppPath, "/opt/app");
    Find<QPushButton>(w.get(), "cancelBtn")->click();
    // Cancel hides the editor. The file must then be byte-identical and the untouched globals
    // unchanged.
    EXPECT_FALSE(w->isVisible());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(UntouchedMemory(), memoryBefore);
    EXPECT_EQ(g_nRover, 0);
}

TEST_F(EditorDefault, ThenOkStoresDefaultsOnlyForTheEditorsKeys)
{
    auto w = Open();
    // Shown first so that the isVisible check after OK really tests that OK hid the window.
    w->show();
    Find<QPushButton>(w.get(), "defaultBtn")->click();
    Find<QPushButton>(w.get(), "okBtn")->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(boxes.shown.empty());
    // Only the editor's own keys take the defaults; the untouched sections and globals must still
    // match the SetUp snapshots.
    EXPECT_EQ(FileValue("COMMON/rover"), "1");
    EXPECT_EQ(FileValue("COMMON/PHD"), "4");
    EXPECT_EQ(FileValue("PATH/appPath"), "");
    EXPECT_EQ(FileValue("LAN/IP"), "0.0.0.0");
    EXPECT_EQ(g_nRover, 1);
    EXPECT_EQ(Untouched(user).toStdString(), fileBefore.toStdString());
    EXPECT_EQ(UntouchedMemory(), memoryBefore);
    // The quit action and the next start keep them too.
    ASSERT_GE(SaveQuitConfig(QString::fromStdString(user)), 0);
    LoadUserFile();
    EXPECT_EQ(Untouched(user).toStdString(), fileBefore.toStdString());
    EXPECT_EQ(UntouchedMemory(), memoryBefore);
}

TEST_F(EditorDefault, WithoutADefaultFileTheCurrentValuesStay)
{
    // With the program's serverconfig.dat gone, Default has nothing to read. The widgets keep the
    // loaded values: rover "0" still shows closeRadioButton and PHD stays 2.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(folders.programConfig() + "/serverconfig.dat")));
    auto w = Open();
    Find<QPushButton>(w.get(), "defaultBtn")->click();
    Check(w.get(), "closeRadioButton", true);
    EXPECT_EQ(Find<QSlider>(w.get(), "smoothSlider")->value(), 2);
}

// Entries that do not fit are refused by name and leave everything as it was.
TEST_F(Editor, EntriesThatDoNotFitAreRefusedByName)
{
    // Each case makes exactly one entry invalid while its companion fields hold valid values, so
    // the single message must name that entry.
    const struct {
        const char *name;
        Step edit;
        // The refusal message must begin with this text, as in "Port" for a port of 0, 70000,
        // 65536 or an empty field.
        const char *field; // the field the message names
    } cases[] = {
        {"LAN IP",
         All({SetRow("netBoardComboBox", 1), Type("portLineEdit", "80"), SetAddress("ipAddrInput", "192.168.1.")}),
         "IP address"},
        {"LAN IP zero",
         All({SetRow("netBoardComboBox", 1), Type("portLineEdit", "80"), SetAddress("ipAddrInput", "0.1.2.3")}),
         "IP address"},
        {"LAN port 0",
         All({SetRow("netBoardComboBox", 1), Type("portLineEdit", "0"), SetAddress("ipAddrInput", "10.0.0.1")}),
         "Port"},
        {"LAN port 70000",
         All({SetRow("netBoardComboBox", 1), Type("portLineEdit", "70000"), SetAddress("ipAddrInput", "10.0.0.1")}),
         "Port"},
        {"LAN port empty",
         All({SetRow("netBoardComboBox", 1), Type("portLineEdit", ""), SetAddress("ipAddrInput", "10.0.0.1")}), "Port"},
        {"MAC one digit", All({SetRow("netBoardComboBox", 2), SetAddress("macAddrInput", "0-11-22-33-44-55")}),
         "MAC address"},
        {"MAC short field", All({SetRow("netBoardComboBox", 2), SetAddress("macAddrInput", "00-11-22-33-44-5")}),
         "MAC address"},
        {"TUIO IP",
         All({SetRow("tuioUseComboBox", 1), Type("tuioPortLineEdit", "3333"), SetAddress("tuioIpEdit", "1..2.3")}),
         "IP address"},
        {"TUIO port",
         All({SetRow("tuioUseComboBox", 1), Type("tuioPortLineEdit", "65536"), SetAddress("tuioIpEdit", "127.0.0.1")}),
         "Port"},
    };
    QFile f(QString::fromStdString(user));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    // The rover value loaded before the cases. Each case clicks the button for the other value, so
    // a pending change exists that would show in g_nRover or the file if anything were stored.
    const int rover = g_nRover;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.shown.clear();
        auto w = Open();
        w->show();
        // Set to 1 so the check below can show that a refused OK, unlike the ways of closing,
        // leaves the tool flag set.
        g_gui_bToolDlgOpen = 1;
        c.edit(w.get());
        // rover 0 is shown by closeRadioButton, so wheelRadioButton makes a change from it, and
        // closeRadioButton makes one from any other value.
        Find<QAbstractButton>(w.get(), rover == 0 ? "wheelRadioButton" : "closeRadioButton")->click();
        Find<QPushButton>(w.get(), "okBtn")->click();
        EXPECT_TRUE(w->isVisible()) << "OK keeps the window open";
        EXPECT_EQ(g_gui_bToolDlgOpen.load(), 1);
        // Exactly one message for the refused OK. Apply must then refuse the same entry again with
        // a second message.
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_TRUE(boxes.shown[0].text.startsWith(c.field)) << boxes.shown[0].text.toStdString();
        Find<QPushButton>(w.get(), "applyBtn")->click();
        EXPECT_EQ(boxes.shown.size(), 2u);
        // Neither OK nor Apply stored anything: the global keeps its value and the file keeps
        // every byte.
        EXPECT_EQ(g_nRover, rover) << "nothing is stored";
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
        f.close();
    }
}

TEST_F(Editor, UnusedAddressFieldsAreNotCheckedAndKeepTheirSetting)
{
    // LAN off: the IP editor shows the stored 0.0.0.0 as "Zero"; it is not in use.
    Write({{"LAN/enableLan", "0"}, {"LAN/IP", "0.0.0.0"}, {"TUIO/enabletuio", "0"}});
    LoadUserFile();
    auto w = Open();
    EXPECT_EQ(Find<ipLine>(w.get(), "ipAddrInput")->GetText(), "Zero");
    EXPECT_TRUE(w->ManageParamSave());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(FileValue("LAN/IP"), "0.0.0.0");
}

TEST_F(Editor, OverLongPathsAreRefusedNotCut)
{
    auto w = Open();
    // Set after opening, so the check is on the global itself: a refused path must leave "/old"
    // there.
    strcpy(g_szAppPath, "/old");
    // A leading "/" plus 299 characters makes a 300-character path, which the test expects to be
    // refused with a message starting "Application path".
    const QString longPath = "/" + QString(299, 'p');
    w->SetFileChooser([&](const QString &) { return longPath; });
    Find<QPushButton>(w.get(), "browseAppPathBtn")->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].text.startsWith("Application path")) << boxes.shown[0].text.toStdString();
    EXPECT_STREQ(g_szAppPath, "/old");
    // The hotkey program's buffer is smaller.
    const QString fits = "/" + QString(254, 'd');
    w->SetFileChooser([&](const QString &) { return fits; });
    Find<QPushButton>(w.get(), "selectAppScanBtn")->click();
    EXPECT_EQ(QString::fromLocal8Bit(g_acHotkeyCustomedAppFullPath), fits);
    w->SetFileChooser([&](const QString &) { return fits + "d"; });
    Find<QPushButton>(w.get(), "selectAppScanBtn")->click();
    EXPECT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(QString::fromLocal8Bit(g_acHotkeyCustomedAppFullPath), fits);
    // Cancelled: nothing changes.
    w->SetFileChooser([](const QString &) { return QString(); });
    Find<QPushButton>(w.get(), "browseAppPathBtn")->click();
    EXPECT_STREQ(g_szAppPath, "/old");
}

TEST_F(Editor, GroupVisibilityByEditionBoardAndSwitches)
{
    // Each row sets the edition, the board type in pool slot 0 and the menu flags, then lists
    // which groups and tree entries must show. In the table, multi-touch is hidden when useSocket
    // is 1 even with showMT set, and a showTUIO of 2 counts as shown.
    const struct {
        int manufacture;
        int slot0Type; // -1: no board
        int showMT, useSocket, showTUIO, win8;
        bool advanced, hotkey, mt, tuio, copy;
    } cases[] = {
        {1, -1, 0, 0, 0, 0, false, false, false, false, false},
        {10, -1, 1, 0, 1, 0, false, true, true, true, false},
        {10, BOARD_TYPE_MULTI_IR, 1, 1, 0, 1, true, true, false, false, true},
        {1, BOARD_TYPE_MULTI_IR_BULK, 1, 0, 2, 0, true, false, true, true, false},
        {1, BOARD_TYPE_IR, 1, 0, 0, 0, false, false, true, false, false},
    };
    for (const auto &c : cases) {
        // Labels the trace with one number. For example, edition 10 with no board gives 10*1000 +
        // (-1) = 9999.
        SCOPED_TRACE(c.manufacture * 1000 + c.slot0Type);
        g_nManufacture = c.manufacture;
        g_nShowMTMenu = c.showMT;
        g_nUseSocketWithAPP = c.useSocket;
        g_nShowTUIOMenu = c.showTUIO;
        g_nIsWin8 = c.win8;
        if (c.slot0Type >= 0) {
            CONNECTINFO rec{};
            rec.boardType = c.slot0Type;
            // The board record is placed only when the row names a board type; slot0Type -1 leaves
            // the pool empty.
            PutInPool(0, rec);
        }
        auto w = Open();
        // Shown because a child of a hidden window never reports isVisible, which the group checks
        // rely on.
        w->show();
        QTreeWidget *tree = Find<QTreeWidget>(w.get(), "treeWidget");
        EXPECT_EQ(Find<QGroupBox>(w.get(), "advanceParamGroupBox")->isVisible(), c.advanced);
        // Tree rows are addressed by position: page 0 child 6 is the advanced group and child 7
        // the hotkey group; page 1 child 8 is multi-touch and child 10 is TUIO.
        EXPECT_EQ(!tree->topLevelItem(0)->child(6)->isHidden(), c.advanced);
        EXPECT_EQ(Find<QGroupBox>(w.get(), "shortcutKeyGroupBox")->isVisible(), c.hotkey);
        EXPECT_EQ(!tree->topLevelItem(0)->child(7)->isHidden(), c.hotkey);
        EXPECT_EQ(!tree->topLevelItem(1)->child(8)->isHidden(), c.mt);
        EXPECT_EQ(!tree->topLevelItem(1)->child(10)->isHidden(), c.tuio);
        EXPECT_EQ(!Find<QCheckBox>(w.get(), "autoCopyCheckBox")->isHidden(), c.copy);
        // The production and factory entries never appear.
        EXPECT_TRUE(tree->topLevelItem(2)->isHidden());
        EXPECT_TRUE(tree->topLevelItem(3)->isHidden());
        // Conditional positions follow the board in slot 0.
        const bool ir = c.slot0Type == BOARD_TYPE_MULTI_IR || c.slot0Type == BOARD_TYPE_MULTI_IR_BULK;
        // The hotkey group sits at y 731 when slot 0 holds either multi-IR board and at 590
        // otherwise. The scan group and the TUIO group below it move down when multi-touch is
        // shown.
        EXPECT_EQ(Find<QGroupBox>(w.get(), "shortcutKeyGroupBox")->y(), ir ? 731 : 590);
        EXPECT_EQ(Find<QGroupBox>(w.get(), "scanSettingGroupBox")->y(), c.mt ? 936 : 781);
        // The TUIO group below the Scan group's 105.
        EXPECT_EQ(Find<QGroupBox>(w.get(), "tuioGroupBox")->y(), c.mt ? 1051 : 1032);
        // Frees slot 0 so the next row, which may have no board, does not inherit this one.
        FreeAllPoolSlots();
    }
}

TEST_F(Editor, WindowTextsAndLanguagesAreComplete)
{
    // Both languages are checked with the edition set to 10, the edition whose rows show the most
    // groups in the visibility table.
    for (const char *lang : {"ENG", "CHS"}) {
        SCOPED_TRACE(lang);
        g_strLangCode = QString::fromLatin1(lang);
        g_nManufacture = 10;
        auto w = Open();
        // The window has a fixed 800 by 507 size and neither a minimize nor a maximize button.
        EXPECT_EQ(w->size(), QSize(800, 507));
        EXPECT_EQ(w->windowTitle(), GetLangStr(652));
        EXPECT_FALSE(w->windowIcon().isNull());
        EXPECT_FALSE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
        // A text id the language file lacks reads "0".
        for (QLabel *l : w->findChildren<QLabel *>())
            EXPECT_NE(l->text(), "0") << l->objectName().toStdString();
        for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
            EXPECT_NE(b->text(), "0") << b->objectName().toStdString();
        for (QGroupBox *g : w->findChildren<QGroupBox *>())
            EXPECT_NE(g->title(), "0") << g->objectName().toStdString();
        for (QComboBox *c : w->findChildren<QComboBox *>())
            for (int i = 0; i < c->count(); ++i)
                EXPECT_NE(c->itemText(i), "0") << c->objectName().toStdString();
        QTreeWidget *tree = Find<QTreeWidget>(w.get(), "treeWidget");
        for (int t = 0; t < 2; ++t) {
            EXPECT_NE(tree->topLevelItem(t)->text(0), "0");
            for (int i = 0; i < tree->topLevelItem(t)->childCount(); ++i)
                EXPECT_NE(tree->topLevelItem(t)->child(i)->text(0), "0");
        }
        // The editor's own messages.
        for (int id : {599, 736, 591, 546, 469, 745, 900, 901, 902, 903, 671})
            EXPECT_NE(GetLangStr(id), "0") << id;
    }
}

// The text a control draws, grabbed: how many pixels are clearly darker than
// its background, and the darkest of them, as grey levels.
struct Ink {
    int pixels = 0;
    // Starts at 255, white, so the first ink pixel found by std::min replaces it.
    int darkest = 255;
};
Ink InkOf(QWidget *control)
{
    // Renders the control into an image at its current state, without needing it on screen.
    const QImage image = control->grab().toImage();
    // Inside the control's frame; a check box's text beside its box.
    QRect area = control->rect().adjusted(3, 3, -3, -3);
    if (auto *box = qobject_cast<QCheckBox *>(control)) {
        QStyleOptionButton opt;
        opt.initFrom(box);
        opt.text = box->text();
        area = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, box);
    }
    // Clipped to the image so that pixel() never reads outside it.
    area &= image.rect();
    // The first pass finds the lightest grey in the area, which is taken as the background.
    int lightest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            lightest = std::max(lightest, qGray(image.pixel(x, y)));
    Ink ink;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const int grey = qGray(image.pixel(x, y));
            // Only pixels more than 40 grey levels darker than the background count as ink. With a
            // background of 240, a pixel must be below 200.
            if (grey < lightest - 40) {
                ++ink.pixels;
                ink.darkest = std::min(ink.darkest, grey);
            }
        }
    return ink;
}

// A control the editor disables draws its text lighter than black, as the
// style draws disabled text; enabled, in black. Each control is seen in both
// states inside its own group, in both languages.
TEST_F(Editor, DisabledControlsLookDisabled)
{
    // A known font keeps the rendered text comparable between runs; the message names the system
    // package that provides it.
    DejaVuAppFont font;
    ASSERT_TRUE(font.ok()) << "fonts-dejavu-core is needed";
    Write({{"TUIO/IP", "127.0.0.1"}, {"TUIO/port", "3333"}});
    LoadUserFile();
    MultiIRFrameInSlot0();
    // The destructor runs even when an ASSERT returns early. It finishes the sleep request with -1
    // and frees the pool, so a half-done burn does not leak into later tests.
    struct Cleanup {
        ~Cleanup()
        {
            DevReq_Done(DEVREQ_SLEEP, 601, -1);
            FreeAllPoolSlots();
        }
    } cleanup;
    // Multi-touch and TUIO menus are shown and the socket is off, so every group named in the
    // cases is present.
    g_nShowMTMenu = 1;
    g_nUseSocketWithAPP = 0;
    g_nShowTUIOMenu = 1;
    const struct {
        const char *what;
        int page, child;
        std::function<QWidget *(SetConfigDetail *)> control;
        std::function<void(SetConfigDetail *, bool)> enable;
    } cases[] = {
        {"cloud path browse button", 0, 4, [](SetConfigDetail *w) { return Find<QWidget>(w, "cloudPathScanBtn"); },
         [](SetConfigDetail *w, bool on) { Find<QComboBox>(w, "apSettingBox")->setCurrentIndex(on ? 1 : 0); }},
        {"burn button", 0, 6, [](SetConfigDetail *w) { return Find<QWidget>(w, "burnnerButton"); },
         [](SetConfigDetail *w, bool on) {
             // The burn button is enabled by finishing the pending request with 0 and letting the
             // poll slot see it. Because the loop runs off before on, a burn is always started
             // before it is finished.
             if (on) {
                 DevReq_Done(DEVREQ_SLEEP, 601, 0);
                 w->SlotTimerOut();
                 return;
             }
             for (const char *field : {"noOpDoTimeEdit", "doScanEdit", "stDeSanTimeEdit"})
                 Find<QLineEdit>(w, field)->setText("5");
             // A burn with valid fields disables the button while the request is pending, which
             // gives the disabled state.
             Find<QPushButton>(w, "burnnerButton")->click(); // writing
         }},
        {"multi-touch check box", 1, 8, [](SetConfigDetail *w) { return Find<QWidget>(w, "openMTCheckBox"); },
         [](SetConfigDetail *w, bool on) {
             Find<QAbstractButton>(w, on ? "generalRadioButton" : "uDiskRadioButton")->click();
         }},
        {"TUIO port", 1, 10, [](SetConfigDetail *w) { return Find<QWidget>(w, "tuioPortLineEdit"); },
         [](SetConfigDetail *w, bool on) { Find<QComboBox>(w, "tuioUseComboBox")->setCurrentIndex(on ? 1 : 0); }},
        {"TUIO address", 1, 10, [](SetConfigDetail *w) { return Find<QWidget>(w, "tuioIpEdit"); },
         [](SetConfigDetail *w, bool on) { Find<QComboBox>(w, "tuioUseComboBox")->setCurrentIndex(on ? 1 : 0); }},
    };
    // The grey level of the palette's disabled text colour. It must be light, at 128 or more, or
    // the test could not tell disabled text from black.
    const int disabledText = qGray(QApplication::palette().color(QPalette::Disabled, QPalette::Text).rgb());
    ASSERT_GE(disabledText, 128) << "a style whose disabled text is light";
    for (const char *lang : {"ENG", "CHS"}) {
        g_strLangCode = QString::fromLatin1(lang);
        auto w = Open();
        w->show();
        QTreeWidget *tree = Find<QTreeWidget>(w.get(), "treeWidget");
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << lang << " " << c.what);
            // Selecting the tree entry brings the control's group into view, so the grab draws the
            // control itself.
            tree->setCurrentItem(tree->topLevelItem(c.page)->child(c.child));
            QWidget *control = c.control(w.get());
            Ink seen[2];
            for (bool on : {false, true}) {
                c.enable(w.get(), on);
                auto *address = qobject_cast<ipLine *>(control);
                // For an address widget, the enabled state is read from its first field, since
                // that field is the one the assertion requires to follow the switch.
                ASSERT_EQ((address ? address->fields()[0] : control)->isEnabled(), on);
                ASSERT_TRUE(control->isVisible());
                // The bool indexes the array: false fills seen[0] and true fills seen[1].
                seen[on] = InkOf(control);
            }
            EXPECT_GT(seen[false].pixels, 5) << "the disabled text is drawn";
            EXPECT_GT(seen[true].pixels, 5);
            // Enabled text must reach nearly black, below 64. Disabled text must stay within 8
            // levels of the palette's colour, so it is not drawn darker than the style's disabled
            // text.
            EXPECT_LT(seen[true].darkest, 64) << "enabled text is black";
            EXPECT_GE(seen[false].darkest, disabledText - 8) << "disabled text in the style's colour, not darker";
        }
    }
}

TEST_F(Editor, NumberFieldsTakeOnlyPositiveWholeNumbers)
{
    // Each field is cleared and then typed into, so its validator sees every keystroke: letters
    // and the minus sign are dropped, so "1a2" becomes "12" and "-5" becomes "5".
    auto w = Open();
    // A lone zero is never a value the field accepts; while typing, a field may
    // hold nothing or a beginning.
    const struct {
        const char *typed;
        const char *shown;
        bool acceptable;
    } cases[] = {{"0", "0", false},   {"00", "00", false}, {"007", "007", true}, {"10", "10", true},
                 {"1a2", "12", true}, {"-5", "5", true},   {"", "", false}};
    for (const char *name : {"forceScanLineEdit", "noOpDoTimeEdit", "doScanEdit", "stDeSanTimeEdit", "heightLineEdit",
                             "widthEdit", "spaceLineEdit"})
        for (const auto &c : cases) {
            QLineEdit *e = Find<QLineEdit>(w.get(), name);
            e->clear();
            QTest::keyClicks(e, c.typed);
            EXPECT_EQ(e->text(), c.shown) << name << " typed " << c.typed;
            EXPECT_EQ(e->hasAcceptableInput(), c.acceptable) << name << " typed " << c.typed;
        }
}

TEST_F(Editor, EveryWayOfClosingClearsTheToolFlag)
{
    // Cancel, Escape, close() and OK with the stored values must each hide the editor and clear
    // the tool flag.
    const std::vector<std::function<void(SetConfigDetail *)>> ways = {
        [](SetConfigDetail *w) { Find<QPushButton>(w, "cancelBtn")->click(); },
        [](SetConfigDetail *w) { QTest::keyClick(w, Qt::Key_Escape); },
        [](SetConfigDetail *w) { w->close(); },
        [](SetConfigDetail *w) { Find<QPushButton>(w, "okBtn")->click(); },
    };
    for (size_t i = 0; i < ways.size(); ++i) {
        auto w = Open();
        w->show();
        // Set by hand after showing, so each way of closing must reset the flag itself.
        g_gui_bToolDlgOpen = 1;
        ways[i](w.get());
        EXPECT_FALSE(w->isVisible()) << i;
        EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0) << i;
    }
}

TEST_F(Editor, TheTrayAndTheHubOpenOneEditor)
{
    // Installs the tool makers the main window uses to build its tools. They are removed again at
    // the end so other tests do not use them.
    SettingsTools_Install();
    auto *window = new MainWindow();
    // The tray action opens the editor as a top-level window with no parent, visible and with the
    // tool flag set.
    window->action(TrayAction::SetConfigDialog)->trigger();
    auto *editor = qobject_cast<SetConfigDetail *>(window->tool(ToolKind::SetConfig));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->parent(), nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 1);
    // The hub's request reaches the same window while it is open.
    window->settingsTrigger()->trigger();
    EXPECT_EQ(window->tool(ToolKind::SetConfig), editor);
    Find<QPushButton>(editor, "cancelBtn")->click();
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0);
    // After Cancel, the hub's trigger must again yield a visible editor; the test does not ask
    // whether it is the same object.
    window->settingsTrigger()->trigger();
    EXPECT_NE(window->tool(ToolKind::SetConfig), nullptr);
    EXPECT_TRUE(window->tool(ToolKind::SetConfig)->isVisible());
    delete window;
    for (ToolKind k : {ToolKind::SetConfig, ToolKind::SetAP, ToolKind::SetWireless, ToolKind::CapSensitivity})
        SetToolMaker(k, nullptr);
}

TEST_F(Editor, NavigationFollowsTheTreeAndTheScrollBar)
{
    auto w = Open();
    w->show();
    QTreeWidget *tree = Find<QTreeWidget>(w.get(), "treeWidget");
    QStackedWidget *pages = Find<QStackedWidget>(w.get(), "stackedWidget");
    QScrollBar *bar0 = Find<QScrollArea>(w.get(), "scrollArea")->verticalScrollBar();
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0)->child(0));
    // The scroll bar moves 4 pixels per step. The current group is marked with a 2px solid #009fef
    // border, and the other groups with a 1px solid gray one.
    EXPECT_EQ(bar0->singleStep(), 4);
    EXPECT_TRUE(Find<QGroupBox>(w.get(), "testGroupBox")->styleSheet().contains("2px solid #009fef"));

    // Scrolling into a new section selects it and brings its group to the top.
    bar0->setValue(80);
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0)->child(1));
    EXPECT_EQ(bar0->value(), 105);
    EXPECT_TRUE(Find<QGroupBox>(w.get(), "spacialGroupBox")->styleSheet().contains("2px"));
    EXPECT_TRUE(Find<QGroupBox>(w.get(), "testGroupBox")->styleSheet().contains("1px solid gray"));
    // 140 is still inside the second section, so no jump happens. Going back to 75 reselects child
    // 0 and snaps to 0.
    bar0->setValue(140);
    EXPECT_EQ(bar0->value(), 140) << "the same section: the view stays";
    bar0->setValue(75);
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0)->child(0));
    EXPECT_EQ(bar0->value(), 0);

    // Choosing the special page's entry shows its first group at the top.
    tree->setCurrentItem(tree->topLevelItem(1));
    EXPECT_TRUE(tree->topLevelItem(1)->isExpanded());
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_EQ(Find<QScrollArea>(w.get(), "scrollArea_2")->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(Find<QGroupBox>(w.get(), "useParamGroupBox")->styleSheet().contains("2px"));
    // Child 10 on page 1 scrolls to 1032, the TUIO group's position in this setup.
    tree->setCurrentItem(tree->topLevelItem(1)->child(10));
    EXPECT_EQ(Find<QScrollArea>(w.get(), "scrollArea_2")->verticalScrollBar()->value(), 1032);
}

// Opening the editor leaves every page at its top and the tree on the first
// group, whichever address fields the special page fills and enables while
// it is built, and however its pages are then first laid out.
TEST_F(Editor, OpeningMovesNoPageAndSelectsNothing)
{
    const struct {
        int showTUIO, showMT;
        const char *tuioRow, *lanRow;
    } cases[] = {{1, 1, "0", "0"}, {1, 0, "0", "1"}, {1, 1, "1", "2"}, {0, 1, "0", "1"}};
    const char *const areas[] = {"scrollArea", "scrollArea_2", "scrollArea_3", "scrollArea_4"};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "TUIO shown " << c.showTUIO << ", MT shown " << c.showMT << ", TUIO row "
                                        << c.tuioRow << ", LAN row " << c.lanRow);
        Write({{"TUIO/enabletuio", c.tuioRow},
               {"TUIO/IP", "127.0.0.1"},
               {"LAN/enableLan", c.lanRow},
               {"LAN/IP", "192.168.100.200"}});
        LoadUserFile();
        g_nShowTUIOMenu = c.showTUIO;
        g_nShowMTMenu = c.showMT;
        g_nUseSocketWithAPP = 0;
        auto w = Open();
        w->show();
        QTreeWidget *tree = Find<QTreeWidget>(w.get(), "treeWidget");
        QStackedWidget *pages = Find<QStackedWidget>(w.get(), "stackedWidget");
        // A page is laid out once its scroll bar has the range of its shown view.
        const auto laidOut = [&](int page) {
            QScrollArea *area = Find<QScrollArea>(w.get(), areas[page]);
            QScrollBar *bar = area->verticalScrollBar();
            return area->isVisible() && bar->pageStep() == area->viewport()->height() &&
                   bar->maximum() == area->widget()->height() - area->viewport()->height();
        };
        const auto expectUnmoved = [&] {
            EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0)->child(0));
            EXPECT_TRUE(Find<QGroupBox>(w.get(), "testGroupBox")->styleSheet().contains("2px"));
            for (const char *area : areas)
                EXPECT_EQ(Find<QScrollArea>(w.get(), area)->verticalScrollBar()->value(), 0) << area;
        };
        // The first page is checked only after the window is exposed and laid out, since a layout
        // pass is what could move a scroll bar.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get(), 30000));
        ASSERT_TRUE(EventsUntil([&] { return laidOut(0); }));
        EXPECT_EQ(pages->currentIndex(), 0);
        expectUnmoved();
        // Each other page laid out for the first time, shown without the tree.
        for (int page = 1; page < NAV_PAGE_NUM; ++page) {
            pages->setCurrentIndex(page);
            ASSERT_TRUE(EventsUntil([&] { return laidOut(page); })) << areas[page];
            expectUnmoved();
        }
    }
}

class EditorBurn : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // Every burn test starts with a multi-IR frame in slot 0 and a fresh editor, keeping its
        // status label and burn button.
        MultiIRFrameInSlot0();
        w = Open();
        status = Find<QLabel>(w.get(), "statusLabel");
        burn = Find<QPushButton>(w.get(), "burnnerButton");
    }
    void TearDown() override
    {
        // The editor is destroyed before the pool slots it opened with are freed and before the
        // base fixture tears down.
        w.reset();
        FreeAllPoolSlots();
        EditorTest::TearDown();
    }
    // setText places the text without keystroke filtering, so values such as "70000" or "65536"
    // reach the burn's own checks.
    void Fill(const char *idle, const char *interval, const char *delay)
    {
        for (auto f : {std::make_pair("noOpDoTimeEdit", idle), std::make_pair("doScanEdit", interval),
                       std::make_pair("stDeSanTimeEdit", delay)})
            Find<QLineEdit>(w.get(), f.first)->setText(QString::fromLatin1(f.second));
    }
    std::unique_ptr<SetConfigDetail> w;
    QLabel *status = nullptr;
    QPushButton *burn = nullptr;
};

TEST_F(EditorBurn, EmptyOrTooLargeFieldsSendNothing)
{
    const struct {
        const char *idle, *interval, *delay;
        int labelId, reasonId;
    } cases[] = {
        {"", "5", "5", 733, 599},      {"5", "", "", 734, 599},       {"5", "5", "", 735, 599},
        {"70000", "5", "5", 733, 901}, {"5", "5", "65536", 735, 901},
    };
    for (const auto &c : cases) {
        // One trace number per case. For example, 733*1000 + 599 = 733599.
        SCOPED_TRACE(c.labelId * 1000 + c.reasonId);
        // Finishes any earlier request with -1, so a status of 1 afterwards could only come from
        // this click.
        DevReq_Done(DEVREQ_SLEEP, 601, -1); // nothing pending
        Fill(c.idle, c.interval, c.delay);
        burn->click();
        EXPECT_TRUE(status->text().contains("red"));
        EXPECT_TRUE(status->text().contains(GetLangStr(c.labelId).trimmed()));
        EXPECT_TRUE(status->text().contains(GetLangStr(c.reasonId)));
        // A refused burn raises no request, starts no polling and leaves the button enabled, with
        // the reason shown in red.
        EXPECT_NE(SetSleepInterval_Status(), 1) << "no request raised";
        EXPECT_FALSE(w->pollTimer()->isActive());
        EXPECT_TRUE(burn->isEnabled());
    }
}

TEST_F(EditorBurn, WrittenFailedAndGivenUp)
{
    // 65535 is sent as is and "007" as 7, while the empty-or-too-large test refuses 65536 and
    // 70000.
    Fill("300", "65535", "007");
    burn->click();
    SLEEPINTERVAL sent{};
    GetSleepInterval(&sent);
    EXPECT_EQ(sent.nInterval[0], 300);
    EXPECT_EQ(sent.nInterval[1], 65535);
    EXPECT_EQ(sent.nInterval[2], 7);
    // While the request is pending, the button is disabled, a 1000 ms poll timer runs, the give-up
    // timer runs, and status text 736 is shown.
    EXPECT_EQ(SetSleepInterval_Status(), 1);
    EXPECT_FALSE(burn->isEnabled());
    EXPECT_TRUE(w->pollTimer()->isActive());
    EXPECT_EQ(w->pollTimer()->interval(), 1000);
    EXPECT_TRUE(w->closeTimer()->isActive());
    EXPECT_TRUE(status->text().contains(GetLangStr(736)));
    // The poll slot keeps polling while the request has no result.
    w->SlotTimerOut(); // still pending
    EXPECT_TRUE(w->pollTimer()->isActive());

    // A result of 0 stops both timers, shows texts 469 and 591 together, and re-enables the
    // button.
    DevReq_Done(DEVREQ_SLEEP, 601, 0);
    w->SlotTimerOut();
    EXPECT_FALSE(w->pollTimer()->isActive());
    EXPECT_FALSE(w->closeTimer()->isActive());
    EXPECT_TRUE(status->text().contains(GetLangStr(469) + GetLangStr(591)));
    EXPECT_TRUE(burn->isEnabled());

    // A failed write.
    burn->click();
    // A result of -1 ends the burn in red with texts 469 and 546.
    DevReq_Done(DEVREQ_SLEEP, 601, -1);
    w->SlotTimerOut();
    EXPECT_TRUE(status->text().contains("red"));
    EXPECT_TRUE(status->text().contains(GetLangStr(469) + GetLangStr(546)));
    EXPECT_TRUE(burn->isEnabled());

    // No answer: the give-up ends this burn, and only a running one.
    burn->click();
    // The give-up timer is single-shot at 120000 ms. Its slot stops polling, shows 546 and
    // re-enables the button.
    EXPECT_TRUE(w->closeTimer()->isSingleShot());
    EXPECT_EQ(w->closeTimer()->interval(), 120000);
    w->SlotCloseTimer();
    EXPECT_FALSE(w->pollTimer()->isActive());
    EXPECT_TRUE(status->text().contains(GetLangStr(546)));
    EXPECT_TRUE(burn->isEnabled());
    status->clear();
    // A second give-up with no burn running must leave the status untouched, which is why it was
    // cleared just before.
    w->SlotCloseTimer();
    EXPECT_TRUE(status->text().isEmpty());
}

TEST_F(EditorBurn, EachBurnRestartsTheOneGiveUpTimer)
{
    Fill("1", "2", "3");
    burn->click();
    DevReq_Done(DEVREQ_SLEEP, 601, 0);
    w->SlotTimerOut();
    burn->click();
    // One give-up timer, armed anew for the second burn: an earlier burn's
    // time-out cannot end it.
    int giveUps = 0;
    // Counts every single-shot 120000 ms timer the editor owns. Exactly one shows that a second
    // burn re-arms the same timer rather than adding another.
    for (QTimer *t : w->findChildren<QTimer *>())
        giveUps += t->isSingleShot() && t->interval() == 120000;
    EXPECT_EQ(giveUps, 1);
    EXPECT_TRUE(w->closeTimer()->isActive());
    // More than 60000 ms left shows the timer was restarted by the second burn.
    EXPECT_GT(w->closeTimer()->remainingTime(), 60000);
    // Finishes the second request so nothing is left pending when TearDown destroys the editor.
    DevReq_Done(DEVREQ_SLEEP, 601, 0);
}

} // namespace
