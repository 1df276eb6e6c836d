/*
 * Exchanges SSIDs, passwords and a script command with the access point as fixed-size frames over
 * the single socket g_apSocket. Each frame starts with 0x7E and ends with 0x6F, and its third byte
 * gives its kind. A set or get writes one frame and then polls the socket until a reply of the
 * matching kind arrives or the time limit passes. The recursive session lock lets the outer
 * sequences connect, run several requests and disconnect as one exchange. Those sequences are
 * SetAPParam_Start, ExecuteAPScript_Start and APParam_Init, and each request inside them takes the
 * same lock again. g_stAPInfo and the APSYSTEM places each have their own plain mutex, so either
 * can be read while an exchange runs.
 */
#include "boardcomm/ap_link.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "boardcomm/comm_helpers.h"
#include "boardcomm/lan_sockets.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"

// The one connection to the access point.
QTcpClientSocket g_apSocket;

namespace {

// Frame markers and reply kinds: a reply is taken as an acknowledgement or a get answer by its
// byte 0 being kStart and its byte 2 being kSetAck or kGetReply.
constexpr unsigned char kStart = 0x7E;
constexpr unsigned char kEnd = 0x6F;
constexpr unsigned char kSetAck = 0x30;
constexpr unsigned char kGetReply = 0x20;
constexpr char kLoopback[] = "127.0.0.1";
constexpr char kScript[] = "internet.sh";
// Pause between two consecutive set requests in APParam_SetChanged; it is not taken after the last
// one.
constexpr int kPauseBetweenSetsMs = 10;

// One exchange with the access point at a time: a whole read or write
// sequence holds it, and so does each single request.
std::recursive_mutex g_sessionLock;
// g_apInfoLock guards g_stAPInfo and g_systemLock guards g_system; neither is held across network
// I/O.
std::mutex g_apInfoLock;
std::mutex g_systemLock;
APSYSTEM g_system;

bool IsPassword(int index)
{
    return index == AP_PARAM_PWD || index == AP_PARAM_PWD_5G;
}

// The port is copied under g_systemLock so that a concurrent AP_SetSystem cannot tear the read.
int Port()
{
    std::lock_guard<std::mutex> g(g_systemLock);
    return g_system.port;
}

// 7E 27 03 i v[36] 6F
void BuildSet(unsigned char *frame, int index, const char *value)
{
    std::memset(frame, 0, AP_SET_FRAME_LEN);
    frame[0] = kStart;
    // Length byte: the 41-byte frame minus its start and end markers, so 39.
    frame[1] = AP_SET_FRAME_LEN - 2;
    frame[2] = 0x03;
    frame[3] = static_cast<unsigned char>(index);
    // At most 36 value bytes go in at offsets 4 to 39, with the rest left zero by the memset; a
    // 36-character value fills the field with no terminator.
    std::memcpy(frame + 4, value, strnlen(value, AP_VALUE_LEN));
    frame[AP_SET_FRAME_LEN - 1] = kEnd;
}

// Reads frames until one passes `wanted` or `limitMs` have gone since
// `start`: true when one did (left in `frame`).
template <class Wanted>
bool AwaitFrame(const char *fn, int index, int64_t start, int limitMs, unsigned char *frame, Wanted wanted)
{
    // Loops until limitMs have passed since start, with one read of up to AP_POLL_MS per round; a
    // dropped connection ends it at once with false.
    while (GetTickMs() - start < limitMs) {
        const int64_t before = GetTickMs();
        std::memset(frame, 0, AP_SET_FRAME_LEN);
        const int n = g_apSocket.ReadData(frame, AP_SET_FRAME_LEN, AP_POLL_MS);
        if (n <= 0) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "read data failed");
            if (!g_apSocket.IsConnected())
                return false;
            // A wait the program's clock did not see (a test clock) is slept.
            const int64_t seen = GetTickMs() - before;
            if (seen < AP_POLL_MS)
                SleepMs(AP_POLL_MS - seen);
            continue;
        }
        if (IsPassword(index))
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "get data[%d]", n);
        else
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "get data[%d](%s)", n, HexDump(frame, n));
        // Short reads of under 3 bytes are skipped because the predicates look at byte 2. Any
        // frame of the wanted kind is accepted, whatever its index byte says.
        if (n >= 3 && wanted(frame, n))
            return true;
    }
    return false;
}

// Returns the first line of a sysfs text file with trailing CR, LF and spaces removed; a missing
// or unreadable file gives an empty string.
std::string ReadText(const std::filesystem::path &p)
{
    std::ifstream in(p);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

// What describes an adapter: its USB manufacturer and product strings and
// its driver's name.
bool AdapterMatches(const std::filesystem::path &netClassDir, const std::string &iface, const std::string &desc)
{
    namespace fs = std::filesystem;
    if (desc.empty())
        return false;
    std::error_code ec;
    // The interface's device link is resolved to its real sysfs folder; an interface with no
    // device link (such as a virtual one) does not match.
    const fs::path device = fs::canonical(netClassDir / iface / "device", ec);
    if (ec)
        return false;
    std::vector<std::string> texts;
    // The manufacturer and product strings are read from the parent of the device folder. Missing
    // files read as empty, so an empty manufacturer leaves just the product string.
    const fs::path usb = device.parent_path();
    const std::string manufacturer = ReadText(usb / "manufacturer"), product = ReadText(usb / "product");
    // The two strings are joined with one space, e.g. manufacturer "X" and product "USB Ethernet"
    // become "X USB Ethernet", which contains the default description.
    texts.push_back(manufacturer + (manufacturer.empty() ? "" : " ") + product);
    const fs::path driver = fs::canonical(device / "driver", ec);
    if (!ec)
        texts.push_back(driver.filename().string());
    for (const std::string &t : texts)
        if (t.find(desc) != std::string::npos)
            return true;
    return false;
}

} // namespace

APSYSTEM AP_GetSystem()
{
    std::lock_guard<std::mutex> g(g_systemLock);
    return g_system;
}

void AP_SetSystem(const APSYSTEM &system)
{
    std::lock_guard<std::mutex> g(g_systemLock);
    g_system = system;
}

std::mutex &APInfo_Lock()
{
    return g_apInfoLock;
}

APINFO APInfo_Get()
{
    std::lock_guard<std::mutex> g(g_apInfoLock);
    return g_stAPInfo;
}

void APInfo_Set(const APINFO &info)
{
    std::lock_guard<std::mutex> g(g_apInfoLock);
    g_stAPInfo = info;
}

// Returns 1 for a null address without trying, and otherwise after at most AP_CONNECT_TIMEOUT_MS.
int AP_Connect(const char *apIp)
{
    static const char *const fn = "AP_Connect";
    std::lock_guard<std::recursive_mutex> s(g_sessionLock);
    const int port = Port();
    if (!apIp || g_apSocket.ConnectToServer(apIp, port, AP_CONNECT_TIMEOUT_MS) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "connect to IP(%s), Port(%d) failed", apIp ? apIp : "", port);
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "connect to ap OK");
    return 0;
}

void AP_Disconnect()
{
    std::lock_guard<std::recursive_mutex> s(g_sessionLock);
    g_apSocket.DisconnectedByServer();
}

// Writes the script frame only; no reply is awaited, so 0 means the frame left, not that the
// script ran.
int APParam_Execute(const char *script)
{
    static const char *const fn = "APParam_Execute";
    if (!script)
        return -1;
    std::lock_guard<std::recursive_mutex> s(g_sessionLock);
    unsigned char frame[AP_SET_FRAME_LEN];
    BuildSet(frame, AP_PARAM_SCRIPT, script);
    if (g_apSocket.SendData(frame, AP_SET_FRAME_LEN) != AP_SET_FRAME_LEN) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set cmd(%s) failed", HexDump(frame, AP_SET_FRAME_LEN));
        return 1;
    }
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "set [%d]cmd(%s) OK", AP_SET_FRAME_LEN,
                  HexDump(frame, AP_SET_FRAME_LEN));
    return 0;
}

int APParam_Set(int index, const char *value)
{
    static const char *const fn = "APParam_Set";
    if (!value)
        return -1;
    std::lock_guard<std::recursive_mutex> s(g_sessionLock);
    // The length is capped at 36 because BuildSet copies no more than that; the log prints exactly
    // that many characters, since the value need not be terminated within them.
    const int len = static_cast<int>(strnlen(value, AP_VALUE_LEN));
    if (IsPassword(index))
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "len=%d, name=%s", len, "");
    else
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "len=%d, name=%.*s", len, len, value);
    unsigned char frame[AP_SET_FRAME_LEN];
    BuildSet(frame, index, value);
    const bool written = g_apSocket.SendData(frame, AP_SET_FRAME_LEN) == AP_SET_FRAME_LEN;
    if (!written) {
        if (IsPassword(index))
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set cmd(index %d) failed", index);
        else
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "set cmd(%s) failed", HexDump(frame, AP_SET_FRAME_LEN));
    } else if (IsPassword(index)) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "set [%d]cmd(index %d) OK", AP_SET_FRAME_LEN, index);
    } else {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "set [%d]cmd(%s) OK", AP_SET_FRAME_LEN,
                      HexDump(frame, AP_SET_FRAME_LEN));
    }
    // The outgoing frame may hold a password, so it is zeroed before any return.
    std::memset(frame, 0, sizeof frame);
    if (!written)
        return 1;
    unsigned char reply[AP_SET_FRAME_LEN];
    // A frame of the wrong kind is logged and skipped, and reading goes on until the 2000 ms
    // limit.
    const bool acked = AwaitFrame(fn, index, GetTickMs(), AP_SET_ACK_WAIT_MS, reply,
                                  [](const unsigned char *f, int) { return f[0] == kStart && f[2] == kSetAck; });
    if (!acked) {
        // The access point may not have taken the value: the caller must not
        // be told it did.
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "no acknowledgement of index %d within %d ms", index,
                      AP_SET_ACK_WAIT_MS);
        return 1;
    }
    return 0;
}

void APParam_Get(int index, char out[AP_VALUE_LEN + 1])
{
    static const char *const fn = "APParam_Get";
    if (!out)
        return;
    // out is zeroed first, so every failure path leaves an empty string.
    std::memset(out, 0, AP_VALUE_LEN + 1);
    std::lock_guard<std::recursive_mutex> s(g_sessionLock);
    // The get frame is 7E 03 02 index 6F, where 03 counts the three bytes between the length byte
    // and the end marker.
    const unsigned char request[AP_GET_FRAME_LEN] = {kStart, 0x03, 0x02, static_cast<unsigned char>(index), kEnd};
    if (g_apSocket.SendData(request, AP_GET_FRAME_LEN) != AP_GET_FRAME_LEN) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get data(%s) failed", HexDump(request, AP_GET_FRAME_LEN));
        return;
    }
    unsigned char reply[AP_SET_FRAME_LEN];
    const bool got = AwaitFrame(fn, index, GetTickMs(), AP_GET_REPLY_WAIT_MS, reply,
                                [](const unsigned char *f, int) { return f[0] == kStart && f[2] == kGetReply; });
    // Only the 36 value bytes are copied; out[36] keeps the zero from the memset, so the result is
    // always terminated.
    if (got)
        std::memcpy(out, reply + 4, AP_VALUE_LEN);
    std::memset(reply, 0, sizeof reply);
}

int APParam_SetChanged(const APINFO *info)
{
    if (!info)
        return -1;
    std::lock_guard<std::recursive_mutex> s(g_sessionLock);
    // The comparison baseline is g_stAPInfo as it stands. This function does not update it after
    // sending.
    const APINFO old = APInfo_Get();
    struct Field {
        int index;
        const char *now, *before;
    } fields[4] = {{AP_PARAM_SSID, info->ssid, old.ssid},
                   {AP_PARAM_PWD, info->pwd, old.pwd},
                   {AP_PARAM_SSID_5G, info->ssid_5G, old.ssid_5G},
                   {AP_PARAM_PWD_5G, info->pwd_5G, old.pwd_5G}};
    int rc = 0;
    for (int i = 0; i < 4; ++i) {
        // Fields equal to the baseline are not sent; when nothing changed the result is 0 with no
        // traffic.
        if (strncmp(fields[i].now, fields[i].before, sizeof info->ssid) == 0)
            continue;
        char value[sizeof info->ssid];
        // A terminated copy is sent, so a source field that fills its whole buffer is cut by one
        // character. A failed set does not stop the remaining fields.
        std::memcpy(value, fields[i].now, sizeof value);
        value[sizeof value - 1] = '\0';
        if (APParam_Set(fields[i].index, value) != 0)
            rc = 1;
        std::memset(value, 0, sizeof value);
        if (i < 3)
            SleepMs(kPauseBetweenSetsMs);
    }
    return rc;
}

int SetAPParam_Start(const APINFO *info)
{
    if (!info)
        return -1;
    std::lock_guard<std::recursive_mutex> s(g_sessionLock);
    // The address is copied and terminated so that AP_Connect never reads past the record's field.
    char ip[sizeof info->apip];
    std::memcpy(ip, info->apip, sizeof ip);
    ip[sizeof ip - 1] = '\0';
    // Writing into a connection that was never made only fails later with a
    // success reported for values that never left.
    if (AP_Connect(ip) != 0)
        return 1;
    const int rc = APParam_SetChanged(info);
    AP_Disconnect();
    return rc;
}

int ExecuteAPScript_Start(const char *apIp)
{
    if (!apIp)
        return -1;
    std::lock_guard<std::recursive_mutex> s(g_sessionLock);
    if (AP_Connect(apIp) != 0)
        return 1;
    const int rc = APParam_Execute(kScript);
    AP_Disconnect();
    return rc;
}

// Only the null check looks at the argument; the address comes from g_stAPInfo, and the connection
// is closed again when it was made.
int AP_ConnectTest(const void *any)
{
    if (!any)
        return -1;
    std::lock_guard<std::recursive_mutex> s(g_sessionLock);
    const APINFO ap = APInfo_Get();
    char ip[sizeof ap.apip];
    std::memcpy(ip, ap.apip, sizeof ip);
    ip[sizeof ip - 1] = '\0';
    const int rc = AP_Connect(ip);
    if (rc == 0)
        AP_Disconnect();
    return rc;
}

// Reads a /proc/net/route-style table and returns the lowest-metric default route whose interface
// matches desc. A missing file, or no matching line, gives an empty string.
std::string AP_FindGateway(const std::string &routeFile, const std::string &netClassDir, const std::string &desc)
{
    std::ifstream in(routeFile);
    std::string line;
    std::getline(in, line); // the column names
    std::string best;
    long bestMetric = -1;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string iface, dest, gateway, flags, refcnt, use, metric;
        // Lines with fewer than seven fields are skipped.
        if (!(fields >> iface >> dest >> gateway >> flags >> refcnt >> use >> metric))
            continue;
        // Flags are hexadecimal; 0x3 is the up and gateway bits together. A destination of
        // "00000000" is the default route.
        const unsigned long f = std::strtoul(flags.c_str(), nullptr, 16);
        // A default route through a gateway that is up.
        if (dest != "00000000" || (f & 0x3) != 0x3 || gateway.size() != 8)
            continue;
        const long m = std::strtol(metric.c_str(), nullptr, 10);
        // A route no better than the best so far is dropped before the costlier sysfs lookup; on
        // equal metrics the first one found is kept.
        if (bestMetric >= 0 && m >= bestMetric)
            continue;
        if (!AdapterMatches(netClassDir, iface, desc))
            continue;
        // The table prints the address as it lies in memory.
        const uint32_t raw = static_cast<uint32_t>(std::strtoul(gateway.c_str(), nullptr, 16));
        in_addr a{};
        std::memcpy(&a, &raw, sizeof raw);
        char text[INET_ADDRSTRLEN] = {};
        if (!inet_ntop(AF_INET, &a, text, sizeof text))
            continue;
        best = text;
        bestMetric = m;
    }
    return best;
}

std::string AP_GetGatewayIP()
{
    static const char *const fn = "AP_GetGatewayIP";
    const APSYSTEM sys = AP_GetSystem();
    const std::string ip = AP_FindGateway(sys.routeFile, sys.netClassDir, sys.adapterDesc);
    if (ip.empty())
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "no gateway of an adapter like (%s)", sys.adapterDesc.c_str());
    else
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "gateway (%s)", ip.c_str());
    return ip;
}

// An empty prefix gives the lead ".", which no dotted address starts with, so the result is
// loopback.
std::string AP_PickLocalIP(const std::vector<std::string> &addresses, const std::string &prefix)
{
    // The prefix names whole fields: 192.168.1 is not 192.168.10.
    const std::string lead = prefix + ".";
    for (const std::string &a : addresses)
        if (a.compare(0, lead.size(), lead) == 0)
            return a;
    return kLoopback;
}

int AP_GetLocalIP(char *out, int outLen, const char *prefix)
{
    if (!out || outLen <= 0)
        return 0;
    std::vector<std::string> addresses;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs *i = list; i; i = i->ifa_next) {
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
                continue;
            char text[INET_ADDRSTRLEN] = {};
            if (inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(i->ifa_addr)->sin_addr, text, sizeof text))
                addresses.push_back(text);
        }
        freeifaddrs(list);
    }
    const std::string ip = AP_PickLocalIP(addresses, prefix ? prefix : "");
    // snprintf cuts the address to outLen - 1 characters and always terminates it.
    std::snprintf(out, static_cast<size_t>(outLen), "%s", ip.c_str());
    return 0;
}

// The session lock is held over the whole read, so no other exchange runs between the connect and
// the four gets.
int APParam_Init(APINFO *info)
{
    static const char *const fn = "APParam_Init";
    if (!info)
        return -1;
    std::lock_guard<std::recursive_mutex> s(g_sessionLock);
    std::memset(info->apip, 0, sizeof info->apip);
    const std::string gateway = AP_GetGatewayIP();
    if (gateway.empty()) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get gateway ip failed");
        return 1;
    }
    std::snprintf(info->apip, sizeof info->apip, "%s", gateway.c_str());
    std::memset(info->localip, 0, sizeof info->localip);
    const size_t third = gateway.rfind('.');
    const std::string prefix = third == std::string::npos ? gateway : gateway.substr(0, third);
    AP_GetLocalIP(info->localip, sizeof info->localip, prefix.c_str());
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "local ip is [%s]", info->localip);
    // On this failure apip and localip are already filled in, while the SSID and password fields
    // keep what the caller had.
    if (AP_Connect(info->apip) != 0) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "connect to (%s-) failed", info->apip);
        return 1;
    }
    char value[AP_VALUE_LEN + 1];
    // Fields hold 32 characters: a longer value is cut there.
    auto take = [&](int index, char *field, size_t size) {
        APParam_Get(index, value);
        std::memset(field, 0, size);
        std::memcpy(field, value, strnlen(value, size - 1));
        std::memset(value, 0, sizeof value);
    };
    take(AP_PARAM_SSID, info->ssid, sizeof info->ssid);
    // An empty SSID, whether the access point sent none or no reply came, counts as a failed read;
    // the other three fields are not asked for.
    if (info->ssid[0] == '\0') {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "get ssid is null");
        AP_Disconnect();
        return 1;
    }
    take(AP_PARAM_PWD, info->pwd, sizeof info->pwd);
    take(AP_PARAM_SSID_5G, info->ssid_5G, sizeof info->ssid_5G);
    take(AP_PARAM_PWD_5G, info->pwd_5G, sizeof info->pwd_5G);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "ssid [%s], ssid 5G [%s]", info->ssid, info->ssid_5G);
    AP_Disconnect();
    return 0;
}

int GetAPParam_Start(APINFO *info)
{
    if (!info)
        return -1;
    // Reading into a fresh record means a failure leaves the caller's record untouched.
    APINFO read{};
    if (APParam_Init(&read) != 0) {
        WriteDebugLog(LOG_COM, "GetAPParam_Start", LOG_LEVEL_DETAIL, "get ap param failed");
        return 1;
    }
    // The NDEF text and the MAC address are the caller's settings, not
    // values the access point reports: they stay.
    std::memcpy(read.mac, info->mac, sizeof read.mac);
    std::memcpy(read.ndef, info->ndef, sizeof read.ndef);
    read.ndef[sizeof read.ndef - 1] = '\0';
    *info = read;
    return 0;
}
