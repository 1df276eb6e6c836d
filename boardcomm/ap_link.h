// The Wi-Fi access point behind the PC's USB Ethernet adapter: its SSIDs and
// passwords are read and changed, and its network script run, over TCP.
// Every call blocks its caller for the network exchange; one exchange with
// the access point runs at a time, whichever thread asks.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "foundation/config_globals.h"

constexpr int AP_PORT = 20143;
constexpr int AP_CONNECT_TIMEOUT_MS = 1000;
constexpr int AP_SET_ACK_WAIT_MS = 2000;
constexpr int AP_GET_REPLY_WAIT_MS = 3000;
constexpr int AP_POLL_MS = 100;
constexpr int AP_VALUE_LEN = 36;
constexpr int AP_SET_FRAME_LEN = 41;
constexpr int AP_GET_FRAME_LEN = 5;

// Parameter indexes of the access point.
enum APParamIndex {
    AP_PARAM_SCRIPT = 1,
    AP_PARAM_SSID = 2,
    AP_PARAM_PWD = 3,
    AP_PARAM_SSID_5G = 4,
    AP_PARAM_PWD_5G = 5
};

// The description of the adapter the access point hangs on, matched
// (case-sensitive, as a part) against an adapter's USB product and
// manufacturer strings and its driver's name.
constexpr char AP_ADAPTER_DESC[] = "USB Ethernet";

// Where the link looks for its access point: the routing table, the
// network adapters' sysfs folder, the adapter description and the port.
struct APSYSTEM {
    std::string routeFile = "/proc/net/route";
    std::string netClassDir = "/sys/class/net";
    std::string adapterDesc = AP_ADAPTER_DESC;
    int port = AP_PORT;
};
// The current places (copied); AP_SetSystem replaces them.
APSYSTEM AP_GetSystem();
void AP_SetSystem(const APSYSTEM &system);

// g_stAPInfo is read and written under this lock by every thread.
std::mutex &APInfo_Lock();
APINFO APInfo_Get();
void APInfo_Set(const APINFO &info);

// 0 connected ("connect to ap OK"), 1 not.
int AP_Connect(const char *apIp);
void AP_Disconnect();
// Set request of index 1 with the script name: 0 written, 1 not, -1 without name.
int APParam_Execute(const char *script);
// Set request: 0 acknowledged, 1 not written or not acknowledged within
// 2000 ms, -1 without value.
int APParam_Set(int index, const char *value);
// Get request: the value (at most 36 bytes, zero-terminated in out[37]),
// empty when no reply came within 3000 ms or the request was not written.
void APParam_Get(int index, char out[AP_VALUE_LEN + 1]);
// Sends the SSIDs and passwords that differ from g_stAPInfo: 0 all sent and
// acknowledged, 1 a request failed, -1 without record.
int APParam_SetChanged(const APINFO *info);
// Connects to the record's access point and sends what changed: 0, 1 when
// the connection or a request failed, -1 without record.
int SetAPParam_Start(const APINFO *info);
// Runs "internet.sh" on the access point: APParam_Execute's result, 1 when
// not connected, -1 without address.
int ExecuteAPScript_Start(const char *apIp);
// Tries a connection to g_stAPInfo's access point: 0 / 1, -1 for null.
int AP_ConnectTest(const void *any);
// The access point's address (the adapter's default gateway), empty when not found.
std::string AP_GetGatewayIP();
// The gateway of the adapter matching `desc` from a routing table and a sysfs
// net folder, empty when none.
std::string AP_FindGateway(const std::string &routeFile, const std::string &netClassDir, const std::string &desc);
// The first IPv4 address of this PC in the network `prefix` (three
// dot-separated fields), else "127.0.0.1"; 0.
int AP_GetLocalIP(char *out, int outLen, const char *prefix);
// The first of `addresses` whose leading fields are the prefix's, else "127.0.0.1".
std::string AP_PickLocalIP(const std::vector<std::string> &addresses, const std::string &prefix);
// Reads the access point into the record: 0, 1 failed, -1 without record.
int APParam_Init(APINFO *info);
// Reads the access point over the caller's record, keeping its NDEF text:
// 0, 1 ("get ap param failed"), -1 without record.
int GetAPParam_Start(APINFO *info);
