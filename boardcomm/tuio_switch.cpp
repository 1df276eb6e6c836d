#include "boardcomm/tuio_switch.h"

#include "foundation/debug_log.h"
#include "qtuio/qtuio_server.h"

int TUIO_Start(const char *host, int port)
{
    if (host == nullptr || host[0] == '\0' || port <= 0) {
        WriteDebugLog(LOG_COM, "TUIO_Start", LOG_LEVEL_NOTICE, "invalid parameter (%s:%d)", host ? host : "", port);
        return -1;
    }
    // A larger number would be cut to 16 bits and reach some other port.
    if (port > 65535) {
        WriteDebugLog(LOG_COM, "TUIO_Start", LOG_LEVEL_NOTICE, "invalid port %d", port);
        return -1;
    }
    g_cTuioServer.start(host, port);
    return 0;
}

int TUIO_Stop()
{
    g_cTuioServer.stop();
    return 0;
}
