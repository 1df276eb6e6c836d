// The projector dialog and the code editors on the offscreen platform: the
// tray opens the dialog and Custom the editors; editors with stale lists
// delete and save the model they show or are refused; of two models of one
// name, the picked one is saved or deleted; the dialog's list
// follows every read of the table; Apply writes the chosen model to a
// pseudo-terminal NFC module through the module's own thread.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextCodec>
#include <QTimer>
#include <atomic>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <thread>

#include "app/gui_globals.h"
#include "app/main_window.h"
#include "app/tool_opener.h"
#include "app/tray_menu.h"
#include "boardcomm/em_board.h"
#include "boardcomm/nfc_channel.h"
#include "foundation/guarded_file.h"
#include "foundation/lang_text.h"
#include "foundation/misc_helpers.h"
#include "foundation/text_codec.h"
#include "foundation/user_notice.h"
#include "settings/editor_fixture.h"
#include "settings/projector_code_edit.h"
#include "settings/set_projector.h"
#include "settings/settings_tools.h"
#include "support/dejavu_app_font.h"
#include "support/events_until.h"
#include "support/fake_nfc_module.h"
#include "support/pipeline_harness.h"
#include "support/texts_fit.h"

using namespace tavimo::test;
using Bytes = std::vector<uint8_t>;

namespace {

std::string Section(int n, const std::string &name, const std::string &baud = "9600",
                    const std::string &on = "02 50 4F 4E 0D")
{
    return "[" + std::to_string(n) + "]\nName=" + name +
           "\nCheckBit=0x00\nLenBit=0x00\nStopBit=0x00\nBaudrate=" + baud + "\nPowerOn=" + on +
           "\nPowerOff=02 50 4F 46 0D\n";
}

QStringList Items(const QComboBox *c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

class ProjectorDialogs : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        g_nValidPjtNum = 0;
    }
    void TearDown() override
    {
        QList<QPointer<QWidget>> left;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<projectorCodeEdit *>(w) || qobject_cast<SetProjector *>(w))
                left << w;
        for (const QPointer<QWidget> &w : left)
            delete w.data();
        EditorTest::TearDown();
    }
    void file(const std::string &text) const { folders.write("cfg/projector.dat", text); }
    std::string file() const
    {
        QFile f(ProjectorDatPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<none>");
    }
    // The names of the models the file holds, in section order.
    static QStringList Names()
    {
        static PROJECTORINFO table[PROJECTOR_MAX_NUM];
        int count = 0;
        ReadProjectorFile(ProjectorDatPath(), table, &count);
        QStringList out;
        for (int i = 0; i < count; ++i)
            out << ProjectorName_Get(table[i]);
        return out;
    }
    projectorCodeEdit *Custom(SetProjector *d) const
    {
        const auto before = Editors();
        Find<QPushButton>(d, "btCustom")->click();
        for (projectorCodeEdit *e : Editors())
            if (!before.contains(e))
                return e;
        ADD_FAILURE() << "no editor opened";
        return nullptr;
    }
    static QList<projectorCodeEdit *> Editors()
    {
        QList<projectorCodeEdit *> out;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *e = qobject_cast<projectorCodeEdit *>(w); e && e->isVisible())
                out << e;
        return out;
    }
    static void Select(projectorCodeEdit *e, int index) { Find<QComboBox>(e, "comboBoxName")->setCurrentIndex(index); }
    static QString Status(const QWidget *w, const char *label) { return Find<QLabel>(w, label)->text(); }
};

TEST_F(ProjectorDialogs, TheTrayOpensTheDialogAndCustomTheEditors)
{
    file(Section(1, "Hall") + Section(2, "Lab"));
    SettingsTools_Install();
    auto *window = new MainWindow();
    window->action(TrayAction::DealWithSetProjector)->trigger();
    auto *d = qobject_cast<SetProjector *>(window->tool(ToolKind::SetProjector));
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 1);
    EXPECT_EQ(d->windowTitle(), GetLangStr(757));
    EXPECT_EQ(Items(Find<QComboBox>(d, "comboModel")), (QStringList{"Hall", "Lab"}));
    EXPECT_EQ(Find<QComboBox>(d, "comboModel")->currentIndex(), 0);
    EXPECT_TRUE(Find<QPushButton>(d, "btApply")->isEnabled());

    // Each Custom click opens another editor; the dialog stays.
    projectorCodeEdit *a = Custom(d);
    projectorCodeEdit *b = Custom(d);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(a->size(), QSize(729, 436));
    EXPECT_EQ(Items(Find<QComboBox>(a, "comboBoxName")), (QStringList{GetLangStr(770), "Hall", "Lab"}));
    // Quit closes the editor and releases it; the tool flag stays the dialog's.
    QPointer<projectorCodeEdit> gone = a;
    Find<QPushButton>(a, "pushButtonQuit")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 1);

    // Esc runs the close handling.
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0);
    delete window;
    SetToolMaker(ToolKind::SetProjector, nullptr);
}

TEST_F(ProjectorDialogs, WithoutModelsApplyIsOffAndCancelCloses)
{
    for (const std::string &content : {std::string(), std::string("[1]\nName=Hall\n")}) {
        SCOPED_TRACE(content);
        QFile::remove(ProjectorDatPath());
        if (!content.empty())
            file(content);
        SetProjector d;
        d.show();
        g_gui_bToolDlgOpen = 1;
        EXPECT_EQ(Find<QComboBox>(&d, "comboModel")->count(), 0);
        EXPECT_FALSE(Find<QPushButton>(&d, "btApply")->isEnabled());
        EXPECT_TRUE(Status(&d, "statusLabel").contains(GetLangStr(759)));
        EXPECT_TRUE(Status(&d, "statusLabel").contains("red"));
        EXPECT_EQ(g_nValidPjtNum, 0);
        Find<QPushButton>(&d, "btCancel")->click();
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0);
    }
}

// A projector.dat that is refused (no regular file, or over its limit) is
// not taken for a file without models: the dialog says it was refused, in the
// words of the pop-up, in either language, and shows that text whole.
TEST_F(ProjectorDialogs, ARefusedFileIsToldAsTheRefusalItIs)
{
    DejaVuAppFont font;
    ASSERT_TRUE(font.ok()) << "fonts-dejavu-core is needed";
    const QString path = ProjectorDatPath();
    const QString savedLang = g_strLangCode;
    for (const bool fifo : {false, true})
        for (const char *code : {"ENG", "CHS"}) {
            SCOPED_TRACE(testing::Message() << (fifo ? "a FIFO" : "over its limit") << ", " << code);
            g_strLangCode = QLatin1String(code);
            QFile::remove(path);
            UserNotice told;
            if (fifo) {
                ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
                told = {kStrFileNotUsable, {QStringLiteral("projector.dat")}};
            } else {
                QFile big(path);
                ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(DataFileLimit(path) + 1));
                told = {kStrFileTooLarge,
                        {QStringLiteral("projector.dat"), QString::number(DataFileLimit(path) + 1),
                         QString::number(DataFileLimit(path))}};
            }
            SetProjector d;
            d.show();
            QLabel *status = Find<QLabel>(&d, "statusLabel");
            EXPECT_EQ(status->text(), GetHtmlRedText(UserNoticeText(told).toHtmlEscaped()));
            EXPECT_FALSE(status->text().contains(GetLangStr(759)));
            EXPECT_FALSE(Find<QPushButton>(&d, "btApply")->isEnabled());
            EXPECT_EQ(d.width(), 324);
            ExpectTextsFit(d, QStringLiteral("projector_refused_%1_%2").arg(fifo ? "fifo" : "large").arg(code));
        }
    QFile::remove(path);
    g_strLangCode = savedLang;
}

// What stands in projector.dat's place when it is refused, made by the
// before-replace hook too (a plain function).
enum class RefusedKind { Folder, Fifo, OverItsLimit };
RefusedKind g_refusedKind = RefusedKind::Folder;

// Whatever lies at path, a file, a FIFO or an empty folder, is gone.
void RemoveAt(const QString &path)
{
    QFile::remove(path);
    QDir().rmdir(path);
}

void MakeRefused(const QString &path)
{
    RemoveAt(path);
    switch (g_refusedKind) {
    case RefusedKind::Folder: ASSERT_TRUE(QDir().mkdir(path)); break;
    case RefusedKind::Fifo: ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0); break;
    case RefusedKind::OverItsLimit: {
        QFile big(path);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(DataFileLimit(path) + 1));
        break;
    }
    }
}

// What lies at path: a folder, a FIFO, or a file of its size.
std::string WhatLiesAt(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return "nothing";
    if (S_ISDIR(st.st_mode))
        return "a folder";
    if (S_ISFIFO(st.st_mode))
        return "a FIFO";
    return "a file of " + std::to_string(st.st_size) + " bytes";
}

// The editor on a refused projector.dat says the refusal in the selection
// dialog's words wherever its list is empty for it and wherever a save or a
// delete is refused for it: opened on it, on Save and Delete, and when a
// change made it read the file again; a folder or a FIFO is never "not
// found". Nothing is written.
TEST_F(ProjectorDialogs, TheEditorTellsARefusedFileInTheDialogsWords)
{
    const QString path = ProjectorDatPath();
    const QString savedLang = g_strLangCode;
    // An editor, from a dialog *dialog then holds, on a file of one model,
    // A, which it shows.
    const auto OnModelA = [&](std::unique_ptr<SetProjector> *dialog) {
        RemoveAt(path);
        file(Section(1, "A"));
        *dialog = std::make_unique<SetProjector>();
        (*dialog)->show();
        projectorCodeEdit *e = Custom(dialog->get());
        if (e)
            Select(e, 1);
        return e;
    };
    const struct {
        RefusedKind kind;
        const char *what;
    } kinds[] = {{RefusedKind::Folder, "a folder"},
                 {RefusedKind::Fifo, "a FIFO"},
                 {RefusedKind::OverItsLimit, "a file over its limit"}};
    for (const auto &k : kinds)
        for (const char *code : {"ENG", "CHS"}) {
            SCOPED_TRACE(testing::Message() << k.what << ", " << code);
            g_strLangCode = QLatin1String(code);
            g_refusedKind = k.kind;
            std::unique_ptr<SetProjector> d;
            projectorCodeEdit *e = OnModelA(&d);
            ASSERT_NE(e, nullptr);
            MakeRefused(path);
            const std::string lies = WhatLiesAt(path);

            // The dialog's words, as a dialog opened on the file shows them.
            SetProjector after;
            after.show();
            const QString told = Status(&after, "statusLabel");
            ASSERT_FALSE(ProjectorDatRefusalText().isEmpty());
            ASSERT_EQ(told, GetHtmlRedText(ProjectorDatRefusalText().toHtmlEscaped()));

            Find<QPushButton>(e, "pushButtonSave")->click();
            EXPECT_EQ(Status(e, "labelStatus"), told) << "Save";
            Find<QPushButton>(e, "pushButtonDelete")->click();
            EXPECT_EQ(Status(e, "labelStatus"), told) << "Delete";
            EXPECT_EQ(WhatLiesAt(path), lies);

            projectorCodeEdit *opened = Custom(&after);
            ASSERT_NE(opened, nullptr);
            EXPECT_EQ(Items(Find<QComboBox>(opened, "comboBoxName")), QStringList{GetLangStr(770)});
            EXPECT_EQ(Status(opened, "labelStatus"), told) << "opened on it";
            EXPECT_FALSE(Status(opened, "labelStatus").contains(GetLangStr(759)));
            // Typed as a new model, its save is refused the same way.
            Find<QComboBox>(opened, "comboBoxName")->setEditText("New");
            Find<QComboBox>(opened, "comboBoxCheckBit")->setCurrentIndex(1);
            Find<QComboBox>(opened, "comboBoxBaudrate")->setCurrentIndex(1);
            Find<QLineEdit>(opened, "lineEditPowerOn")->setText("01");
            Find<QLineEdit>(opened, "lineEditPowerOff")->setText("02");
            Find<QPushButton>(opened, "pushButtonSave")->click();
            EXPECT_EQ(Status(opened, "labelStatus"), told) << "a new model's Save";
            EXPECT_EQ(WhatLiesAt(path), lies);

            // Refused just as the save goes in: the list is read again,
            // emptied by the refusal, which it says.
            std::unique_ptr<SetProjector> again;
            projectorCodeEdit *racing = OnModelA(&again);
            ASSERT_NE(racing, nullptr);
            Find<QLineEdit>(racing, "lineEditPowerOn")->setText("AA");
            SetBeforeReplaceHookForTest(MakeRefused);
            Find<QPushButton>(racing, "pushButtonSave")->click();
            SetBeforeReplaceHookForTest(nullptr);
            EXPECT_EQ(Items(Find<QComboBox>(racing, "comboBoxName")), QStringList{GetLangStr(770)});
            EXPECT_EQ(Status(racing, "labelStatus"), told) << "read again";
            EXPECT_EQ(WhatLiesAt(path), lies);
            RemoveAt(path);
        }
    g_strLangCode = savedLang;
}

TEST_F(ProjectorDialogs, TheDialogListFollowsEveryChange)
{
    file(Section(1, "Hall") + Section(2, "Lab"));
    SetProjector d;
    d.show();
    QComboBox *models = Find<QComboBox>(&d, "comboModel");
    QPushButton *apply = Find<QPushButton>(&d, "btApply");
    projectorCodeEdit *e = Custom(&d);
    ASSERT_NE(e, nullptr);

    // Saving the model of section 2 selects it in the dialog too.
    Select(e, 2);
    Find<QLineEdit>(e, "lineEditRGBInput")->setText("01 02");
    Find<QPushButton>(e, "pushButtonSave")->click();
    EXPECT_TRUE(Status(e, "labelStatus").contains(GetLangStr(479)));
    EXPECT_EQ(models->currentIndex(), 1);
    EXPECT_TRUE(apply->isEnabled());

    // Deleting section 1 shows the first model that remains, ready to apply.
    Select(e, 1);
    Find<QPushButton>(e, "pushButtonDelete")->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, GetLangStr(772));
    EXPECT_EQ(Items(models), QStringList{"Lab"});
    EXPECT_EQ(models->currentIndex(), 0);
    EXPECT_EQ(models->currentText(), QStringLiteral("Lab"));
    EXPECT_TRUE(apply->isEnabled());

    // A delete the user cancels changes nothing.
    boxes.answer = tavimo::platform::MessageBoxService::Cancel;
    Select(e, 1);
    Find<QPushButton>(e, "pushButtonDelete")->click();
    EXPECT_EQ(Items(models), QStringList{"Lab"});
    boxes.answer = tavimo::platform::MessageBoxService::Ok;

    // The last model gone: the dialog is cleared, says so, and sends nothing.
    Find<QPushButton>(e, "pushButtonDelete")->click();
    EXPECT_EQ(models->count(), 0);
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_TRUE(Status(&d, "statusLabel").contains(GetLangStr(759)));
    EXPECT_TRUE(Status(e, "labelStatus").contains(GetLangStr(759)));
    EXPECT_EQ(Items(Find<QComboBox>(e, "comboBoxName")), QStringList{GetLangStr(770)});

    // A new model after that is section 1, and the dialog offers it again.
    Find<QComboBox>(e, "comboBoxName")->setEditText(QString::fromUtf8("礼堂"));
    Find<QComboBox>(e, "comboBoxBaudrate")->setCurrentIndex(4);
    Find<QComboBox>(e, "comboBoxCheckBit")->setCurrentIndex(1);
    Find<QLineEdit>(e, "lineEditPowerOn")->setText("01");
    Find<QLineEdit>(e, "lineEditPowerOff")->setText("02");
    Find<QPushButton>(e, "pushButtonSave")->click();
    EXPECT_EQ(Items(models), QStringList{QString::fromUtf8("礼堂")});
    EXPECT_EQ(models->currentIndex(), 0);
    EXPECT_TRUE(apply->isEnabled());
    EXPECT_FALSE(Status(&d, "statusLabel").contains(GetLangStr(759)));
}

TEST_F(ProjectorDialogs, EditorsWithStaleListsHitTheirModelOrAreRefused)
{
    file(Section(1, "A") + Section(2, "B") + Section(3, "C"));
    SetProjector d;
    d.show();
    projectorCodeEdit *one = Custom(&d);
    projectorCodeEdit *two = Custom(&d);
    ASSERT_TRUE(one && two);

    // One deletes A; two still lists A, B, C and deletes what it shows as C.
    Select(one, 1);
    Find<QPushButton>(one, "pushButtonDelete")->click();
    Select(two, 3);
    Find<QPushButton>(two, "pushButtonDelete")->click();
    EXPECT_EQ(Names(), QStringList{"B"});
    EXPECT_EQ(Items(Find<QComboBox>(two, "comboBoxName")), (QStringList{GetLangStr(770), "B"}));

    // One still lists B and C: C is gone, so its delete is refused.
    Select(one, 2);
    const std::string before = file();
    Find<QPushButton>(one, "pushButtonDelete")->click();
    EXPECT_EQ(file(), before);
    EXPECT_TRUE(Status(one, "labelStatus").contains(GetLangStr(920)));
    EXPECT_EQ(Items(Find<QComboBox>(one, "comboBoxName")), (QStringList{GetLangStr(770), "B"}));

    // Both show B; two saves a new Power On, then one's save of B is refused
    // and keeps what the user typed; saved again, it knowingly replaces it.
    Select(one, 1);
    Select(two, 1);
    Find<QLineEdit>(two, "lineEditPowerOn")->setText("AA");
    Find<QPushButton>(two, "pushButtonSave")->click();
    Find<QLineEdit>(one, "lineEditPowerOff")->setText("BB");
    Find<QPushButton>(one, "pushButtonSave")->click();
    EXPECT_TRUE(Status(one, "labelStatus").contains(GetLangStr(920)));
    EXPECT_EQ(IniFile(ProjectorDatPath()).value("1/PowerOn"), "AA");
    EXPECT_EQ(IniFile(ProjectorDatPath()).value("1/PowerOff"), "02 50 4F 46 0D");
    EXPECT_EQ(Find<QComboBox>(one, "comboBoxName")->currentText(), "B");
    EXPECT_EQ(Find<QLineEdit>(one, "lineEditPowerOff")->text(), "BB");
    Find<QPushButton>(one, "pushButtonSave")->click();
    EXPECT_TRUE(Status(one, "labelStatus").contains(GetLangStr(479)));
    EXPECT_EQ(IniFile(ProjectorDatPath()).value("1/PowerOff"), "BB");
}

// A hand-edited file with two models named A: the editor saves and deletes
// the A the user picked, in its own section, and then shows the file's list
// with the model it acted on (or the one before it) selected, as does the
// selection dialog.
TEST_F(ProjectorDialogs, TheEditorActsOnTheOneOfTwoModelsOfOneNameThatWasPicked)
{
    const std::string a = Section(1, "A");
    const std::string b = Section(2, "B");
    const std::string twin = Section(3, "A");
    const std::string other = Section(3, "A", "19200", "03");
    // Section 3 of each file ends it, with its Power Off line last.
    const std::string lastOff = "PowerOff=02 50 4F 46 0D\n";
    const std::string newOff =
        "PowerOff=0A 0B\nRGBInput=\nHDMInput=\nStandbyNormal=\nStandbySaving=\nECONormal=\nECOECO=\n";
    struct Case {
        const char *name;
        std::string file;
        bool save; // a new Power Off, else delete
        QStringList listed;
        int selected;
    } cases[] = {
        {"alike: save the second A", a + b + twin, true, {"A", "B", "A"}, 3},
        {"alike: delete the second A", a + b + twin, false, {"A", "B"}, 2},
        {"different: save the second A", a + b + other, true, {"A", "B", "A"}, 3},
        {"different: delete the second A", a + b + other, false, {"A", "B"}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        file(c.file);
        boxes.shown.clear();
        SetProjector d;
        projectorCodeEdit *e = Custom(&d);
        ASSERT_NE(e, nullptr);
        QComboBox *names = Find<QComboBox>(e, "comboBoxName");
        Select(e, 3);
        EXPECT_EQ(Find<QLineEdit>(e, "lineEditPowerOn")->text(), c.file == a + b + twin ? "02 50 4F 4E 0D" : "03");
        if (c.save) {
            Find<QLineEdit>(e, "lineEditPowerOff")->setText("0A 0B");
            Find<QPushButton>(e, "pushButtonSave")->click();
            EXPECT_EQ(Status(e, "labelStatus"), GetHtmlGreenText(GetLangStr(479)));
            // Section 3 alone changes: its new code, and the keys it lacked.
            EXPECT_EQ(file(), c.file.substr(0, c.file.size() - lastOff.size()) + newOff);
            EXPECT_EQ(Find<QLineEdit>(e, "lineEditPowerOff")->text(), "0A 0B");
        } else {
            Find<QPushButton>(e, "pushButtonDelete")->click();
            EXPECT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(Status(e, "labelStatus"), GetHtmlGreenText(GetLangStr(760) + GetLangStr(771)));
            EXPECT_EQ(file(), a + b);
        }
        EXPECT_EQ(Items(names), QStringList{GetLangStr(770)} + c.listed);
        EXPECT_EQ(names->currentIndex(), c.selected);
        EXPECT_EQ(Find<QComboBox>(&d, "comboModel")->currentIndex(), c.selected - 1);
        e->close();
    }

    // Another editor's change to the second A since this one read it: refused,
    // the file as the other left it, the list read again.
    file(a + b + other);
    SetProjector d;
    projectorCodeEdit *e = Custom(&d);
    ASSERT_NE(e, nullptr);
    const std::string changed = a + b + Section(3, "A", "19200", "05");
    file(changed);
    Select(e, 3);
    Find<QPushButton>(e, "pushButtonDelete")->click();
    EXPECT_EQ(file(), changed);
    EXPECT_EQ(Status(e, "labelStatus"), GetHtmlRedText("A" + GetLangStr(920)));
    EXPECT_EQ(Items(Find<QComboBox>(e, "comboBoxName")), (QStringList{GetLangStr(770), "A", "B", "A"}));
    Select(e, 3);
    EXPECT_EQ(Find<QLineEdit>(e, "lineEditPowerOn")->text(), "05");
}

TEST_F(ProjectorDialogs, EditorReportsWhatItCannotDo)
{
    file(Section(1, "A"));
    SetProjector d;
    projectorCodeEdit *e = Custom(&d);
    ASSERT_NE(e, nullptr);
    // Delete with the placeholder selected asks nothing.
    Find<QPushButton>(e, "pushButtonDelete")->click();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(Status(e, "labelStatus"), GetHtmlRedText(GetLangStr(769) + GetLangStr(764)));

    // The form refused: its reason, nothing written.
    Find<QComboBox>(e, "comboBoxName")->setEditText("New");
    Find<QPushButton>(e, "pushButtonSave")->click();
    EXPECT_EQ(Status(e, "labelStatus"), GetHtmlRedText(GetLangStr(769) + GetLangStr(762)));
    EXPECT_EQ(file(), Section(1, "A"));

    // projector.dat gone: the user is told, nothing is created.
    QFile::remove(ProjectorDatPath());
    Select(e, 1);
    Find<QPushButton>(e, "pushButtonSave")->click();
    EXPECT_EQ(Status(e, "labelStatus"), GetHtmlRedText(QStringLiteral("projector.dat") + GetLangStr(926)));
    EXPECT_FALSE(QFile::exists(ProjectorDatPath()));

    // A 33rd model is refused.
    std::string all;
    for (int n = 1; n <= 32; ++n)
        all += Section(n, "M" + std::to_string(n));
    file(all);
    Find<QComboBox>(e, "comboBoxName")->setEditText("M33");
    Find<QPushButton>(e, "pushButtonSave")->click();
    EXPECT_EQ(Status(e, "labelStatus"), GetHtmlRedText(GetLangStr(921)));
    EXPECT_EQ(file(), all);

    // A code beyond the slot is saved and named.
    QStringList bytes;
    for (int i = 0; i < 33; ++i)
        bytes << "0A";
    Find<QComboBox>(e, "comboBoxName")->setEditText("M32");
    Find<QLineEdit>(e, "lineEditPowerOn")->setText(bytes.join(' '));
    // The editor knows M32 only after reading the file again.
    file(all);
    Find<QPushButton>(e, "pushButtonSave")->click();
    EXPECT_TRUE(Status(e, "labelStatus").contains(GetLangStr(920))) << Status(e, "labelStatus").toStdString();
    Find<QPushButton>(e, "pushButtonSave")->click();
    EXPECT_TRUE(Status(e, "labelStatus").contains(GetLangStr(479)));
    EXPECT_TRUE(Status(e, "labelStatus").contains("Power On" + GetLangStr(922)));

    // A file in GBK cannot hold a Thai name: refused, naming it.
    const std::string gbk = "[1]\nName=\xCD\xB6\xD3\xB0\xBB\xFA\nCheckBit=0x00\nLenBit=0x00\nStopBit=0x00\n"
                            "Baudrate=9600\nPowerOn=01\nPowerOff=02\n";
    file(gbk);
    const QString thai = QString::fromUtf8("ห้องประชุม");
    Find<QComboBox>(e, "comboBoxName")->setEditText(thai);
    Find<QLineEdit>(e, "lineEditPowerOn")->setText("01");
    Find<QPushButton>(e, "pushButtonSave")->click();
    if (SystemCodec()->mibEnum() == 106) {
        EXPECT_EQ(Status(e, "labelStatus"), GetHtmlRedText(thai + GetLangStr(7651)));
        EXPECT_EQ(file(), gbk);
    }
}

TEST_F(ProjectorDialogs, SelectingAModelFillsTheForm)
{
    file(Section(1, "A") + "[2]\nName=B\nCheckBit=0xC0 / even\nLenBit=0x08\nStopBit=0x00\nBaudrate=57600\n"
                           "PowerOn=01  02\nPowerOff=03\nECOECO=0d 0e\n"
                           "[3]\nName=C\nCheckBit=0x40\nLenBit=0x00\nStopBit=0x00\nBaudrate=14400\n"
                           "PowerOn=05\nPowerOff=06\n");
    SetProjector d;
    projectorCodeEdit *e = Custom(&d);
    ASSERT_NE(e, nullptr);
    Select(e, 2);
    EXPECT_EQ(Find<QComboBox>(e, "comboBoxCheckBit")->currentIndex(), 3);
    EXPECT_EQ(Find<QComboBox>(e, "comboBoxBaudrate")->currentIndex(), 7);
    EXPECT_EQ(Find<QLineEdit>(e, "lineEditPowerOn")->text(), "01  02");
    EXPECT_EQ(Find<QLineEdit>(e, "lineEditECOECO")->text(), "0d 0e");
    EXPECT_EQ(Find<QLineEdit>(e, "lineEditRGBInput")->text(), "");
    // Saved again: the code with single blanks; CheckBit (the value the form
    // shows) and LenBit (no field for it) as stored.
    Find<QPushButton>(e, "pushButtonSave")->click();
    const IniFile ini(ProjectorDatPath());
    EXPECT_EQ(ini.value("2/CheckBit"), "0xC0 / even");
    EXPECT_EQ(ini.value("2/LenBit"), "0x08");
    EXPECT_EQ(ini.value("2/Baudrate"), "57600");
    EXPECT_EQ(ini.value("2/PowerOn"), "01 02");
    // A parity and baud rate the lists cannot show: "please choose", not
    // B's; saved so, the stored ones stay.
    Select(e, 3);
    EXPECT_EQ(Find<QComboBox>(e, "comboBoxCheckBit")->currentIndex(), 0);
    EXPECT_EQ(Find<QComboBox>(e, "comboBoxBaudrate")->currentIndex(), 0);
    Find<QLineEdit>(e, "lineEditPowerOff")->setText("07");
    Find<QPushButton>(e, "pushButtonSave")->click();
    EXPECT_EQ(Status(e, "labelStatus"), GetHtmlGreenText(GetLangStr(479)));
    const IniFile saved(ProjectorDatPath());
    EXPECT_EQ(saved.value("3/CheckBit"), "0x40");
    EXPECT_EQ(saved.value("3/Baudrate"), "14400");
    EXPECT_EQ(saved.value("3/PowerOff"), "07");
    // A new name needs them chosen.
    Find<QComboBox>(e, "comboBoxName")->setEditText("D");
    Find<QPushButton>(e, "pushButtonSave")->click();
    EXPECT_EQ(Status(e, "labelStatus"), GetHtmlRedText(GetLangStr(769) + GetLangStr(762)));
    // The placeholder clears the form.
    Select(e, 0);
    EXPECT_EQ(Find<QComboBox>(e, "comboBoxCheckBit")->currentIndex(), 0);
    EXPECT_EQ(Find<QLineEdit>(e, "lineEditPowerOn")->text(), "");

    // The dialog's poll: pending in green, then written.
    g_com_nSavePjtInfoStatus = 1;
    d.slotCheckStatus();
    EXPECT_EQ(Status(&d, "statusLabel"), GetHtmlGreenText(GetLangStr(758)));
    g_com_nSavePjtInfoStatus = -1;
    d.slotCheckStatus();
    EXPECT_EQ(Status(&d, "statusLabel"), GetHtmlGreenText(GetLangStr(758))) << "no link: nothing new to say";
    g_com_nSavePjtInfoStatus = 0;
    d.slotCheckStatus();
    EXPECT_EQ(Status(&d, "statusLabel"), GetHtmlGreenText(GetLangStr(498)));
    g_com_nSavePjtInfoStatus = -1;
}

// --- Apply against the NFC module -------------------------------------------

Bytes Request(int command, const Bytes &data)
{
    const size_t len = data.size() + 4;
    Bytes f;
    f.reserve(len + 2);
    for (size_t b : {size_t(0x7E), len & 0xFF, len >> 8, size_t(0x7A), size_t(command)})
        f.push_back(static_cast<uint8_t>(b));
    for (uint8_t b : data)
        f.push_back(b);
    f.push_back(0xCE);
    return f;
}

class ProjectorToModule : public ProjectorDialogs {
protected:
    void SetUp() override
    {
        ProjectorDialogs::SetUp();
        ASSERT_TRUE(module.ok());
        savedKind = g_com_nNFCDevType;
        std::memcpy(savedName, g_com_szNFCComName, sizeof savedName);
        g_com_nSavePjtInfoStatus = -1;
    }
    void TearDown() override
    {
        h.disconnect(1);
        if (thread.joinable())
            thread.join();
        g_com_nNFCDevType = savedKind;
        std::memcpy(g_com_szNFCComName, savedName, sizeof savedName);
        g_com_nSavePjtInfoStatus = -1;
        ProjectorDialogs::TearDown();
    }
    void startModule()
    {
        g_com_nNFCDevType = 2;
        std::snprintf(g_com_szNFCComName, sizeof g_com_szNFCComName, "%s", module.slavePath().c_str());
        TestBoard board;
        board.comNo = 1;
        board.boardType = 1;
        board.connectType = 0;
        board.baudrate = 115200;
        ASSERT_EQ(h.connect(board, false), 0);
        thread = std::thread([] { NFCCOM_ProcThread(); });
    }
    PipelineHarness h;
    FakeNfcModule module;
    std::thread thread;
    int savedKind = 0;
    char savedName[sizeof g_com_szNFCComName] = {};
};

TEST_F(ProjectorToModule, ApplyWritesTheSelectedModel)
{
    file(Section(1, "Hall") + Section(2, "Lab", "19200", "7E 30 30 30 30 20 31 0D") +
         "RGBInput=AA BB\nECOECO=01  02\n");
    // Nothing on the link yet: the module is missing.
    {
        SetProjector d;
        d.show();
        Find<QPushButton>(&d, "btApply")->click();
        EXPECT_TRUE(d.statusTimer()->isActive());
        ASSERT_TRUE(EventsUntil([&] { return !d.statusTimer()->isActive(); }));
        EXPECT_EQ(Status(&d, "statusLabel"), GetHtmlRedText(GetLangStr(506)));
    }

    startModule();
    SetProjector d;
    d.show();
    Find<QComboBox>(&d, "comboModel")->setCurrentIndex(1);
    Find<QPushButton>(&d, "btApply")->click();
    ASSERT_TRUE(EventsUntil([&] { return !d.statusTimer()->isActive(); }));
    EXPECT_EQ(Status(&d, "statusLabel"), GetHtmlGreenText(GetLangStr(498)));
    const auto r = module.requests();
    ASSERT_EQ(module.commands(), (std::vector<int>{0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x6F}));
    EXPECT_EQ(r[0], Request(0x91, {0x00, 0x00, 0x00, 0x00, 0x4B, 0x00})); // no parity, 19200
    EXPECT_EQ(r[1], Request(0x92, {0x7E, 0x30, 0x30, 0x30, 0x30, 0x20, 0x31, 0x0D}));
    EXPECT_EQ(r[2], Request(0x93, {0x02, 0x50, 0x4F, 0x46, 0x0D}));
    EXPECT_EQ(r[3], Request(0x94, {0xAA, 0xBB}));
    EXPECT_EQ(r[4], (Bytes{0x7E, 0x04, 0x00, 0x7A, 0x95, 0xCE})); // an empty slot
    EXPECT_EQ(r[8], Request(0x99, {0x01, 0x00, 0x02}));
}

} // namespace
