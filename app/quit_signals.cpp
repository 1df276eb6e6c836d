#include "app/quit_signals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "foundation/debug_log.h"

namespace {

int g_quitPipe[2] = {-1, -1};
// Until the event loop listens to the pipe, a quit signal ends the program at
// once: start-up has nothing to save yet, and a signal left in the pipe would
// not be acted on while start-up waits (a box, a slow file).
volatile sig_atomic_t g_loopListens = 0;

void OnQuitSignal(int sig)
{
    if (!g_loopListens) {
        static const char text[] = "tavimo: ended by a signal during start-up\n";
        [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, text, sizeof text - 1);
        ::_exit(128 + sig);
    }
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a pending quit.
    [[maybe_unused]] ssize_t n = ::write(g_quitPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

bool PrepareQuitSignals()
{
    if (g_quitPipe[0] < 0 && ::pipe2(g_quitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction sa {};
    sa.sa_handler = OnQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &sa, nullptr) == 0 && ::sigaction(SIGINT, &sa, nullptr) == 0;
}

void ConnectQuitSignals(QObject *context, std::function<void()> onQuit)
{
    if (g_quitPipe[0] < 0) {
        WriteDebugLog(LOG_GUI, "ConnectQuitSignals", LOG_LEVEL_NOTICE,
                      "  SIGTERM and SIGINT do not reach the quit sequence");
        return;
    }
    auto *notifier = new QSocketNotifier(g_quitPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [onQuit] {
        char buf[16];
        while (::read(g_quitPipe[0], buf, sizeof buf) > 0) {
        }
        onQuit();
    });
    g_loopListens = 1;
}
