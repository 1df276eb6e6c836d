/*
 * Keeps at most one Qt translator installed for Qt's own texts, chosen by the program's language
 * code. Each call maps the code to a locale and returns at once when that locale is already in
 * effect. Otherwise it removes and deletes the old translator and, for any locale other than C,
 * loads the qtbase catalogue from Qt's translations folder.
 */
#include "app/qt_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "foundation/debug_log.h"

namespace {

// Qt's catalogue for a language code of lang.dat; none for English.
QLocale QtLocaleFor(const QString &langCode)
{
    // Only CHS has a catalogue here; every other code falls to the C locale, which means no
    // translator at all.
    if (langCode == QLatin1String("CHS"))
        return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    return QLocale::c();
}

} // namespace

bool FollowLanguageInQtTexts(const QString &langCode)
{
    static QTranslator *installed = nullptr;
    static QString installedCode;
    const QLocale locale = QtLocaleFor(langCode);
    // Asked again on every menu refresh: the same catalogue is not loaded again.
    if (installed ? QtLocaleFor(installedCode) == locale : locale == QLocale::c())
        return true;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    if (locale == QLocale::c())
        return true;
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    auto *t = new QTranslator;
    if (!t->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        WriteDebugLog(LOG_GUI, __func__, LOG_LEVEL_NOTICE, "  no Qt translation for %s in %s, Qt's texts stay English",
                      langCode.toLocal8Bit().constData(), folder.toLocal8Bit().constData());
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    installed = t;
    installedCode = langCode;
    return true;
}
