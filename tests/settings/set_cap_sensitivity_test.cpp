// The capacitive sensitivity window: the stored value and the panel modes,
// the three actions against a scripted request, and the close paths.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "app/gui_globals.h"
#include "boardcomm/fw_bootloader.h"
#include "boardcomm/hid_flash_info.h"
#include "foundation/folders.h"
#include "foundation/ini_file.h"
#include "foundation/lang_text.h"
#include "settings/set_cap_sensitivity.h"
#include "support/config_globals_guard.h"
#include "support/temp_folders.h"
#include "touch/connect_pool.h"

namespace tavimo::test {
namespace {

// The window's widgets by their form names.
struct Form {
    // Each pointer comes from findChild by object name and is null when the window has no child of
    // that name and type; the tests use them unchecked, so renaming a widget in the form breaks
    // them here.
    explicit Form(const QWidget *w)
        : capSenSlider(w->findChild<QSlider *>(QStringLiteral("capSenSlider"))),
          capSenLineEdit(w->findChild<QLineEdit *>(QStringLiteral("capSenLineEdit"))),
          statusLabel(w->findChild<QLabel *>(QStringLiteral("statusLabel"))),
          okButton(w->findChild<QPushButton *>(QStringLiteral("okButton"))),
          saveButton(w->findChild<QPushButton *>(QStringLiteral("saveButton"))),
          defaultButton(w->findChild<QPushButton *>(QStringLiteral("defaultButton")))
    {
    }
    QSlider *capSenSlider;
    QLineEdit *capSenLineEdit;
    QLabel *statusLabel;
    QPushButton *okButton;
    QPushButton *saveButton;
    QPushButton *defaultButton;
};

// Each test gets a fresh copy of the program's configuration in a temporary folder and fixed
// values for the globals the window reads; TearDown puts the globals back and removes any board
// left in the pool.
class CapSensitivityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cfg = folders.useConfigFolder();
        // Copying the program's configuration gives serverconfig.dat its default content, so the
        // sensitivity key exists only when a test writes it.
        ASSERT_TRUE(CopyDirTree(folders.programConfig(), cfg, true));
        user = QString::fromStdString(cfg + "/serverconfig.dat");
        g_strLangCode = QStringLiteral("ENG");
        g_gui_bToolDlgOpen = 0;
        // 120 is what the slider opens at when nothing usable is stored, and what Default sends in
        // mode 0; 90 is what Default sends in mode 1.
        g_com_nCapLMD = 120;
        g_com_nCapLMDFlash = 90;
    }
    void TearDown() override
    {
        // A non-zero comNo means Board() added a slot that no loop removed, for example after a
        // failed assertion.
        if (comNo)
            g_cPool.RemoveFromPool(comNo);
        g_com_nCapLMD = saved[0];
        g_com_nCapLMDFlash = saved[1];
        g_strLangCode = lang;
        g_gui_bToolDlgOpen = 0;
    }
    // A capacitive board in pool slot 0 whose handshake gave this mode.
    void Board(int mode)
    {
        CONNECTINFO ci{};
        // comNo is kept in the fixture so the loops and TearDown can remove this slot again.
        ci.comNo = comNo = 601;
        ci.boardType = 15;
        ci.connectType = 2;
        // The handshake's value here is what the window's mode() reports; with no board in the
        // pool it reports -1.
        ci.nLMDValue = mode;
        ASSERT_EQ(g_cPool.AddToPool(ci, HOTKEYINFO{}, FREQINFO{}), 0);
    }
    void Store(const char *value)
    {
        IniFile ini(user);
        ini.setValue(QStringLiteral("CAPPARAM/sensivityvalue"), QString::fromLatin1(value));
        // Without a successful sync the window could open before the value reaches the file.
        ASSERT_TRUE(ini.sync());
    }
    // Returns an empty string when the key is absent, which the tests read as "never written".
    QString Stored() const { return IniFile(user).value(QStringLiteral("CAPPARAM/sensivityvalue")); }
    std::unique_ptr<SetCapSensitivity> Open()
    {
        auto w = std::make_unique<SetCapSensitivity>(nullptr);
        // The first callback records each request's operation and value and reports it started
        // (0); the second gives what a poll sees, where 1 means still pending and 0 means the
        // reader thread took it.
        w->SetRequest({[this](int op, int v) {
                           starts.push_back({op, v});
                           return 0;
                       },
                       [this] { return status; }});
        return w;
    }

    ConfigGlobalsGuard guard;
    TempFolders folders{true};
    std::string cfg;
    QString user;
    int comNo = 0;
    int status = 1;
    std::vector<std::pair<int, int>> starts;

private:
    // These initializers run when the fixture is built, before SetUp changes the globals, so they
    // hold the values from before the test.
    int saved[2] = {g_com_nCapLMD, g_com_nCapLMDFlash};
    QString lang = g_strLangCode;
};

TEST_F(CapSensitivityTest, SliderOpensAtStoredValueOnlyInModeZero)
{
    struct Case {
        int mode;
        const char *stored; // nullptr: key absent
        int slider;
    } cases[] = {
        {0, "77", 77},    {0, nullptr, 120}, {0, "0", 120}, // 0 and absent mean "not set"
        {0, "-100", 120}, {1, "77", 120},    {-1, "77", 120},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " stored " << (c.stored ? c.stored : "none"));
        // Mode -1 stands for no board at all, so nothing is added to the pool.
        if (c.mode >= 0)
            Board(c.mode);
        if (c.stored)
            Store(c.stored);
        {
            // The window lives only in this block, so it is gone before its board is removed and
            // the key cleared for the next case.
            auto w = Open();
            EXPECT_EQ(w->mode(), c.mode);
            EXPECT_EQ(Form(w.get()).capSenSlider->value(), c.slider);
            EXPECT_EQ(Form(w.get()).capSenLineEdit->text(), QString::number(c.slider));
        }
        if (comNo)
            g_cPool.RemoveFromPool(comNo);
        comNo = 0;
        IniFile ini(user);
        ini.remove(QStringLiteral("CAPPARAM/sensivityvalue"));
        ASSERT_TRUE(ini.sync());
    }
}

// Only mode 0 is set up; the field's limits are checked without any request going out.
TEST_F(CapSensitivityTest, LineEditAcceptsOnlyZeroTo255)
{
    Board(0);
    auto w = Open();
    QLineEdit *e = Form(w.get()).capSenLineEdit;
    // What the field shows after the keys: a digit that would take the value
    // past 255 is refused as it is typed, not held for the user to see.
    struct Case {
        const char *typed;
        const char *shown;
    } cases[] = {
        {"300", "30"},  {"256", "25"}, {"999", "99"}, {"2560", "250"},
        {"255", "255"}, {"0", "0"},    {"-5", "5"},   {"1x2", "12"},
    };
    // Example "2560": 2 and 5 are accepted, 6 would make 256 and is refused, then 0 gives 250. A
    // minus sign or a letter is refused outright.
    for (const Case &c : cases) {
        e->clear();
        QTest::keyClicks(e, QString::fromLatin1(c.typed));
        EXPECT_EQ(e->text().toStdString(), c.shown) << c.typed;
    }
    e->setText(QStringLiteral("200"));
    // Called directly, as the handler for finishing the edit, it moves the slider to the field's
    // value.
    w->on_capSenLineEdit_editingFinished();
    EXPECT_EQ(Form(w.get()).capSenSlider->value(), 200);
}

TEST_F(CapSensitivityTest, ActionsRequestPollAndGiveUp)
{
    struct Case {
        SetCapSensitivity::Action action;
        int mode;
        int operation;
        int value; // what the slider holds when the request goes out
        int pollMs;
        int giveUpMs;
        const char *disabled[2];
        const char *message;
        const char *stored; // CAPPARAM/sensivityvalue afterwards
    } cases[] = {
        {SetCapSensitivity::Apply,
         0,
         1,
         33,
         500,
         5000,
         {"defaultButton", "saveButton"},
         "Setting the sensitivity...",
         "33"},
        {SetCapSensitivity::Save,
         0,
         2,
         33,
         1000,
         120000,
         {"defaultButton", "okButton"},
         "Setting the sensitivity...",
         ""},
        {SetCapSensitivity::Save,
         1,
         2,
         33,
         1000,
         120000,
         {"defaultButton", "okButton"},
         "Setting the sensitivity...",
         ""},
        {SetCapSensitivity::Default, 0, 3, 120, 500, 5000, {"okButton", "saveButton"}, "Restoring the default...", ""},
        {SetCapSensitivity::Default, 1, 3, 90, 500, 5000, {"okButton", "saveButton"}, "Restoring the default...", ""},
        {SetCapSensitivity::Default, 5, 3, 33, 500, 5000, {"okButton", "saveButton"}, "Restoring the default...", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "action " << c.action << " mode " << c.mode);
        Board(c.mode);
        starts.clear();
        status = 1;
        auto w = Open();
        Form f(w.get());
        // Apply and Save send this 33; Default sends 120 in mode 0, 90 in mode 1 and keeps 33 in
        // mode 5, and the slider moves to the value sent.
        f.capSenSlider->setValue(33);
        // Indexed by Action, so this order must match the enum's order: Apply, Save, Default.
        QPushButton *buttons[3] = {f.okButton, f.saveButton, f.defaultButton};
        QTest::mouseClick(buttons[c.action], Qt::LeftButton);

        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts[0], std::make_pair(c.operation, c.value));
        EXPECT_EQ(f.capSenSlider->value(), c.value);
        EXPECT_TRUE(f.statusLabel->text().contains(QString::fromLatin1(c.message)));
        for (const char *name : c.disabled)
            EXPECT_FALSE(w->findChild<QPushButton *>(QLatin1String(name))->isEnabled()) << name;
        EXPECT_TRUE(buttons[c.action]->isEnabled());
        // Only Apply writes the value to the file; Save and Default leave the key absent.
        EXPECT_EQ(Stored(), QString::fromLatin1(c.stored));
        QTimer *poll = w->pollTimer(c.action);
        QTimer *giveUp = w->giveUpTimer(c.action);
        EXPECT_TRUE(poll->isActive());
        EXPECT_EQ(poll->interval(), c.pollMs);
        EXPECT_TRUE(giveUp->isActive());
        EXPECT_EQ(giveUp->interval(), c.giveUpMs);

        // Still pending: the poll waits; the give-up ends it with text 546.
        QMetaObject::invokeMethod(poll, "timeout", Qt::DirectConnection);
        EXPECT_TRUE(poll->isActive());
        QMetaObject::invokeMethod(giveUp, "timeout", Qt::DirectConnection);
        EXPECT_FALSE(poll->isActive());
        EXPECT_TRUE(f.statusLabel->text().contains(QStringLiteral("failed")));
        for (QPushButton *b : buttons)
            EXPECT_TRUE(b->isEnabled());

        // Again, and the reader thread takes it: text 591, all enabled.
        QTest::mouseClick(buttons[c.action], Qt::LeftButton);
        status = 0;
        QMetaObject::invokeMethod(poll, "timeout", Qt::DirectConnection);
        EXPECT_FALSE(poll->isActive());
        EXPECT_FALSE(giveUp->isActive());
        EXPECT_TRUE(f.statusLabel->text().contains(QStringLiteral("succeeded")));
        for (QPushButton *b : buttons)
            EXPECT_TRUE(b->isEnabled());

        // Each case adds its own board, so the slot and the stored key are cleared before the next
        // one.
        g_cPool.RemoveFromPool(comNo);
        comNo = 0;
        IniFile ini(user);
        ini.remove(QStringLiteral("CAPPARAM/sensivityvalue"));
        ASSERT_TRUE(ini.sync());
    }
}

// In mode 1 Apply sends nothing and closes the window, clearing the open flag; in mode 4 it
// neither sends nor closes.
TEST_F(CapSensitivityTest, ApplyInModeOneClosesAndOtherModesDoNothing)
{
    for (int mode : {1, 4}) {
        Board(mode);
        starts.clear();
        g_gui_bToolDlgOpen = 1;
        auto w = Open();
        w->show();
        QTest::mouseClick(Form(w.get()).okButton, Qt::LeftButton);
        EXPECT_TRUE(starts.empty()) << mode;
        EXPECT_EQ(w->isVisible(), mode != 1) << mode;
        EXPECT_EQ(g_gui_bToolDlgOpen.load(), mode == 1 ? 0 : 1) << mode;
        EXPECT_TRUE(Stored().isEmpty()) << mode;
        g_cPool.RemoveFromPool(comNo);
        comNo = 0;
    }
}

TEST_F(CapSensitivityTest, SecondClickGetsItsOwnGiveUpTime)
{
    Board(0);
    auto w = Open();
    QTest::mouseClick(Form(w.get()).okButton, Qt::LeftButton);
    QTest::mouseClick(Form(w.get()).okButton, Qt::LeftButton);
    // One give-up timer per action, restarted by the second click: no give-up
    // of the first click is left to end the second click's poll early.
    EXPECT_TRUE(w->giveUpTimer(SetCapSensitivity::Apply)->isActive());
    EXPECT_EQ(w->giveUpTimer(SetCapSensitivity::Apply)->interval(), 5000);
    // Six timers means one poll and one give-up timer for each of the three actions; the second
    // click created none.
    EXPECT_EQ(w->findChildren<QTimer *>().size(), 6);
}

// Escape must hide the window and clear the open flag, just as closing does.
TEST_F(CapSensitivityTest, EscClosesThroughCloseHandling)
{
    Board(0);
    g_gui_bToolDlgOpen = 1;
    auto w = Open();
    w->show();
    QTest::keyClick(w.get(), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0);
}

// No board is needed: the value is written straight to the key that Stored() reads.
TEST_F(CapSensitivityTest, SaveSensivityValueWritesTheKey)
{
    auto w = Open();
    w->SaveSensivityValue(42);
    EXPECT_EQ(Stored(), QStringLiteral("42"));
}

} // namespace
} // namespace tavimo::test
