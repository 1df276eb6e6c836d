/*
 * Tests the language text lookups. GetLangInfo turns g_nLanguage into a code through the
 * [LANGUAGE] list of serverconfig.dat. GetLangStr and GetLocalStr fetch STRID_<id>/LANG_<code>
 * from lang.dat, and SetLanguage picks a number from the default locale's country. The fixture
 * writes both files into a temporary config folder and restores the language globals and the
 * default locale afterwards, because all of these read and write process-wide state. The last
 * three tests run without the fixture: two check the toolkit's country numbers and the shipped
 * lang.dat, and ToolkitCountryNumbersOfTheTable checks LanguageForCountry against those numbers.
 */
#include "foundation/lang_text.h"

#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "foundation/config_globals.h"
#include "foundation/folders.h"
#include "foundation/ini_file.h"
#include "support/temp_folders.h"

namespace {

// Only numbers 1 to 13 have codes here, so the fallback cases below have to reach outside that
// range.
const char kServerConfig[] = "[LANGUAGE]\nTotal=13\n1=CHS\n2=ENG\n3=BOL\n4=HUN\n5=TAI\n6=ITA\n7=KOR\n8=RUS\n9=DUT\n"
                             "10=GER\n11=CHT\n12=SPA\n13=FRE\n";

// Id 532 has only an English text. This lets a test tell a missing language apart from a missing
// id.
const char kLangDat[] = "[STRID_476]\nLANG_ENG=Already running\nLANG_CHS=\xE5\xB7\xB2\xE8\xBF\x90\xE8\xA1\x8C\n"
                        "[STRID_532]\nLANG_ENG=CCD board\n"
                        "[STRID_460]\nLANG_ENG=Unknown board\n";

class LangTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cfgDir = folders.useConfigFolder();
        folders.write("cfg/serverconfig.dat", kServerConfig);
        langPath = folders.write("cfg/lang.dat", kLangDat);
        savedLanguage = g_nLanguage;
    }
    void TearDown() override
    {
        g_nLanguage = savedLanguage;
        g_strLangCode = QStringLiteral("ENG");
        QLocale::setDefault(QLocale::system());
    }
    // Sets the number and then rereads the code through GetLangInfo, because the tests check
    // g_strLangCode right after.
    void setLanguage(int n)
    {
        g_nLanguage = n;
        GetLangInfo();
    }

    tavimo::test::TempFolders folders;
    std::string cfgDir;
    std::string langPath;
    int savedLanguage = 0;
};

TEST_F(LangTextTest, LanguageNumberSelectsCode)
{
    const struct {
        int number;
        const char *code;
    } cases[] = {
        {1, "CHS"}, {2, "ENG"}, {13, "FRE"}, {17, "ENG"}, {0, "ENG"},
    };
    for (const auto &c : cases) {
        setLanguage(c.number);
        EXPECT_EQ(g_strLangCode, QString(c.code)) << c.number;
    }
}

TEST_F(LangTextTest, LookupByIdAndLanguage)
{
    setLanguage(2);
    // The text found here is checked through g_strLocalText.
    GetLocalStr(476);
    EXPECT_EQ(g_strLocalText, QString("Already running"));
    // An unknown id gives the text "0", not an empty string.
    EXPECT_EQ(GetLangStr(9999), QString("0"));
    setLanguage(1);
    EXPECT_EQ(GetLangStr(476), QString::fromUtf8("\xE5\xB7\xB2\xE8\xBF\x90\xE8\xA1\x8C"));
    EXPECT_EQ(GetLangStr(532), QString("0")); // the id exists, the language does not
}

TEST_F(LangTextTest, ReplacedFileIsSeenByTheNextLookup)
{
    setLanguage(2);
    EXPECT_EQ(GetLangStr(476), QString("Already running"));
    // The next lookup must return the rewritten text, even though the new text is longer than the
    // old one.
    folders.write("cfg/lang.dat", "[STRID_476]\nLANG_ENG=Running already, with a longer text\n");
    EXPECT_EQ(GetLangStr(476), QString("Running already, with a longer text"));
}

TEST_F(LangTextTest, MissingLangFileGivesEmptyTexts)
{
    setLanguage(2);
    GetLocalStr(476);
    ASSERT_FALSE(g_strLocalText.isEmpty());
    ASSERT_TRUE(QFile::remove(QString::fromStdString(langPath)));
    // With lang.dat gone the result is empty, unlike the "0" returned for an unknown id in a file
    // that exists.
    EXPECT_TRUE(GetLangStr(476).isEmpty());
    GetLocalStr(476);
    EXPECT_TRUE(g_strLocalText.isEmpty()) << "the previous lookup's text must not be left behind";
}

TEST_F(LangTextTest, BoardTypeNames)
{
    setLanguage(2);
    // Board types 14 and 9 both name STRID_532, and type 10 names STRID_460. Type 0 asks for id 2.
    EXPECT_EQ(GetBoardTypeName(14), QString("CCD board"));
    EXPECT_EQ(GetBoardTypeName(9), QString("CCD board"));
    EXPECT_EQ(GetBoardTypeName(10), QString("Unknown board"));
    EXPECT_EQ(GetBoardTypeName(0), QString("0")); // id 2 is not in this file
}

TEST_F(LangTextTest, LocaleCountrySelectsLanguage)
{
    const struct {
        QLocale::Language lang;
        QLocale::Country country;
        int number;
    } cases[] = {
        {QLocale::Chinese, QLocale::China, 1},        {QLocale::Danish, QLocale::Denmark, 17},
        {QLocale::Chinese, QLocale::Taiwan, 11},      {QLocale::Arabic, QLocale::SaudiArabia, 16},
        {QLocale::Persian, QLocale::Afghanistan, 15}, {QLocale::German, QLocale::Germany, 10},
        {QLocale::Korean, QLocale::SouthKorea, 7},    {QLocale::English, QLocale::UnitedStates, 2},
        {QLocale::Portuguese, QLocale::Brazil, 2},
    };
    for (const auto &c : cases) {
        QLocale::setDefault(QLocale(c.lang, c.country));
        // Reset before each case so that a number left over from the previous case cannot pass as
        // the result.
        g_nLanguage = 0;
        SetLanguage();
        EXPECT_EQ(g_nLanguage, c.number) << QLocale::countryToString(c.country).toStdString();
    }
}

TEST(LanguageTable, ToolkitCountryNumbersOfTheTable)
{
    // The table is kept in the toolkit's country numbers; they must not drift.
    EXPECT_EQ(int(QLocale::China), 44);
    EXPECT_EQ(int(QLocale::Iran), 102);
    EXPECT_EQ(int(QLocale::UnitedArabEmirates), 223);
    // Country 223, the United Arab Emirates, maps to 16 like Saudi Arabia. Country 0 falls back to
    // 2.
    EXPECT_EQ(LanguageForCountry(223), 16);
    EXPECT_EQ(LanguageForCountry(0), 2);
}

TEST(ShippedLangFile, EveryFoundationIdHasBothLanguages)
{
    // Reads the lang.dat copied into the build folder as UTF-8. This test depends on the build
    // output, not on the temporary folders.
    const IniFile lang(QStringLiteral(TAVIMO_BUILD_DIR "/Config/lang.dat"), IniFile::Codec::Utf8);
    ASSERT_TRUE(lang.existed());
    // Every id listed here must have both an ENG entry and a CHS entry.
    const int ids[] = {2,   3,   4,   5,   405, 460, 475, 476, 531, 532, 554, 555, 556, 557, 558,
                       559, 560, 563, 576, 579, 671, 960, 961, 962, 963, 964, 965, 966, 7001};
    for (int id : ids) {
        for (const char *code : {"ENG", "CHS"}) {
            const QString key = QStringLiteral("STRID_%1/LANG_%2").arg(id).arg(code);
            EXPECT_TRUE(lang.contains(key)) << key.toStdString();
        }
    }
}

} // namespace
