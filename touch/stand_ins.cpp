// Plain stand-ins for what the pointer layer needs and that is not built
// yet. The real definition clashes with its stand-in at link time: delete
// the stand-in when it lands.
#include <atomic>

#include "foundation/debug_log.h"
#include "touch/app_link.h"
#include "touch/input_injection.h"

// Stands in for the application server's end: there is no server thread to
// stop yet, so nothing is queued and nothing waits.
void EndSocketThread()
{
    static std::atomic<bool> said{false};
    if (!said.load(std::memory_order_relaxed) && !said.exchange(true))
        WriteDebugLog(LOG_PUB, __func__, 3, "not supported yet");
}

// Stands in for the user interface's tool flag: no tool is open until the
// user interface that opens tools exists.
int g_gui_bToolDlgOpen = 0;
