// EM boards on the LAN: serial-to-Ethernet modules found by a UDP search,
// their TCP ports learnt by a second UDP query, the configured module
// connected over TCP, and the board's EM reports read through it.
#pragma once

#include "foundation/config_globals.h"
#include "foundation/connect_info.h"

class QTcpClientSocket;
class QUdpBroadcast;

// The one connection number a LAN board has.
constexpr int LAN_COM_NO = 101;
constexpr int LAN_MODULE_MAX = 8;
constexpr int LAN_SEARCH_REPLY_LEN = 94;

// Where the search and the port query go and the local ports they listen on.
// Tests point them at loopback addresses and free ports.
struct LANNETCONFIG {
    char broadcastAddress[16];
    int searchPort;      // the modules' search port
    int searchLocalPort; // where their search replies come to
    int queryPort;       // the modules' port-query port
    int queryLocalPort;  // where their port replies come to
};
extern LANNETCONFIG g_com_stLanNet;
void LAN_ResetNetConfig();

// The modules the last search found. A search builds its table aside and
// publishes it whole under LAN_ModuleTableLock(); readers take that lock too
// (or use LAN_CopyModuleTable).
extern LANPARAM g_com_astLanModule[LAN_MODULE_MAX];
extern int g_com_nLanModuleNum;
// Copies the table; the number of modules.
int LAN_CopyModuleTable(LANPARAM out[LAN_MODULE_MAX]);

// One scan pass: 0 connected or already handled, 1 nothing connected.
int LANDEV_Scan();
// The settings dialog's check: -1 bad input or enableLan 0, 1 module not
// found, 0 found (its port stored in g_stLanParam).
int LanDeviceDetect_Start(LANPARAM *record, int length);
// -1 bad input, 1 the TCP connection failed, 0 connected (and closed again).
int LAN_DeviceDetect(LANPARAM *record, int timeoutMs);
// Rebuilds the module table: the search, then the port query.
void LAN_SearchModules();
// The search on `udp` into `table` (at most LAN_MODULE_MAX): the number found.
int LAN_SearchSEM40Module(QUdpBroadcast *udp, LANPARAM *table);
// Asks each module of `table` for its TCP port on `udp`.
void LAN_QueryModulePorts(QUdpBroadcast *udp, LANPARAM *table, int count);
// -1 enableLan 0 (or no record), 1 not found, 0 found (record completed).
int LAN_FindModule(LANPARAM *record);
// -1 bad input, 0 ok (boardType, firmwareType filled), 1 failed.
int LAN_HandShake(QTcpClientSocket *socket, CONNECTINFO *out);
// Reader of the LAN board on its pool slot's record: 0, or 1 when it could not start.
int EMLAN_ThreadFn(CONNECTINFO *conn);

// The search request, a search reply's checksum, and the port query of one
// module (9 bytes into `out`).
extern const unsigned char LAN_SEARCH_REQUEST[4];
unsigned char LAN_Checksum(const unsigned char *bytes, int count);
void LAN_BuildPortQuery(const unsigned char mac[6], unsigned char out[9]);
