// Qt's own texts (the buttons of message boxes and standard dialogs) in the
// program's language.
#pragma once

#include <QString>

// Installs Qt's translation for the language code ("CHS" for Simplified
// Chinese) or removes it for English and every language Qt is not
// translated into here; shown boxes take the new texts at once. False when
// the translation the language needs could not be loaded (logged); Qt's
// texts then stay English.
bool FollowLanguageInQtTexts(const QString &langCode);
