#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

#include "foundation/crc_colliding_names.h"
#include "foundation/ini_file.h"

namespace {

QString ReadAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

TEST(IniFile, SectionAndKeyNamesIgnoreCaseAndKeepTheFirstSpelling)
{
    IniFile ini;
    ini.parse("[NoDriverCalibrate]\nshowMenu=1\n[Projector]\nshowMenu=0\n");
    EXPECT_EQ(ini.intValue("NoDriverCalibrate/showmenu", -1), 1);
    EXPECT_EQ(ini.intValue("nodrivercalibrate/SHOWMENU", -1), 1);
    EXPECT_EQ(ini.intValue("Projector/showmenu", -1), 0);
    ini.setValue("projector/showmenu", 1);
    ini.setValue("Projector/NewKey", QStringLiteral("v"));
    EXPECT_EQ(ini.toText(), "[NoDriverCalibrate]\nshowMenu=1\n[Projector]\nshowMenu=1\nNewKey=v\n");
}

TEST(IniFile, ValuesAreReadWholeAsText)
{
    IniFile ini;
    ini.parse("[A]\nlist=a, b,c\nquoted=\" padded \"\nempty=\nnum= 7 \nbad=abc\neq=x=y\n");
    EXPECT_EQ(ini.value("A/list"), "a, b,c");
    EXPECT_EQ(ini.value("A/quoted"), " padded ");
    EXPECT_TRUE(ini.contains("A/empty"));
    EXPECT_EQ(ini.value("A/empty", "def"), "");
    EXPECT_EQ(ini.value("A/missing", "def"), "def");
    EXPECT_EQ(ini.value("A/eq"), "x=y");

    struct Case {
        const char *key;
        int def;
        int expected;
    };
    const Case cases[] = {
        {"A/num", -100, 7},   // blanks around a number are fine
        {"A/bad", -100, 0},   // not a number reads 0
        {"A/empty", -100, 0}, // an empty value is not a number either
        {"A/missing", -100, -100},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ini.intValue(c.key, c.def), c.expected) << c.key;
}

TEST(IniFile, RewriteKeepsCommentsOrderAndUntouchedKeys)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/x.dat";
    const QByteArray original =
        "; hand-written notes\n[COMMON]\nversion=15.07.02\n# keep me\nunknownkey=42\n\n[PATH]\nappPath=/opt/app\n";
    WriteAll(path, original);
    IniFile ini(path, IniFile::Codec::Utf8);
    ini.setValue("COMMON/version", QStringLiteral("16.01.01"));
    ini.setValue("LAN/IP", QStringLiteral("0.0.0.0"));
    ASSERT_TRUE(ini.sync());
    EXPECT_EQ(ReadAll(path), "; hand-written notes\n[COMMON]\nversion=16.01.01\n# keep me\nunknownkey=42\n\n[PATH]\n"
                             "appPath=/opt/app\n\n[LAN]\nIP=0.0.0.0\n");
}

TEST(IniFile, TextThatNeedsQuotingSurvivesARoundTrip)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/q.dat";
    const QString tricky[] = {QStringLiteral(" lead"),   QStringLiteral("trail "),  QStringLiteral("\"q\""),
                              QStringLiteral("a;b"),     QStringLiteral(";starts"), QStringLiteral("line\nbreak"),
                              QStringLiteral("中文文本")};
    IniFile out(path, IniFile::Codec::Utf8);
    for (int i = 0; i < 7; ++i)
        out.setValue(QStringLiteral("S/k%1").arg(i), tricky[i]);
    // A key that starts with "[" and a value that ends with "]" must not
    // come back as a section header "[k=v]".
    out.setValue(QStringLiteral("S/[k"), QStringLiteral("v]"));
    ASSERT_TRUE(out.sync());
    IniFile in(path, IniFile::Codec::Utf8);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(in.value(QStringLiteral("S/k%1").arg(i)), tricky[i]) << i;
    EXPECT_EQ(in.value(QStringLiteral("S/[k")), QStringLiteral("v]"));
    EXPECT_EQ(in.childGroups(), QStringList{"S"});
}

TEST(IniFile, RemoveKeyAndSection)
{
    IniFile ini;
    ini.parse("[A]\nx=1\ny=2\n[B]\nz=3\n");
    ini.remove("A/x");
    ini.remove("b");
    EXPECT_FALSE(ini.contains("A/x"));
    EXPECT_TRUE(ini.contains("A/y"));
    EXPECT_FALSE(ini.contains("B/z"));
    EXPECT_EQ(ini.childGroups(), QStringList{"A"});
}

TEST(IniFile, RemoveDropsEveryCopyOfARepeatedSectionOrKey)
{
    // Only the first copy is visible, so removing just that one would let a
    // hidden later copy show through.
    struct Case {
        const char *text;
        const char *removed;
        const char *gone; // key that must read as missing afterwards
        const char *kept; // key that must keep its value ("" for none)
        const char *keptValue;
    };
    const Case cases[] = {
        {"[S]\nk=1\n[T]\nt=9\n[S]\nk=2\n", "S", "S/k", "T/t", "9"},
        {"[S]\nk=1\n[s]\nk=2\nj=3\n", "s", "S/j", "", ""},
        {"[S]\nk=1\nK=2\nj=3\n", "S/k", "S/k", "S/j", "3"},
        {"[S]\nk=1\n[T]\nk=7\n[S]\nk=2\n", "S/K", "S/k", "T/k", "7"},
        {"k=1\n[General]\nk=2\n[A]\nk=5\n", "General/k", "General/k", "A/k", "5"},
    };
    for (const Case &c : cases) {
        IniFile ini;
        ini.parse(QString::fromUtf8(c.text));
        ini.remove(QString::fromUtf8(c.removed));
        EXPECT_FALSE(ini.contains(QString::fromUtf8(c.gone))) << c.text << " remove " << c.removed;
        if (*c.kept) {
            EXPECT_EQ(ini.value(QString::fromUtf8(c.kept)), c.keptValue) << c.text;
        }
        // The written text, read again, must agree.
        IniFile again;
        again.parse(ini.toText());
        EXPECT_FALSE(again.contains(QString::fromUtf8(c.gone))) << c.text;
    }
}

TEST(IniFile, AFullDiskLeavesTheOldFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/whole.dat";
    WriteAll(path, "[A]\nb=1\n");
    IniFile ini(path);
    ini.setValue("A/c", QString(200, 'x'));
    // A file size limit fails the write for root too, as a full disk would.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto *previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = saved;
    tiny.rlim_cur = 32;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const bool written = ini.sync();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[A]\nb=1\n"));
}

TEST(IniFile, FailedWriteIsReportedAndNewFilesArePrivate)
{
    QTemporaryDir dir;
    WriteAll(dir.path() + "/plainfile", "x");
    IniFile bad(dir.path() + "/plainfile/cannot.dat");
    bad.setValue("A/b", 1);
    EXPECT_FALSE(bad.sync());

    IniFile good(dir.path() + "/new.dat");
    good.setValue("A/b", 1);
    EXPECT_TRUE(good.sync());
    struct stat st {};
    ASSERT_EQ(stat((dir.path() + "/new.dat").toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(IniFile, FirstOfTwoEqualKeysWins)
{
    IniFile ini;
    ini.parse("[A]\nk=first\nK=second\n");
    EXPECT_EQ(ini.value("A/k"), "first");
}

TEST(IniFile, NamesAreOneExactlyWhenTheToolkitComparesThemAlike)
{
    // Section and key names are looked up by a hash of their case-folded
    // text; a name that folds apart from its equal would open a second
    // section or let a second copy of a key win.
    struct Case {
        const char *a;
        const char *b;
        bool same;
    };
    const Case cases[] = {
        {"Showmenu", "SHOWMENU", true},
        {"key1", "key2", false},
        {"\xC3\x84rger", "\xC3\xA4RGER", true},                         // Ärger, äRGER
        {"\xCE\xA3", "\xCF\x82", true},                                 // capital sigma, final sigma
        {"\xE2\x84\xAA", "k", true},                                    // Kelvin sign
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", true},                 // Deseret capital and small long I
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\x81", false},                // two Deseret letters
        {"\xC3\x9F", "SS", false},                                      // sharp s is one letter, not two
        {"\xC4\xB0", "i", false},                                       // dotted capital I
        {"\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87", true}, // 中文
        {"a b", "A  B", false},
    };
    for (const Case &c : cases) {
        const QString a = QString::fromUtf8(c.a);
        const QString b = QString::fromUtf8(c.b);
        ASSERT_EQ(a.compare(b, Qt::CaseInsensitive) == 0, c.same) << c.a << " / " << c.b;

        IniFile keys;
        keys.parse("[S]\n" + a + "=first\n" + b + "=second\n");
        EXPECT_EQ(keys.value("S/" + b), c.same ? "first" : "second") << c.a << " / " << c.b;
        EXPECT_EQ(keys.childKeys("S").size(), c.same ? 1 : 2) << c.a << " / " << c.b;

        IniFile sections;
        sections.parse("[" + a + "]\nk=1\n[Other]\nk=0\n[" + b + "]\nk=2\nj=3\n");
        EXPECT_EQ(sections.childGroups().size(), c.same ? 2 : 3) << c.a << " / " << c.b;
        EXPECT_EQ(sections.value(b + "/k"), c.same ? "1" : "2") << c.a << " / " << c.b;
        EXPECT_EQ(sections.value(a + "/j", "none"), c.same ? "3" : "none") << c.a << " / " << c.b;
    }
}

TEST(IniFile, AnEditLandsWhereTheFileHasTheSection)
{
    struct Case {
        const char *text;
        const char *key;
        const char *value;
        const char *written;
    };
    const Case cases[] = {
        // A repeated section continues the first: a new key follows its last
        // key, in the later copy.
        {"[A]\nx=1\n[B]\ny=2\n[a]\nz=3\n\n[C]\n", "A/w", "4", "[A]\nx=1\n[B]\ny=2\n[a]\nz=3\nw=4\n\n[C]\n"},
        // A key shadowed by an equal one before it is no last key.
        {"[A]\nx=1\nX=2\n[B]\n", "A/w", "4", "[A]\nx=1\nw=4\nX=2\n[B]\n"},
        {"[A]\nk=1\n[B]\n[a]\nK=2\n", "a/K", "3", "[A]\nk=3\n[B]\n[a]\nK=2\n"},
        // A section of no keys gets one right after its header.
        {"[A]\n[B]\ny=2\n", "A/w", "1", "[A]\nw=1\n[B]\ny=2\n"},
        // A key of no section goes to the top, or after the last such key.
        {"; c\n[A]\nx=1\n", "top", "1", "top=1\n; c\n[A]\nx=1\n"},
        {"g=1\n; c\n[A]\n[General]\n", "General/h", "2", "g=1\nh=2\n; c\n[A]\n[General]\n"},
        // A new section goes to the end, after one blank line.
        {"[A]\nx=1", "B/y", "2", "[A]\nx=1\n\n[B]\ny=2\n"},
        {"[A]\nx=1\n\n", "B/y", "2", "[A]\nx=1\n\n[B]\ny=2\n"},
        {"", "B/y", "2", "[B]\ny=2\n"},
    };
    for (const Case &c : cases) {
        IniFile ini;
        ini.parse(QString::fromUtf8(c.text));
        ini.setValue(QString::fromUtf8(c.key), QString::fromUtf8(c.value));
        EXPECT_EQ(ini.toText(), QString::fromUtf8(c.written)) << c.text << " set " << c.key;
        EXPECT_EQ(ini.value(QString::fromUtf8(c.key)), QString::fromUtf8(c.value)) << c.text << " set " << c.key;
    }
}

// A swollen file: sections by the ten thousand, one of them repeated at
// both ends, edited in its middle and at its ends. The rules hold as in a
// small file and the file keeps its order.
TEST(IniFile, ALargeFileKeepsTheRulesAndItsOrder)
{
    constexpr int kSections = 20000;
    QString text = QStringLiteral("top=0\n[Repeat]\na=1\n");
    for (int n = 0; n < kSections; ++n)
        text += QStringLiteral("[S%1]\nk=%1\n").arg(n);
    text += QStringLiteral("[REPEAT]\nb=2\nA=shadow\n");

    IniFile ini;
    ini.parse(text);
    EXPECT_EQ(ini.value("repeat/A"), "1");
    EXPECT_EQ(ini.value("Repeat/b"), "2");
    const QStringList groups = ini.childGroups();
    ASSERT_EQ(groups.size(), kSections + 1);
    EXPECT_EQ(groups.front(), "Repeat");
    EXPECT_EQ(groups.back(), QStringLiteral("S%1").arg(kSections - 1));
    EXPECT_EQ(ini.value(QStringLiteral("s%1/K").arg(kSections / 2)), QString::number(kSections / 2));

    ini.setValue("Repeat/c", QStringLiteral("3"));
    ini.setValue("S10/new", QStringLiteral("x"));
    ini.setValue("General/first", QStringLiteral("f"));
    ini.setValue(QStringLiteral("s%1/k").arg(kSections - 1), QStringLiteral("changed"));
    ini.setValue("Fresh/f", QStringLiteral("1"));
    ini.remove("S5");
    ini.remove("S6/k");

    QString expected = QStringLiteral("top=0\nfirst=f\n[Repeat]\na=1\n");
    for (int n = 0; n < kSections; ++n) {
        if (n == 5)
            continue;
        expected += QStringLiteral("[S%1]\n").arg(n);
        if (n != 6)
            expected +=
                QStringLiteral("k=%1\n").arg(n == kSections - 1 ? QStringLiteral("changed") : QString::number(n));
        if (n == 10)
            expected += QStringLiteral("new=x\n");
    }
    expected += QStringLiteral("[REPEAT]\nb=2\nc=3\nA=shadow\n\n[Fresh]\nf=1\n");
    EXPECT_EQ(ini.toText(), expected);

    IniFile again;
    again.parse(ini.toText());
    EXPECT_EQ(again.value("Repeat/c"), "3");
    EXPECT_EQ(again.value("S10/new"), "x");
    EXPECT_FALSE(again.contains("S5/k"));
    EXPECT_TRUE(again.childKeys("S6").isEmpty());
    EXPECT_EQ(again.childGroups().size(), kSections + 1); // S5 gone, Fresh new
}

// Names made to share one hash of the toolkit's seeded kind (a CRC, linear
// in the name whatever the seed): in an index keyed by such a hash they all
// fall on one slot, and each name read compares with every one before it.
// With a key the file cannot know, they spread like any other names.
TEST(IniFile, NamesCraftedToShareOneCrcSpreadInTheIndex)
{
    constexpr int kNames = 4096;
    const std::vector<QString> names = tavimo::test::CrcCollidingNames(kNames);
    ASSERT_EQ(names.size(), size_t(kNames));
    for (const uint32_t seed : {0u, 0x2015u, 0xFFFFFFFFu})
        for (const QString &n : names)
            ASSERT_EQ(tavimo::test::NameCrc32c(n, seed), tavimo::test::NameCrc32c(names[0], seed))
                << "the names share one CRC under every seed";

    struct Case {
        const char *what;
        std::function<QString(int)> line; // the lines for name i
        std::function<QString(int)> key;  // the key that reads i back
    } const cases[] = {
        {"keys of one section", [&](int i) { return names[size_t(i)] + QStringLiteral("=%1\n").arg(i); },
         [&](int i) { return QStringLiteral("S/") + names[size_t(i)]; }},
        {"sections", [&](int i) { return '[' + names[size_t(i)] + QStringLiteral("]\nk=%1\n").arg(i); },
         [&](int i) { return names[size_t(i)] + QStringLiteral("/k"); }},
    };
    for (const Case &c : cases) {
        QString text = QStringLiteral("[S]\n");
        for (int i = 0; i < kNames; ++i)
            text += c.line(i);
        IniFile ini;
        ini.parse(text);
        // Any lookup passes a handful of slots, not thousands.
        EXPECT_LT(ini.longestNameProbe(), 64) << c.what;
        for (int i = 0; i < kNames; i += 97)
            EXPECT_EQ(ini.value(c.key(i)), QString::number(i)) << c.what;
    }
}

// A file of blank lines and comments costs one record per run of them, not
// one per line, and is written back as it stands.
TEST(IniFile, RunsOfBlankAndCommentLinesAreOneRecordEach)
{
    const QString million(1 << 20, QLatin1Char('\n'));
    struct Case {
        const char *what;
        QString text;
        int records;
        QString written = QString(); // when not the text itself
    } const cases[] = {
        {"a million blank lines", million, 1},
        {"comments and blanks around two entries", "; a\n\n# b\n[S]\nk=1\n  \n;c\nx\n[T]\n\n", 6},
        {"a million blank lines between two entries", "a=1\n" + million + "b=2\n", 3},
        {"a line with no '=' is kept as a comment", "[S]\nno entry\n\n", 2},
        {"CRLF line ends are written as LF; a comment's own CR stays", "; a\r\n\r\n; b\r\r\n[S]\r\nk=1\r\n", 3,
         "; a\n\n; b\r\n[S]\nk=1\n"},
    };
    for (const Case &c : cases) {
        IniFile ini;
        ini.parse(c.text);
        EXPECT_EQ(ini.recordCount(), c.records) << c.what;
        EXPECT_TRUE(ini.toText() == (c.written.isNull() ? c.text : c.written)) << c.what;
    }
    // The rules of an edit see the last line of a run: a new section follows
    // a comment after a blank line, a blank line as it is.
    const struct {
        const char *text;
        const char *written;
    } edits[] = {
        {"[A]\nx=1\n\n; end", "[A]\nx=1\n\n; end\n\n[B]\ny=2\n"},
        {"[A]\nx=1\n; end\n\n", "[A]\nx=1\n; end\n\n[B]\ny=2\n"},
    };
    for (const auto &e : edits) {
        IniFile ini;
        ini.parse(QString::fromUtf8(e.text));
        ini.setValue("B/y", 2);
        EXPECT_EQ(ini.toText(), QString::fromUtf8(e.written)) << e.text;
    }
}

// A value set again keeps every other line's text, whether it is shorter
// or longer than the one it replaces.
TEST(IniFile, ValuesSetAgainAndAgainReadAndWriteBackWhole)
{
    IniFile ini;
    ini.parse("[S]\nk=middle\nnext=n\n\"q\"=\" x \"\n");
    const char *const values[] = {"short", "", "a much longer value than before", "mid", "\"quoted\"", " padded "};
    for (const char *v : values) {
        ini.setValue("S/k", QString::fromUtf8(v));
        EXPECT_EQ(ini.value("s/K"), QString::fromUtf8(v));
        EXPECT_EQ(ini.value("S/next"), "n");
        EXPECT_EQ(ini.value("S/\"q\""), " x ");
        IniFile again;
        again.parse(ini.toText());
        EXPECT_EQ(again.value("S/k"), QString::fromUtf8(v)) << ini.toText().toStdString();
        EXPECT_EQ(again.childKeys("S"), QStringList({"k", "next", "\"q\""}));
    }
}

// An object that lives as long as its window is edited without end: what
// an edit leaves behind (a value that outgrew its place, a removed key) is
// given back, so the text it holds stays a small multiple of the document.
TEST(IniFile, AnObjectEditedAMillionTimesHoldsASmallMultipleOfItsDocument)
{
    const QString shortValue(100, QLatin1Char('s'));
    const QString longValue(200, QLatin1Char('L'));
    const auto key = [](int i) { return QStringLiteral("S/key%1").arg(i); };
    struct Case {
        const char *what;
        int keys;         // edited in turn
        int edits;        // in all
        bool removeEvery; // each round ends by removing the keys it set
    } const cases[] = {
        {"one key, short and long in turn", 1, 1000000, false},
        {"two thousand keys, short and long in turn", 2000, 1000000, false},
        {"a thousand keys set and removed again", 1000, 200000, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        IniFile ini;
        ini.parse("; kept\n[S]\nfirst=\" quoted, so made anew \"\n[T]\nt=1\n");
        qsizetype most = 0;
        for (int n = 0; n < c.edits; ++n) {
            const int i = n % c.keys;
            const int round = n / c.keys;
            ini.setValue(key(i), (round + i) % 2 ? longValue : shortValue);
            if (c.removeEvery && i == c.keys - 1)
                ini.remove(QStringLiteral("S"));
            most = std::max(most, ini.heldTextSize());
            if (n % 4096 == 0 || n == c.edits - 1) {
                // A quarter of the room may be the string's own slack.
                ASSERT_LE(ini.heldTextSize(), 4 * ini.toText().size() + 128 * 1024) << "after " << n << " edits";
            }
        }
        // What the edits left reads back whole.
        const int round = (c.edits - 1) / c.keys;
        IniFile again;
        again.parse(ini.toText());
        EXPECT_EQ(again.value("T/t"), "1");
        EXPECT_EQ(again.value("S/first"), c.removeEvery ? QString() : QStringLiteral(" quoted, so made anew "));
        for (int i = 0; i < c.keys; i += 97)
            EXPECT_EQ(ini.value(key(i)), c.removeEvery ? QString() : ((round + i) % 2 ? longValue : shortValue));
        EXPECT_EQ(again.toText(), ini.toText());
        EXPECT_LE(most, 4 * qsizetype(c.keys) * (longValue.size() + 16) + 256 * 1024);
    }
}

} // namespace
