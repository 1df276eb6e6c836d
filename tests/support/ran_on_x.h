// Test programs draw on the offscreen platform; a window on the X server
// needs Qt's X platform, so an X test case runs again in a child of its own
// program with it. RanOnX() is true in the parent, which then only reports
// the child's verdict; false in the child, which runs the case.
#pragma once

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace tavimo::test {

inline bool RanOnX()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return false;
    const ::testing::TestInfo *t = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(t->test_suite_name(), t->name())});
    EXPECT_TRUE(child.waitForFinished(600000));
    const QByteArray out = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
    return true;
}

} // namespace tavimo::test
