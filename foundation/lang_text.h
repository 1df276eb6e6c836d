// User-interface texts by string id from lang.dat in the configuration folder
// (group "STRID_<id>", key "LANG_<code>", UTF-8), in the current language.
#pragma once

#include <QString>

// Language code of the lookups ("ENG", "CHS", ...); set by GetLangInfo.
extern QString g_strLangCode;
// The text of the last GetLocalStr call, shared by its callers.
extern QString g_strLocalText;

// Looks the id up and leaves the text in g_strLocalText: "0" for an id or
// language lang.dat lacks, empty when there is no lang.dat. User-interface
// thread only.
void GetLocalStr(int id);
// The same lookup, returning the text; for any thread.
QString GetLangStr(int id);

// Sets g_strLangCode from g_nLanguage through the LANGUAGE section of
// serverconfig.dat; numbers without a code fall back to "ENG". Returns 0.
int GetLangInfo();

// Sets g_nLanguage from the country of the locale (QLocale(), so a test can
// set the default locale).
void SetLanguage();
// The language number for a toolkit country number, and the log line naming it.
int LanguageForCountry(int country, const char **line = nullptr);

// The localized name of a board kind.
QString GetBoardTypeName(int boardType);
