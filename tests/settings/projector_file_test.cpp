// The editor's writes to projector.dat, compared with whole expected files:
// a new model after the last, a model overwritten in place, renumbering on
// delete, the 32-model limit, names in the local code page, every model but
// the edited one left byte for byte, new names in the file's own encoding,
// two models of one name each edited where it stands, and writes refused
// when the model changed underneath. Also the form's checks.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
#include <algorithm>
#include <csignal>
#include <cstddef>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

#include "foundation/guarded_file.h"
#include "foundation/lang_text.h"
#include "foundation/text_codec.h"
#include "foundation/user_notice.h"
#include "settings/projector_file.h"
#include "support/temp_folders.h"

using namespace tavimo::test;

namespace {

// Builds one model's section exactly as the editor writes it, so tests can compare whole files.
// Every key comes in a fixed order, StopBit is always 0x00, and the six optional codes are always
// empty. The text ends in a blank line. Section(2, "B") gives "[2]\nName=B\n…ECOECO=\n\n".
std::string Section(int n, const std::string &name, const std::string &check = "0x00", const std::string &baud = "9600",
                    const std::string &on = "02 50 4F 4E 0D", const std::string &off = "02 50 4F 46 0D",
                    const std::string &len = "0x00")
{
    return "[" + std::to_string(n) + "]\nName=" + name + "\nCheckBit=" + check + "\nLenBit=" + len +
           "\nStopBit=0x00\nBaudrate=" + baud + "\nPowerOn=" + on + "\nPowerOff=" + off +
           "\nRGBInput=\nHDMInput=\nStandbyNormal=\nStandbySaving=\nECONormal=\nECOECO=\n\n";
}

// A section the editor appends ends the file without a blank line.
std::string Appended(std::string section)
{
    // Drops the last of the two closing "\n", so "ECOECO=\n\n" becomes "ECOECO=\n". The argument
    // must not be empty; every caller passes a Section result.
    section.pop_back();
    return section;
}

// A form with the defaults the tests rely on. Traced through the expected files: baud index 1, 4,
// 5, 6 and 8 write 1200, 9600, 19200, 38400 and 115200. Parity index 1, 2 and 3 write CheckBit
// 0x00, 0x80 and 0xC0. Index 0 on either list means nothing is chosen.
ProjectorForm Form(const QString &name, int baud = 4, int parity = 1, const QString &on = "02 50 4F 4E 0D",
                   const QString &off = "02 50 4F 46 0D")
{
    ProjectorForm f;
    f.name = name;
    f.baudIndex = baud;
    f.parityIndex = parity;
    f.code[PJT_POWER_ON] = on;
    f.code[PJT_POWER_OFF] = off;
    return f;
}

class ProjectorFile : public ::testing::Test {
protected:
    // Points the tests at their own config folder and fixes the language code, so the GetLangStr
    // strings compared in FormChecks do not depend on the machine.
    void SetUp() override
    {
        folders.useConfigFolder();
        g_strLangCode = QStringLiteral("ENG");
    }
    // langCode was set when the fixture was built, which is before SetUp overwrote g_strLangCode.
    // So this puts back the caller's value, and also undoes FormChecks leaving it at "CHS".
    void TearDown() override { g_strLangCode = langCode; }
    void write(const std::string &text) { folders.write("cfg/projector.dat", text); }
    std::string file() const
    {
        QFile f(ProjectorDatPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<none>");
    }
    // The models as an editor that read the file now knows them.
    void known()
    {
        // The count is reset first, so a failed read leaves an empty list rather than the models
        // from an earlier read.
        count = 0;
        ReadProjectorFile(ProjectorDatPath(), table, &count);
    }
    // Copies only the first count entries. This snapshot is what the save and delete calls compare
    // the file against to detect a change underneath, so it must come from a known() taken before
    // the file changed.
    QVector<PROJECTORINFO> list() const { return QVector<PROJECTORINFO>(table, table + count); }
    // Where the first model of that name stands in that list, -1 for none.
    int at(const char *name) const
    {
        // Returns the first match only, so with two models of one name the later one cannot be
        // reached this way; the twin tests pass indices directly.
        for (int i = 0; i < count; ++i)
            if (ProjectorName_Get(table[i]) == QString::fromUtf8(name))
                return i;
        return -1;
    }
    const PROJECTORINFO *model(const char *name) const
    {
        const int i = at(name);
        // Null when no model of that name was read, which lets a caller check that a name decodes
        // as expected before relying on it.
        return i >= 0 ? &table[i] : nullptr;
    }
    TempFolders folders{true};
    // Filled by ReadProjectorFile; entries at count and above are never looked at.
    PROJECTORINFO table[PROJECTOR_MAX_NUM];
    int count = 0;
    QString langCode = g_strLangCode;
};

TEST_F(ProjectorFile, NewModelGoesAfterTheLastAndAKnownOneIsOverwritten)
{
    // Section 4 lies behind a gap: a new model is section 3.
    write(Section(1, "A") + Section(2, "B", "0x80", "19200", "01", "02", "0x08") + Section(4, "D"));
    // Index -1 below asks for a new model. The section it gets is the first free number after the
    // known ones, not the file's last, so it is 3 and lands after section 4 in the text. The name
    // and codes are trimmed and their inner blanks collapsed: "  aa   0B cc " becomes "aa 0B cc".
    known();
    int section = 0;
    ASSERT_EQ(
        ProjectorDat_Save(ProjectorDatPath(), Form("  New one ", 8, 3, "  aa   0B cc ", " 1"), list(), -1, &section),
        ProjectorWrite::Ok);
    EXPECT_EQ(section, 3);
    // B under its own name: overwritten in place; LenBit, which the form has
    // no field for, as stored.
    ASSERT_EQ(ProjectorDat_Save(ProjectorDatPath(), Form("B", 1, 2), list(), at("B"), &section), ProjectorWrite::Ok);
    EXPECT_EQ(section, 2);
    EXPECT_EQ(file(), Section(1, "A") + Section(2, "B", "0x80", "1200", "02 50 4F 4E 0D", "02 50 4F 46 0D", "0x08") +
                          Section(4, "D") + Appended(Section(3, "New one", "0xC0", "115200", "aa 0B cc", "1")));
}

TEST_F(ProjectorFile, DeleteMovesTheLaterModelsDown)
{
    write(Section(1, "A") + Section(2, "B", "0xC0 / even") + Section(3, "C", "0x80", "4800", "03", "04", "0x08") +
          Section(4, "D", "0x00", "2400", "05", "06"));
    known();
    int section = 0;
    // B's CheckBit carries a note ("0xC0 / even"), which does not stop its deletion. The section
    // reported is the one that was removed.
    ASSERT_EQ(ProjectorDat_Delete(ProjectorDatPath(), list(), at("B"), &section), ProjectorWrite::Ok);
    EXPECT_EQ(section, 2);
    // C and D as they were, LenBit 0x08 too; only their headers change.
    EXPECT_EQ(file(), Section(1, "A") + Section(2, "C", "0x80", "4800", "03", "04", "0x08") +
                          Section(3, "D", "0x00", "2400", "05", "06"));
    known();
    ASSERT_EQ(ProjectorDat_Delete(ProjectorDatPath(), list(), at("A"), &section), ProjectorWrite::Ok);
    EXPECT_EQ(section, 1);
    known();
    ASSERT_EQ(count, 2);
    EXPECT_EQ(ProjectorName_Get(table[0]), "C");
    EXPECT_EQ(ProjectorName_Get(table[1]), "D");
}

TEST_F(ProjectorFile, AThirtyThirdModelIsRefused)
{
    std::string all;
    for (int n = 1; n <= 32; ++n)
        all += Section(n, "M" + std::to_string(n));
    write(all);
    known();
    // With 32 sections present a new model is refused as Full and the file is untouched. A null
    // section pointer is accepted.
    EXPECT_EQ(ProjectorDat_Save(ProjectorDatPath(), Form("M33"), list(), -1, nullptr), ProjectorWrite::Full);
    EXPECT_EQ(file(), all);
    // A model already there is still saved.
    ASSERT_EQ(ProjectorDat_Save(ProjectorDatPath(), Form("M32", 5), list(), at("M32"), nullptr), ProjectorWrite::Ok);
    known();
    EXPECT_EQ(count, 32);
    EXPECT_EQ(table[31].text[PJT_TEXT_BAUDRATE], "19200");
}

TEST_F(ProjectorFile, NamesInTheLocalCodePageRoundTrip)
{
    write(Section(1, "A"));
    known();
    const QString cjk = QString::fromUtf8("多功能厅 投影机");
    int section = 0;
    // The name goes into the file as the bytes of the source literal and reads back as the same
    // QString.
    ASSERT_EQ(ProjectorDat_Save(ProjectorDatPath(), Form(cjk), list(), -1, &section), ProjectorWrite::Ok);
    EXPECT_EQ(section, 2);
    EXPECT_EQ(file(), Section(1, "A") + Appended(Section(2, "多功能厅 投影机")));
    known();
    ASSERT_EQ(count, 2);
    EXPECT_EQ(ProjectorName_Get(table[1]), cjk);
    // Saved again under the same name: the same section, not a new one.
    ASSERT_EQ(ProjectorDat_Save(ProjectorDatPath(), Form(cjk, 6), list(), at("多功能厅 投影机"), &section),
              ProjectorWrite::Ok);
    EXPECT_EQ(section, 2);
    // And it moves down whole when the model before it goes.
    known();
    // Deleting A renumbers the remaining model to [1]. Its 38400 from the second save shows the
    // whole section moved, not a rebuilt default.
    ASSERT_EQ(ProjectorDat_Delete(ProjectorDatPath(), list(), at("A"), &section), ProjectorWrite::Ok);
    EXPECT_EQ(file(), Appended(Section(1, "多功能厅 投影机", "0x00", "38400")));
}

// A file kept by hand and by an older program: a name in the Chinese code
// page (GBK), a comment, an extra key, a code spaced with two blanks and a
// tab, LenBit and StopBit of 0x01, a baud rate with a note, no final line end.
const std::string kGbkName = "\xCD\xB6\xD3\xB0\xBB\xFA"; // 投影机
// The same name as kGbkName, as a UTF-8 literal; at() and model() compare against the decoded
// names.
const char *const kGbkNameUtf8 = "投影机";
const std::string kBody1 = "Name=Hall\nCheckBit=0x00\nLenBit=0x00\nStopBit=0x00\nBaudrate=9600\n"
                           "PowerOn=02 50 4F 4E 0D\nPowerOff=02 50 4F 46 0D\n\n";
const std::string kBody2 = "; from the old PC\nName=" + kGbkName +
                           "\nCheckBit=0x80 / odd\nLenBit=0x00\nStopBit=0x00\nBaudrate=19200\n"
                           "PowerOn=01\nPowerOff=02\nRemark=kept\n\n";
const std::string kBody3 = "Name=Lab\nCheckBit=0x40\nLenBit=0x01\nStopBit=0x01\nBaudrate = 14400 / slow\n"
                           "PowerOn=02  50\t4F\nPowerOff=02 50 4F 46 0D\nECOECO=";
const std::string kAddedCodes = "RGBInput=\nHDMInput=\nStandbyNormal=\nStandbySaving=\nECONormal=\n";

TEST_F(ProjectorFile, AnEditLeavesEveryOtherModelByteForByte)
{
    // Three sections whose text the editor would not produce itself. Each case below starts again
    // from this fixture.
    const std::string fixture = "[1]\n" + kBody1 + "[2]\n" + kBody2 + "[3]\n" + kBody3;
    struct Case {
        const char *name;
        std::function<ProjectorWrite()> edit;
        std::string expected;
    } cases[] = {
        {"delete the first model: the others keep every byte, their headers move down",
         [this] { return ProjectorDat_Delete(ProjectorDatPath(), list(), at("Hall"), nullptr); },
         "[1]\n" + kBody2 + "[2]\n" + kBody3},
        {"delete the second model",
         [this] { return ProjectorDat_Delete(ProjectorDatPath(), list(), at(kGbkNameUtf8), nullptr); },
         "[1]\n" + kBody1 + "[2]\n" + kBody3},
        {"save the first model with another baud rate: its missing codes are added",
         [this] { return ProjectorDat_Save(ProjectorDatPath(), Form("Hall", 5), list(), at("Hall"), nullptr); },
         "[1]\nName=Hall\nCheckBit=0x00\nLenBit=0x00\nStopBit=0x00\nBaudrate=19200\n"
         "PowerOn=02 50 4F 4E 0D\nPowerOff=02 50 4F 46 0D\n" +
             kAddedCodes + "ECOECO=\n\n[2]\n" + kBody2 + "[3]\n" + kBody3},
        {"save the model with the GBK name under that name: its name line stays",
         [this] {
             // Form codes "01" and "03" change only PowerOff. The original Name line keeps its GBK
             // bytes, the comment and Remark line stay, and the five missing codes plus ECOECO are
             // added before the blank line.
             return ProjectorDat_Save(ProjectorDatPath(), Form(kGbkNameUtf8, 5, 2, "01", "03"), list(),
                                      at(kGbkNameUtf8), nullptr);
         },
         "[1]\n" + kBody1 + "[2]\n; from the old PC\nName=" + kGbkName +
             "\nCheckBit=0x80 / "
             "odd\nLenBit=0x00\nStopBit=0x00\nBaudrate=19200\nPowerOn=01\nPowerOff=03\nRemark=kept\n" +
             kAddedCodes + "ECOECO=\n\n[3]\n" + kBody3},
        {"save the third model as the form shows it: values it cannot show stay, its code is simplified",
         [this] {
             // Index 0 on both lists with the keep flags set means "leave what is stored".
             // CheckBit 0x40 and "Baudrate = 14400 / slow" survive byte for byte. kBody3 had no
             // final line end, so ECOECO= is ended and the missing codes follow it at the end of
             // the file.
             ProjectorForm f = Form("Lab", 0, 0, "02  50\t4F");
             f.keepBaud = f.keepParity = true;
             return ProjectorDat_Save(ProjectorDatPath(), f, list(), at("Lab"), nullptr);
         },
         "[1]\n" + kBody1 + "[2]\n" + kBody2 +
             "[3]\nName=Lab\nCheckBit=0x40\nLenBit=0x01\nStopBit=0x01\nBaudrate = 14400 / slow\n"
             "PowerOn=02 50 4F\nPowerOff=02 50 4F 46 0D\nECOECO=\n" +
             kAddedCodes},
        {"the third model with a baud rate and parity chosen",
         [this] {
             // Choosing values rewrites those two lines. Parity 3 gives CheckBit 0xC0 and baud 4
             // gives 9600. The " = " spacing of the Baudrate line is kept and its note is dropped.
             return ProjectorDat_Save(ProjectorDatPath(), Form("Lab", 4, 3, "02  50\t4F"), list(), at("Lab"), nullptr);
         },
         "[1]\n" + kBody1 + "[2]\n" + kBody2 +
             "[3]\nName=Lab\nCheckBit=0xC0\nLenBit=0x01\nStopBit=0x01\nBaudrate = 9600\n"
             "PowerOn=02 50 4F\nPowerOff=02 50 4F 46 0D\nECOECO=\n" +
             kAddedCodes},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Rewrite and reread per case, so one case's edit never feeds the next.
        write(fixture);
        known();
        ASSERT_EQ(count, 3);
        EXPECT_NE(model(kGbkNameUtf8), nullptr) << "the GBK name reads as itself";
        EXPECT_EQ(c.edit(), ProjectorWrite::Ok);
        EXPECT_EQ(file(), c.expected);
    }
    // The third model's serial settings survive a delete as the module gets them.
    write(fixture);
    known();
    // A copy taken before the delete, since table is overwritten by the next known().
    const PROJECTORINFO lab = *model("Lab");
    ASSERT_EQ(ProjectorDat_Delete(ProjectorDatPath(), list(), at("Hall"), nullptr), ProjectorWrite::Ok);
    known();
    ASSERT_EQ(count, 2);
    // After Hall goes, Lab is second and reads back the same as the copy taken before the delete.
    EXPECT_TRUE(ProjectorInfo_Same(table[1], lab));
    EXPECT_EQ(table[1].serial[2], 0x01);
    // A new name has no stored baud rate to keep.
    ProjectorForm f = Form("New", 0, 1);
    f.keepBaud = true;
    const std::string before = file();
    EXPECT_EQ(ProjectorDat_Save(ProjectorDatPath(), f, list(), -1, nullptr), ProjectorWrite::Changed);
    EXPECT_EQ(file(), before);
}

TEST_F(ProjectorFile, NewNamesGoInTheFilesOwnEncoding)
{
    // The cases compare the typed names with file bytes, which holds only when the local code page
    // is UTF-8.
    if (SystemCodec()->mibEnum() != 106)
        GTEST_SKIP() << "the local code page is not UTF-8";
    const std::string gbkFile = "[1]\n" + kBody2;
    const std::string utf8File = Section(1, "Hall");
    struct Case {
        const char *name;
        std::string file;
        QString typed;
        ProjectorWrite rc;
        std::string expected = std::string(); // empty: the file as it was
    } cases[] = {
        {"GBK file, Chinese name: written in GBK", gbkFile, QString::fromUtf8("新投影机"), ProjectorWrite::Ok,
         gbkFile +
             "[2]\nName=\xD0\xC2\xCD\xB6\xD3\xB0\xBB\xFA"
             "\nCheckBit=0x00\nLenBit=0x00\nStopBit=0x00\nBaudrate=9600\nPowerOn=02 50 4F 4E 0D\n"
             "PowerOff=02 50 4F 46 0D\n" +
             kAddedCodes + "ECOECO=\n"},
        {"GBK file, a name GBK cannot hold: refused", gbkFile, QString::fromUtf8("ห้องประชุม"),
         ProjectorWrite::Unencodable, ""},
        {"UTF-8 file, the same name: written in UTF-8", utf8File, QString::fromUtf8("ห้องประชุม"), ProjectorWrite::Ok,
         utf8File + Appended(Section(2, "ห้องประชุม"))},
    };
    // After an Ok, the new model must read back under the typed name and be found at index 1 by a
    // later save. So the encoding chosen for the write is also the one the reader picks.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write(c.file);
        known();
        EXPECT_EQ(ProjectorDat_Save(ProjectorDatPath(), Form(c.typed), list(), -1, nullptr), c.rc);
        EXPECT_EQ(file(), c.expected.empty() ? c.file : c.expected);
        // A refused write has nothing to read back, so only the byte check above applies.
        if (c.rc != ProjectorWrite::Ok)
            continue;
        // Read back as typed, and found again by a later save.
        known();
        ASSERT_EQ(count, 2);
        EXPECT_EQ(ProjectorName_Get(table[1]), c.typed);
        int section = 0;
        // Index 1 is the model just added, and the save lands in section 2 again, not a third
        // section.
        EXPECT_EQ(ProjectorDat_Save(ProjectorDatPath(), Form(c.typed, 6), list(), 1, &section), ProjectorWrite::Ok);
        EXPECT_EQ(section, 2);
    }
}

TEST_F(ProjectorFile, LineEndsAndAByteOrderMarkStay)
{
    const std::string bom = "\xEF\xBB\xBF";
    // Turns every "\n" into "\r\n", leaving other bytes alone.
    const auto crlf = [](std::string text) {
        std::string out;
        for (char ch : text)
            out += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        return out;
    };
    const std::string a = crlf(Section(1, "A"));
    const std::string b =
        crlf("Name=B\nCheckBit=0x00\nLenBit=0x00\nStopBit=0x00\nBaudrate=9600\nPowerOn=01\nPowerOff=02");
    // A byte-order mark, CRLF line ends, and a last line with no end.
    write(bom + a + "[2]\r\n" + b);
    known();
    ASSERT_EQ(count, 2);
    // A new model: the unended last line ends, the new lines end as the file's do.
    ASSERT_EQ(ProjectorDat_Save(ProjectorDatPath(), Form("C"), list(), -1, nullptr), ProjectorWrite::Ok);
    // The last line is ended and a blank line added, both as "\r\n". The new section follows in
    // CRLF.
    EXPECT_EQ(file(), bom + a + "[2]\r\n" + b + "\r\n\r\n" + crlf(Appended(Section(3, "C"))));
    known();
    ASSERT_EQ(ProjectorDat_Delete(ProjectorDatPath(), list(), at("A"), nullptr), ProjectorWrite::Ok);
    // The byte-order mark stays at the start while sections move down and are renumbered.
    EXPECT_EQ(file(), bom + "[1]\r\n" + b + "\r\n\r\n" + crlf(Appended(Section(2, "C"))));
}

// What another writer puts into the file while a save is under way.
std::string g_otherWriter;
// Stands in for a second program saving the file. The hook receives only the path, so the content
// comes from g_otherWriter. Truncate makes the file exactly that text.
void OtherWriterSaves(const QString &path)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(g_otherWriter.data(), static_cast<qint64>(g_otherWriter.size()));
}

// A save of the form, or a delete of the stored model of that name.
struct Edit {
    // True for a save of form, false for a delete of the model named by deleted.
    bool save;
    ProjectorForm form;
    const char *deleted;
};
// The deleted pointer stays null; only the delete path reads it.
Edit Save(const ProjectorForm &form)
{
    return {true, form, nullptr};
}
Edit Delete(const char *name)
{
    // An empty form. Its name, trimmed, is empty, which at() never finds, but the save branch is
    // not taken for a delete anyway.
    return {false, ProjectorForm(), name};
}

std::string Crlf(const std::string &text)
{
    std::string out;
    for (char ch : text)
        out += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    return out;
}

// Files the reader and the writer once took apart differently. After an Ok,
// every model the edit leaves alone reads back exactly as before and the
// edited one as the form gave it; a refusal leaves every byte.
TEST_F(ProjectorFile, AnEditReadsBackAsTheFormGaveItOrLeavesEveryByte)
{
    // Cases marked needsUtf8Local are skipped when this is false.
    const bool utf8Local = SystemCodec()->mibEnum() == 106;
    const std::string bom = "\xEF\xBB\xBF";
    const std::string gbkEpson = "\xB0\xAE\xC6\xD5\xC9\xFA"; // 爱普生
    // Valid GBK bytes that also decode as UTF-8, so a file holding only these can read alike in
    // both.
    const std::string gbkTouying = "\xCD\xB6\xD3\xB0";       // 投影, also UTF-8 for two other letters
    // CRLF lines, with the last one ended by a lone "\r". Crlf adds none there because the text
    // ends without "\n".
    const std::string crLast = Crlf("[1]\nName=A\nCheckBit=0x00\nLenBit=0x00\nStopBit=0x00\nBaudrate=9600\n"
                                    "PowerOn=AA 01\nPowerOff=AB 01") +
                               "\r";
    struct Case {
        const char *name;
        std::string file;
        Edit edit;
        ProjectorWrite rc;
        bool needsUtf8Local = false;
        std::function<void()> arrange = nullptr;
        // The expected bytes after a refusal when another writer changed the file; otherwise the
        // fixture itself.
        std::string left = std::string(); // after a refusal, when not the fixture
    } cases[] = {
        {"a byte-order mark before a later [2] (two files joined): that section stays hidden, a new model reads back",
         bom + Section(1, "A") + bom + Section(2, "B"), Save(Form("C")), ProjectorWrite::Ok},
        {"a key line that starts with a byte-order mark is no PowerOn: a new PowerOn reads back",
         "[1]\nName=A\nCheckBit=0x00\nLenBit=0x00\nStopBit=0x00\nBaudrate=9600\n" + bom +
             "PowerOn=AA 01\nPowerOff=02\n",
         Save(Form("A", 4, 1, "AA 02", "02")), ProjectorWrite::Ok},
        {"GBK: deleting the model that holds the only bytes that are not UTF-8 would turn the file into UTF-8",
         Section(1, gbkEpson) + Section(2, gbkTouying), Delete("爱普生"), ProjectorWrite::ReadsDifferently, true},
        {"GBK: a new parity drops the comment that holds the only bytes that are not UTF-8",
         Section(1, "Hall", "0x80 / \xC6\xE6") + Section(2, gbkTouying), Save(Form("Hall", 4, 3)),
         ProjectorWrite::ReadsDifferently, true},
        {"GBK: deleting that model is fine when the others read alike in UTF-8",
         Section(1, gbkEpson) + Section(2, "Hall"), Delete("爱普生"), ProjectorWrite::Ok, true},
        {"CRLF, the last line ends in a lone CR: an unchanged save adds the missing codes on lines of their own",
         crLast, Save(Form("A", 4, 1, "AA 01", "AB 01")), ProjectorWrite::Ok},
        {"CRLF, the last line ends in a lone CR: a new model reads back", crLast, Save(Form("B")), ProjectorWrite::Ok},
        {"a read-only file is refused, for an administrator too", Section(1, "A"), Save(Form("B")),
         ProjectorWrite::Unwritable, false,
         [] { ASSERT_EQ(::chmod(QFile::encodeName(ProjectorDatPath()).constData(), 0444), 0); }},
        {"another writer changes the file between the save's read and its rename: its change stays", Section(1, "A"),
         Save(Form("B")), ProjectorWrite::Changed, false,
         [] {
             // The other writer adds section X during the save, after the save has read the file.
             // The save must report Changed and keep X.
             g_otherWriter = Section(1, "A") + Section(2, "X");
             SetBeforeReplaceHookForTest(OtherWriterSaves);
         },
         Section(1, "A") + Section(2, "X")},
        {"a malformed GBK header [\\xD2] is no section to the reader either: a new model reads back, A stays",
         "[1]\nName=A\nCheckBit=0x00\nLenBit=0x00\nStopBit=0x00\n[\xD2]\nBaudrate=9600\nPowerOn=01\nPowerOff=02\n",
         Save(Form("B")), ProjectorWrite::Ok, true},
        {"blank lines up to near the file's limit", Section(1, "A") + std::string((1 << 20) - 4096, '\n'),
         Save(Form("B")), ProjectorWrite::Ok},
    };
    // For each case: write, read, run the edit, then undo the hook and permissions before any
    // check can return.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsUtf8Local && !utf8Local)
            continue; // the file's encoding is only guessed where the local one is UTF-8
        write(c.file);
        known();
        // The models before the edit, kept for the comparisons after it.
        const std::vector<PROJECTORINFO> before(table, table + count);
        EXPECT_GE(count, 1) << "the fixture holds a model";
        ClearKeptUserNotices();
        if (c.arrange)
            c.arrange();
        // The save looks the model up by the trimmed form name, matching how the name is written.
        const QString name = c.edit.form.name.trimmed();
        if (!c.edit.save && !model(c.edit.deleted)) {
            ADD_FAILURE() << "no model " << c.edit.deleted << " to delete";
            continue;
        }
        const ProjectorWrite rc =
            c.edit.save
                ? ProjectorDat_Save(ProjectorDatPath(), c.edit.form, list(), at(name.toUtf8().constData()), nullptr)
                : ProjectorDat_Delete(ProjectorDatPath(), list(), at(c.edit.deleted), nullptr);
        // Reset right after the call so a hook or a read-only mode cannot reach later cases or the
        // temporary folder's removal.
        SetBeforeReplaceHookForTest(nullptr);
        ::chmod(QFile::encodeName(ProjectorDatPath()).constData(), 0600);
        EXPECT_EQ(rc, c.rc);
        bool saveFailedTold = false;
        for (const UserNotice &n : KeptUserNotices())
            saveFailedTold = saveFailedTold || n.textId == kStrSaveFailed;
        // The save-failed notice is expected for Unwritable and for no other result.
        EXPECT_EQ(saveFailedTold, c.rc == ProjectorWrite::Unwritable) << "the failed-write message";
        if (c.rc != ProjectorWrite::Ok) {
            // A refusal must leave the exact bytes, and no temporary file beside the real one
            // matching projector.dat*.
            EXPECT_TRUE(file() == (c.left.empty() ? c.file : c.left)) << "every byte as it was";
            EXPECT_EQ(QDir(QFileInfo(ProjectorDatPath()).path()).entryList({"projector.dat*"}, QDir::Files),
                      QStringList{"projector.dat"})
                << "no new content left beside it";
            continue;
        }
        const std::string now = file();
        // Every "\r" in the written file must be followed by "\n". This catches the lone CR of
        // crLast being carried into a new layout.
        for (size_t at = now.find('\r'); at != std::string::npos; at = now.find('\r', at + 1))
            if (at + 1 >= now.size() || now[at + 1] != '\n') {
                ADD_FAILURE() << "a line ends in a lone CR";
                break;
            }
        known();
        if (!c.edit.save) {
            // The models after the deleted one move up, each as it was.
            std::vector<PROJECTORINFO> want = before;
            for (size_t i = 0; i < want.size(); ++i)
                if (ProjectorName_Get(want[i]) == QString::fromUtf8(c.edit.deleted)) {
                    want.erase(want.begin() + static_cast<std::ptrdiff_t>(i));
                    break;
                }
            EXPECT_EQ(count, static_cast<int>(want.size()));
            if (count != static_cast<int>(want.size()))
                continue;
            for (size_t i = 0; i < want.size(); ++i)
                EXPECT_TRUE(ProjectorInfo_Same(table[i], want[i])) << i;
            continue;
        }
        // The edited model: where it was, or after the last.
        int edited = static_cast<int>(before.size());
        for (size_t i = 0; i < before.size(); ++i)
            if (ProjectorName_Get(before[i]) == name)
                edited = static_cast<int>(i);
        // An overwrite keeps the count; a new model adds exactly one. For example, 2 models before
        // and a new name gives edited 2 and count 3.
        EXPECT_EQ(count, std::max(static_cast<int>(before.size()), edited + 1));
        if (count <= edited)
            continue;
        for (int i = 0; i < static_cast<int>(before.size()); ++i) {
            if (i != edited) {
                EXPECT_TRUE(ProjectorInfo_Same(table[i], before[static_cast<size_t>(i)])) << "untouched model " << i;
            }
        }
        const PROJECTORINFO &m = table[edited];
        EXPECT_EQ(ProjectorName_Get(m), name);
        EXPECT_EQ(ProjectorBaudIndex(m), c.edit.form.baudIndex);
        EXPECT_EQ(ProjectorParityIndex(m), c.edit.form.parityIndex);
        // Each stored code must equal the form's code with its blanks collapsed, so "02  50\t4F"
        // reads back as "02 50 4F".
        for (int k = 0; k < PROJECTOR_CMD_NUM; ++k)
            EXPECT_EQ(m.text[ProjectorCodeText(k)], c.edit.form.code[k].simplified())
                << ProjectorCodeLabel(k).toStdString();
    }
}

TEST_F(ProjectorFile, AModelChangedUnderneathIsRefused)
{
    // Every case first reads this file, then finds c.now in its place when the write comes.
    const std::string start = Section(1, "A") + Section(2, "B") + Section(3, "C");
    struct Case {
        const char *name;
        std::string now; // the file when the write comes
        bool save;       // save B, else delete B
        const char *typed;
    } cases[] = {
        {"save over a model changed meanwhile", Section(1, "A") + Section(2, "B", "0x80") + Section(3, "C"), true, "B"},
        {"save a model deleted meanwhile", Section(1, "A") + Section(2, "C"), true, "B"},
        {"save a name another window added", start + Section(4, "E"), true, "E"},
        {"delete a model changed meanwhile", Section(1, "A") + Section(2, "B", "0x00", "4800") + Section(3, "C"), false,
         "B"},
        {"delete a model deleted meanwhile", Section(1, "A") + Section(2, "C"), false, "B"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write(start);
        known();
        // The file changes after known(), so list() describes the start and no longer the file.
        write(c.now);
        const ProjectorWrite rc =
            c.save ? ProjectorDat_Save(ProjectorDatPath(), Form(c.typed, 2), list(), at(c.typed), nullptr)
                   : ProjectorDat_Delete(ProjectorDatPath(), list(), at("B"), nullptr);
        EXPECT_EQ(rc, ProjectorWrite::Changed);
        // Changed must leave the other program's text untouched.
        EXPECT_EQ(file(), c.now) << "nothing is written";
    }
    // A model moved to another section but unchanged is still the model.
    write(start);
    known();
    // B now sits in section 1 and C in 2, with the same contents as before. Deleting C is Ok,
    // reports section 2, and leaves only B.
    write(Section(1, "B") + Section(2, "C"));
    int section = 0;
    ASSERT_EQ(ProjectorDat_Delete(ProjectorDatPath(), list(), at("C"), &section), ProjectorWrite::Ok);
    EXPECT_EQ(section, 2);
    EXPECT_EQ(file(), Section(1, "B"));
}

// A hand edit or an older program left two models of one name: a save or a
// delete acts on the one the editor picked, in its own section, and a change
// to the models of that name since the editor read them is refused.
TEST_F(ProjectorFile, TwoModelsOfOneNameAreEachEditedWhereTheyStand)
{
    const std::string a = Section(1, "A");
    const std::string b = Section(2, "B");
    // Identical to a but in section 3, so the two A's cannot be told apart by content.
    const std::string twin = Section(3, "A");
    // Another A with different settings and codes, so the two can be told apart.
    const std::string other = Section(3, "A", "0x80", "19200", "03", "04");
    // The second A after B's delete, and the second A with another code.
    const std::string otherMoved = Section(2, "A", "0x80", "19200", "03", "04");
    const std::string otherChanged = Section(3, "A", "0x80", "19200", "03", "05");
    struct Case {
        const char *name;
        std::string start;
        std::string now; // the file when the write comes; empty: as it started
        bool save;       // save the picked model with another baud rate, else delete it
        // The index into the list the editor read, which picks one of the A's.
        int at;
        ProjectorWrite rc;
        std::string expected = std::string(); // empty: the file as it was
        // The section the call should report on Ok.
        int section = 0;
    } cases[] = {
        {"alike: delete the second A", a + b + twin, "", false, 2, ProjectorWrite::Ok, a + b, 3},
        {"alike: delete the first A", a + b + twin, "", false, 0, ProjectorWrite::Ok, Section(1, "B") + Section(2, "A"),
         1},
        {"alike: save the second A", a + b + twin, "", true, 2, ProjectorWrite::Ok,
         a + b + Section(3, "A", "0x00", "38400"), 3},
        {"alike: save the first A", a + b + twin, "", true, 0, ProjectorWrite::Ok,
         Section(1, "A", "0x00", "38400") + b + twin, 1},
        {"different: delete the second A", a + b + other, "", false, 2, ProjectorWrite::Ok, a + b, 3},
        {"different: delete the first A", a + b + other, "", false, 0, ProjectorWrite::Ok, Section(1, "B") + otherMoved,
         1},
        {"different: save the second A", a + b + other, "", true, 2, ProjectorWrite::Ok,
         a + b + Section(3, "A", "0x80", "38400", "03", "04"), 3},
        {"different: save the first A", a + b + other, "", true, 0, ProjectorWrite::Ok,
         Section(1, "A", "0x00", "38400") + b + other, 1},
        {"B deleted meanwhile: the second A is saved in its new section", a + b + other, a + otherMoved, true, 2,
         ProjectorWrite::Ok, a + Section(2, "A", "0x80", "38400", "03", "04"), 2},
        {"the second A changed meanwhile", a + b + other, a + b + otherChanged, false, 2, ProjectorWrite::Changed},
        {"the first A changed meanwhile: which A is which is not known", a + b + other,
         Section(1, "A", "0xC0") + b + other, true, 2, ProjectorWrite::Changed},
        {"the first A deleted meanwhile", a + b + twin, Section(1, "B") + Section(2, "A"), false, 0,
         ProjectorWrite::Changed},
        {"a third A added meanwhile", a + b + twin, a + b + twin + Section(4, "A"), false, 2, ProjectorWrite::Changed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write(c.start);
        known();
        ASSERT_EQ(count, 3);
        if (!c.now.empty())
            write(c.now);
        // Taken after c.now is written, so an empty expected means "nothing changed since then".
        const std::string before = file();
        // The picked model's codes as the editor shows them, the baud rate changed.
        const PROJECTORINFO &m = table[c.at];
        int section = 0;
        const ProjectorWrite rc =
            c.save ? ProjectorDat_Save(ProjectorDatPath(),
                                       Form("A", 6, ProjectorParityIndex(m), m.text[ProjectorCodeText(PJT_POWER_ON)],
                                            m.text[ProjectorCodeText(PJT_POWER_OFF)]),
                                       list(), c.at, &section)
                   : ProjectorDat_Delete(ProjectorDatPath(), list(), c.at, &section);
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(file(), c.expected.empty() ? before : c.expected);
        if (rc == ProjectorWrite::Ok) {
            EXPECT_EQ(section, c.section);
        }
    }
    // A save names a model of the form's name.
    write(a + b + twin);
    known();
    // Index 1 is B, but the form names A, so the save is refused as NotSelected. Index 3 is past
    // the three models read, and the delete is refused the same way.
    EXPECT_EQ(ProjectorDat_Save(ProjectorDatPath(), Form("A"), list(), 1, nullptr), ProjectorWrite::NotSelected);
    EXPECT_EQ(ProjectorDat_Delete(ProjectorDatPath(), list(), 3, nullptr), ProjectorWrite::NotSelected);
    EXPECT_EQ(file(), a + b + twin);
}

TEST_F(ProjectorFile, MissingAndUnwritableFilesAreReported)
{
    // Reading a missing file leaves count at 0.
    known();
    // With no file to edit, the save reports Missing instead of creating one.
    EXPECT_EQ(ProjectorDat_Save(ProjectorDatPath(), Form("A"), list(), -1, nullptr), ProjectorWrite::Missing);
    EXPECT_FALSE(QFile::exists(ProjectorDatPath())) << "the editor never creates the file";

    write(Section(1, "A") + Section(2, "B"));
    known();
    // Root writes anywhere: a file size limit makes the write fail for anyone.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding the size limit raises SIGXFSZ, which by default ends the process. Ignoring it
    // makes the write fail with an error instead.
    auto *previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = saved;
    // 16 bytes is less than either call must write, so both must fail however they stage the new
    // content.
    tiny.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const ProjectorWrite save = ProjectorDat_Save(ProjectorDatPath(), Form("C"), list(), -1, nullptr);
    const ProjectorWrite del = ProjectorDat_Delete(ProjectorDatPath(), list(), at("A"), nullptr);
    // The limit and the signal handler are restored before any expectation can end the test early.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(save, ProjectorWrite::Unwritable);
    EXPECT_EQ(del, ProjectorWrite::Unwritable);
    EXPECT_EQ(file(), Section(1, "A") + Section(2, "B")) << "the file stays whole";
}

TEST_F(ProjectorFile, FormChecks)
{
    // The placeholder text is passed to the check, so a name equal to it is refused like an empty
    // one.
    const QString ph = GetLangStr(770);
    const auto withCode = [](ProjectorForm f, int c, const char *code) {
        f.code[c] = code;
        return f;
    };
    const auto kept = [](ProjectorForm f) {
        f.keepBaud = f.keepParity = true;
        return f;
    };
    struct Case {
        const char *name;
        ProjectorForm form;
        // The expected message is a label followed by a reason; an empty string means the form
        // passes.
        QString reason; // empty: may be saved
    } cases[] = {
        {"complete", Form("Hall"), ""},
        {"empty name", Form(""), GetLangStr(764) + GetLangStr(599)},
        {"name of blanks", Form("   "), GetLangStr(764) + GetLangStr(599)},
        {"the placeholder", Form(ph), GetLangStr(764) + GetLangStr(927)},
        {"a slash", Form("Hall/left"), GetLangStr(764) + GetLangStr(924)},
        {"64 bytes", Form(QString(64, 'n')), GetLangStr(764) + GetLangStr(925)},
        {"63 bytes", Form(QString(63, 'n')), ""},
        {"no baud rate", Form("Hall", 0), GetLangStr(769) + GetLangStr(762)},
        {"no parity", Form("Hall", 4, 0), GetLangStr(769) + GetLangStr(763)},
        {"no Power On", Form("Hall", 4, 1, ""), "Power On" + GetLangStr(599)},
        {"Power On of blanks", Form("Hall", 4, 1, "   "), "Power On" + GetLangStr(599)},
        {"no Power Off", Form("Hall", 4, 1, "01", ""), "Power Off" + GetLangStr(599)},
        {"name checked first", Form("", 0, 0, "", ""), GetLangStr(764) + GetLangStr(599)},
        {"not a byte", Form("Hall", 4, 1, "02 5G"), "Power On" + GetLangStr(923)},
        {"more than a byte", withCode(Form("Hall"), PJT_ECO_ECO, "100"), "ECO ECO" + GetLangStr(923)},
        {"0x prefix and case", withCode(Form("Hall"), PJT_RGB_INPUT, " 0x0d  Ab "), ""},
        {"a stored baud rate and parity the lists cannot show", kept(Form("Hall", 0, 0)), ""},
        {"optional code empty", withCode(Form("Hall"), PJT_HDM_INPUT, ""), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProjectorForm_Check(c.form, ph), c.reason);
    }
    // Every listed id must have a string in both languages. The loop leaves the language at CHS,
    // which TearDown undoes.
    for (int id : {759, 760, 761, 762, 763, 764, 766, 767, 768, 769, 770, 771, 772, 758,
                   506, 498, 478, 479, 920, 921, 922, 923, 924, 925, 926, 927, 928, 7651})
        for (const char *lang : {"ENG", "CHS"}) {
            g_strLangCode = QLatin1String(lang);
            EXPECT_NE(GetLangStr(id), "0") << id << lang;
        }
}

TEST_F(ProjectorFile, CodesBeyondTheSlotAreNamed)
{
    QStringList bytes;
    for (int i = 0; i < 32; ++i)
        bytes << "0A";
    // 32 tokens of "0A" in Power On are more than the slot holds, so that label is reported. With
    // 31 nothing is reported, so the slot's limit lies between the two.
    ProjectorForm f = Form("Hall", 4, 1, bytes.join(' '));
    EXPECT_EQ(ProjectorForm_Clamped(f), QStringList{"Power On"});
    bytes.removeLast();
    f.code[PJT_POWER_ON] = bytes.join(' ');
    EXPECT_TRUE(ProjectorForm_Clamped(f).isEmpty());
}

} // namespace
