#include "foundation/lang_text.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <memory>
#include <mutex>

#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "foundation/ini_file.h"

QString g_strLangCode = QStringLiteral("ENG");
QString g_strLocalText;

namespace {

// Guards the language code and the parsed file: worker threads look texts up
// while the user-interface thread may change the language.
std::mutex g_langLock;

// lang.dat is opened by every lookup, but parsing it again for each of the
// tens of texts a dialog needs is wasted work: the parsed file is kept until
// the file on disk changes (the updater replaces it while the program runs).
struct ParsedLangFile {
    QString path;
    QDateTime modified;
    qint64 size = -1;
    std::shared_ptr<const IniFile> ini;
};
ParsedLangFile g_langCache;

QString LangFilePath()
{
    return QString::fromLocal8Bit(g_szConfigPath) + QStringLiteral("/lang.dat");
}

// false when lang.dat does not exist.
bool Lookup(int id, const char *caller, QString *text)
{
    const QString path = LangFilePath();
    const QFileInfo info(path);
    if (!info.exists()) {
        WriteDebugLog(LOG_GUI, caller, LOG_LEVEL_ERROR, "(%s) is not exist", path.toLocal8Bit().constData());
        return false;
    }
    std::shared_ptr<const IniFile> ini;
    QString code;
    {
        std::lock_guard<std::mutex> guard(g_langLock);
        if (!g_langCache.ini || g_langCache.path != path || g_langCache.modified != info.lastModified() ||
            g_langCache.size != info.size()) {
            g_langCache.path = path;
            g_langCache.modified = info.lastModified();
            g_langCache.size = info.size();
            g_langCache.ini = std::make_shared<const IniFile>(path, IniFile::Codec::Utf8);
        }
        ini = g_langCache.ini;
        code = g_strLangCode;
    }
    *text = ini->value(QStringLiteral("STRID_%1/LANG_%2").arg(id).arg(code), QStringLiteral("0"));
    return true;
}

struct CountryRow {
    int countries[4];
    int language;
    const char *line;
};

// Toolkit country numbers (QLocale::Country) and the language each selects.
const CountryRow kCountries[] = {
    {{1, 102}, 15, "  LocalCountry:Iran or Afghanistan"},
    {{44}, 1, "  LocalCountry:China"},
    {{57}, 24, "  LocalCountry:CzechRepublic"},
    {{58}, 17, "  LocalCountry:Denmark"},
    {{68}, 18, "  LocalCountry:Estonia"},
    {{73}, 19, "  LocalCountry:Finland"},
    {{74}, 13, "  LocalCountry:France"},
    {{82}, 10, "  LocalCountry:Germany"},
    {{97, 208}, 11, "  LocalCountry:Taiwan or HongKong"},
    {{98}, 4, "  LocalCountry:Hungary"},
    {{101}, 14, "  LocalCountry:Indonesia"},
    {{105}, 20, "  LocalCountry:Israel"},
    {{106}, 6, "  LocalCountry:Italy"},
    {{113, 114}, 7, "  LocalCountry:DemocraticRepublicOfKorea or RepublicOfKorea"},
    {{122, 186, 207, 223},
     16,
     "  LocalCountry:SaudiArabia or UnitedArabEmirates or LibyanArabJamahiriya or SyrianArabRepublic"},
    {{151}, 9, "  LocalCountry:Netherlands"},
    {{172}, 3, "  LocalCountry:Poland"},
    {{177}, 21, "  LocalCountry:Romania"},
    {{178}, 8, "  LocalCountry:RussianFederation"},
    {{191}, 22, "  LocalCountry:Slovakia"},
    {{197}, 12, "  LocalCountry:Spain"},
    {{205}, 23, "  LocalCountry:Sweden"},
    {{211}, 5, "  LocalCountry:Thailand"},
};

} // namespace

void GetLocalStr(int id)
{
    QString text;
    // Without lang.dat the shared text is cleared rather than left holding
    // the previous lookup's text, which a dialog would show in the wrong place.
    Lookup(id, __func__, &text);
    g_strLocalText = text;
}

QString GetLangStr(int id)
{
    QString text;
    Lookup(id, __func__, &text);
    return text;
}

int GetLangInfo()
{
    const IniFile ini(QString::fromLocal8Bit(g_szConfigPath) + QStringLiteral("/serverconfig.dat"),
                      IniFile::Codec::Utf8);
    QString code = ini.value(QStringLiteral("LANGUAGE/%1").arg(g_nLanguage), QStringLiteral("0"));
    if (code == QLatin1String("0")) {
        WriteDebugLog(LOG_GUI, __func__, LOG_LEVEL_DETAIL, "  g_nLanguage:%d is not support now, will set it to ENG",
                      g_nLanguage.load());
        code = QStringLiteral("ENG");
    }
    {
        std::lock_guard<std::mutex> guard(g_langLock);
        g_strLangCode = code;
    }
    WriteDebugLog(LOG_GUI, __func__, LOG_LEVEL_DETAIL, "current language:[%s]", code.toLocal8Bit().constData());
    return 0;
}

int LanguageForCountry(int country, const char **line)
{
    for (const CountryRow &row : kCountries) {
        for (int c : row.countries) {
            if (c != 0 && c == country) {
                if (line)
                    *line = row.line;
                return row.language;
            }
        }
    }
    if (line)
        *line = "  LocalCountry:Unkown Country will set language to English";
    return 2;
}

void SetLanguage()
{
    const int country = static_cast<int>(QLocale().country());
    WriteDebugLog(LOG_GUI, __func__, LOG_LEVEL_DETAIL, "  localCountry:%d", country);
    const char *line = nullptr;
    const int language = LanguageForCountry(country, &line);
    WriteDebugLog(LOG_GUI, __func__, LOG_LEVEL_DETAIL, "%s", line);
    g_nLanguage = language;
}

QString GetBoardTypeName(int boardType)
{
    int id = 460;
    switch (boardType) {
    case 0: id = 2; break;
    case 1: id = 3; break;
    case 2: id = 4; break;
    case 3: id = 5; break;
    case 7: id = 475; break;
    case 8: id = 531; break;
    case 9:
    case 14: id = 532; break;
    default: break;
    }
    GetLocalStr(id);
    return g_strLocalText;
}
