/*
 * Decides whether there is a display from the application's type and platform name, with a test
 * override, and reports would-be click messages on stderr and in the debug log.
 */
#include "app/headless.h"

#include <QGuiApplication>
#include <atomic>
#include <cstdio>

#include "foundation/debug_log.h"

namespace {
std::atomic<int> g_assumeDisplay{0};
}

void ShellAssumeDisplay(int on)
{
    g_assumeDisplay = on;
}

bool ShellIsHeadless()
{
    // The override counts only with a QGuiApplication; a core-only application stays headless.
    if (g_assumeDisplay.load() == 1 && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return true;
    const QString name = QGuiApplication::platformName();
    // Other platforms, such as xcb or wayland, count as a display.
    return name == QLatin1String("offscreen") || name == QLatin1String("minimal");
}

void ShellNotice(const char *functionName, const QString &title, const QString &text)
{
    const QByteArray t = title.toLocal8Bit();
    const QByteArray m = text.toLocal8Bit();
    std::fprintf(stderr, "tavimo: %s: %s\n", t.constData(), m.constData());
    std::fflush(stderr);
    WriteDebugLog(LOG_GUI, functionName, LOG_LEVEL_NOTICE, "%s: %s", t.constData(), m.constData());
}
