// The wireless dongle on a serial port: finding it, the tables of boards
// (nodes) it knows, binding and unbinding them under a name, and its radio
// signal measurement. Boards bound to it reach the driver through the
// dongle's port as ordinary wireless serial connections (connection type 3).
//
// Every exchange of a request and its reply uses the object's one request
// and reply buffer, and the object is used from the user-interface, scan,
// reader and signal threads: one lock serialises the exchanges (an open,
// probe and close sequence holds it throughout). The known-dongle state and
// the node tables sit behind a second, short lock, so a menu asking whether a
// dongle is there never waits for a probe in progress.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace tavimo::platform {
class SerialPort;
}

constexpr int DONGLE_ACT_NODE_NUM = 5;
constexpr int DONGLE_UNACT_NODE_NUM = 10;
constexpr int DONGLE_NAME_LEN = 16;
constexpr int DONGLE_SEND_BUF_LEN = 200;
constexpr int DONGLE_RECV_BUF_LEN = 2000;
constexpr int DONGLE_SIGNAL_VALUE_LEN = 20;

struct NODEINFO {
    int nNodeId;     // inner id of a bound node; 0 for an unbound one
    int nNodeStatus; // 0
    unsigned char aucIEEE[8];
    unsigned char ucNodeType; // sent back by a bind
    // The name as the dongle holds it (16 bytes, zero padded), plus one byte
    // that is always 0: a name of the full 16 bytes is still a C string.
    char szNodeName[DONGLE_NAME_LEN + 1];
};

class PZNWireless {
public:
    PZNWireless();
    ~PZNWireless();
    PZNWireless(const PZNWireless &) = delete;
    PZNWireless &operator=(const PZNWireless &) = delete;

    // Probes the port: 1 when a dongle (new or old module) answered, else 0.
    int CheckIfSupportRF(int comNo);
    // 1 when a dongle is known, with its COM number and the inner id of its
    // first bound node (-1 without bound nodes); else 0.
    int IfDongleExist(int *comNo, int *nodeId);
    // The same question as the menu and the pipeline ask it.
    int GetDongleInfo(int *comNo, int *firstActiveNode) { return IfDongleExist(comNo, firstActiveNode); }
    // Forgets a known dongle and has the menu refreshed.
    void ClearDongle();

    // Pairing mode: no board is connected and the dongle's port stays open
    // until QuitSet. 0 (or the node refresh's result), 1 when the port does
    // not open; 0 without a dongle.
    int StartSet();
    void QuitSet();

    // Type 0 all nodes, 1 bound, 2 unbound; 0.
    int RefreshAllNodes(int type);
    // 1 and a copy of node index, 0 for an index outside the table.
    int GetActNode(int index, NODEINFO *out);
    int GetUnactNode(int index, NODEINFO *out);
    // table 0 bound, 1 unbound; the name is cut to 16 bytes. 1 when the
    // dongle confirmed.
    int BindNode(int table, int index, const char *name);
    int UnbindNode(int index);

    // 0 started; 1 without a dongle or when the thread does not start.
    int DongleSignalDetech_Start();
    // 0 when the dongle acknowledged the stop, else 1.
    int DongleSignalDetech_Stop();

    // 0 opened, 1 failed.
    int OpenCom(int comNo);
    void CloseCom();
    // One exchange: m_nSendLen bytes of m_aucSendBuf out, then up to
    // m_nRecvLen reply bytes into m_aucRecvBuf within timeoutMs, with the
    // dongle's unsolicited frames and stray bytes cleaned off the head;
    // m_nRecvLen becomes the count held.
    void SendAndRecv(int timeoutMs);

    std::atomic<int> m_nIsRFSupported{0};
    int m_nSavedConnectNum = 0;
    std::atomic<int> m_nComNo{0};
    std::atomic<int> m_nProtocol{1}; // 1 new RF module, 0 old
    std::unique_ptr<tavimo::platform::SerialPort> m_hCom;
    unsigned char m_aucDongleIEEE[8] = {};
    std::atomic<int> m_nTotalActNodes{0};
    std::atomic<int> m_nTotalUnactNodes{0};
    NODEINFO m_astActNode[DONGLE_ACT_NODE_NUM] = {};
    NODEINFO m_astUnactNode[DONGLE_UNACT_NODE_NUM] = {};
    unsigned char m_aucSendBuf[DONGLE_SEND_BUF_LEN] = {};
    int m_nSendLen = 0;
    int m_nRecvLen = 0;
    unsigned char m_aucRecvBuf[DONGLE_RECV_BUF_LEN] = {};

private:
    friend unsigned DongleSignalDetech_ThreadFn(void *arg);

    // Files the node frames of the last reply.
    void ProcessRetMsg();
    void AddActNode(const NODEINFO &node);
    void AddUnactNode(const NODEINFO &node);
    // Copies a request into the send buffer and runs one exchange.
    void Exchange(const unsigned char *request, int length, int expect, int timeoutMs);
    void ForgetLocked();
    unsigned SignalThread();

    std::recursive_mutex m_exchangeLock;
    std::mutex m_stateLock;
    // Set while StartSet holds the port for the pairing dialog.
    bool m_bPairing = false;
    bool m_bSavedConnectNum = false;
    std::atomic<unsigned> m_nSignalThreadId{0};
};
extern PZNWireless g_cWireless;

// [0] the current channel (1..16, 0 unknown), [1..16] the level of channels
// 1..16 (higher is stronger). The signal thread writes it, the signal test
// page reads it without a lock; a repaint may mix two scans.
extern std::atomic<unsigned char> g_acDongleSignalValue[DONGLE_SIGNAL_VALUE_LEN];
// 1 asks the signal thread to end.
extern std::atomic<int> g_com_nDongleSignalStop;
unsigned DongleSignalDetech_ThreadFn(void *arg);
