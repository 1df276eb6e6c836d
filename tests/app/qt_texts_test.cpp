// Qt's own texts follow the program's language: a message box's buttons read
// Chinese when the language is Chinese, and English again after English.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <gtest/gtest.h>

#include "app/qt_texts.h"

namespace {

bool HasChinese(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    return false;
}

TEST(QtTexts, MessageBoxButtonsFollowTheLanguage)
{
    const QMessageBox::StandardButton buttons[] = {QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok,
                                                   QMessageBox::Cancel};
    // Whatever language a test before this one left.
    ASSERT_TRUE(FollowLanguageInQtTexts(QStringLiteral("ENG")));
    QMessageBox shown(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("x"),
                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
    for (QMessageBox::StandardButton b : buttons)
        ASSERT_FALSE(HasChinese(shown.button(b)->text()));

    ASSERT_TRUE(FollowLanguageInQtTexts(QStringLiteral("CHS"))) << "qttranslations5-l10n is needed";
    QCoreApplication::processEvents(); // the boxes already made hear of the change
    QMessageBox made(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("x"),
                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
    for (QMessageBox::StandardButton b : buttons) {
        // A box made afterwards, and one made before (the program builds some at start).
        EXPECT_TRUE(HasChinese(made.button(b)->text())) << made.button(b)->text().toStdString();
        EXPECT_TRUE(HasChinese(shown.button(b)->text())) << shown.button(b)->text().toStdString();
    }
    ASSERT_TRUE(FollowLanguageInQtTexts(QStringLiteral("ENG")));
    QCoreApplication::processEvents();
    EXPECT_EQ(made.button(QMessageBox::Yes)->text(), QStringLiteral("&Yes"));
    EXPECT_EQ(made.button(QMessageBox::Cancel)->text(), QStringLiteral("Cancel"));
    QMessageBox english(QMessageBox::Question, QString(), QString(), QMessageBox::No);
    EXPECT_EQ(english.button(QMessageBox::No)->text(), QStringLiteral("&No"));
}

} // namespace
