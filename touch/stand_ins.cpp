// Plain stand-ins for what the pointer layer needs and that is not built
// yet. The real definition clashes with its stand-in at link time: delete
// the stand-in when it lands.
#include <atomic>

#include "foundation/debug_log.h"
#include "touch/app_messages.h"
#include "touch/socket_server.h"

namespace {

void SayOnce(std::atomic<bool> &said, const char *function)
{
    if (!said.load(std::memory_order_relaxed) && !said.exchange(true))
        WriteDebugLog(LOG_PUB, function, 3, "not supported yet");
}

} // namespace

// Stands in for the whiteboard-application TCP server's start.
int StartSocketThread()
{
    static std::atomic<bool> said{false};
    SayOnce(said, __func__);
    return 0;
}

// Stands in for the application server's end: there is no server thread to
// stop yet, so nothing is queued and nothing waits.
void EndSocketThread()
{
    static std::atomic<bool> said{false};
    SayOnce(said, __func__);
}

// Stand-ins for the handling of the whiteboard application's messages.
void WinAPP_ProcessWinMsg(int, int)
{
    static std::atomic<bool> said{false};
    SayOnce(said, __func__);
}

void WinAPP_ProcessWinMsg_Boardcom(int, std::int64_t)
{
    static std::atomic<bool> said{false};
    SayOnce(said, __func__);
}

void WinAPP_ProcessWinMsg_DualPenCheck(int, int)
{
    static std::atomic<bool> said{false};
    SayOnce(said, __func__);
}
