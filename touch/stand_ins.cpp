// Stand-ins for functions of the touch core that are not built yet.
#include <atomic>

#include "foundation/debug_log.h"
#include "touch/app_messages.h"
#include "touch/socket_server.h"

// Stands in for the whiteboard-application TCP server's start.
int StartSocketThread()
{
    static std::atomic<bool> said{false};
    if (!said.exchange(true))
        WriteDebugLog(LOG_PUB, "StartSocketThread", 6, "whiteboard-application TCP server: not supported yet");
    return 0;
}

// Stand-ins for the handling of the whiteboard application's messages.
void WinAPP_ProcessWinMsg(int, int) {}
void WinAPP_ProcessWinMsg_Boardcom(int, std::int64_t) {}
void WinAPP_ProcessWinMsg_DualPenCheck(int, int) {}
