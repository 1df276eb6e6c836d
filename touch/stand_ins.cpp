// Plain stand-ins for what the pointer layer needs and that is not built
// yet. The real definition clashes with its stand-in at link time: delete
// the stand-in when it lands.
#include "foundation/debug_log.h"
#include "touch/app_messages.h"
#include "touch/socket_server.h"

// Stands in for the whiteboard-application TCP server's start.
int StartSocketThread()
{
    NOT_SUPPORTED_YET(LOG_PUB);
    return 0;
}

// Stands in for the application server's end: there is no server thread to
// stop yet, so nothing is queued and nothing waits.
void EndSocketThread()
{
    NOT_SUPPORTED_YET(LOG_PUB);
}

// Stand-ins for the handling of the whiteboard application's messages.
void WinAPP_ProcessWinMsg(int, int)
{
    NOT_SUPPORTED_YET(LOG_PUB);
}

void WinAPP_ProcessWinMsg_Boardcom(int, std::int64_t)
{
    NOT_SUPPORTED_YET(LOG_PUB);
}

void WinAPP_ProcessWinMsg_DualPenCheck(int, int)
{
    NOT_SUPPORTED_YET(LOG_PUB);
}
