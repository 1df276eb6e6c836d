// The NFC module some EM boards carry on a serial port of their own: the
// driver stores the access point's Wi-Fi settings and a projector's serial
// control codes in it, and it reports its type and the ids of the tags it
// reads. The EM handshake finds it and starts NFCCOM_ProcThread; the dialogs
// ask for writes through the _Start/_Status pairs and the thread does them.
#pragma once

#include <atomic>

#include "foundation/projector_info.h"

class COMDevice;

constexpr int NFC_BAUD = 115200;
constexpr int NFC_MAX_DATA = 122;
constexpr int NFC_RSP_LEN = 7;
constexpr int NFC_CHUNK_LEN = 45;
constexpr int NFC_ID_LEN = 32;
// The longest tag id handed on.
constexpr int NFC_ID_MAX_CHARS = 31;

// Requests to the module.
enum NFCCommand {
    NFC_CMD_SSID = 0x65,
    NFC_CMD_PWD = 0x66,
    NFC_CMD_IP_NDEF = 0x67,
    NFC_CMD_SSID_5G = 0x68,
    NFC_CMD_PWD_5G = 0x69,
    NFC_CMD_END = 0x6F,
    NFC_CMD_PJT_SERIAL = 0x91,
    NFC_CMD_PJT_POWER_ON = 0x92, // 0x92..0x99: the command slots in wire order
};

// The type the module reports (0 until it does).
extern std::atomic<int> g_com_nNFCModuleType;
// The last tag id (zero-terminated).
extern char g_com_szNFCId[NFC_ID_LEN];
// Request flags: 1 pending, 0 done, 2 failed or no module, -1 idle after the
// thread ended (and at start).
extern std::atomic<int> g_com_nSaveAPInfoStatus;
extern std::atomic<int> g_com_nSavePjtInfoStatus;
// The projector record waiting to be written; complete before its flag is 1.
extern PROJECTORINFO g_com_stNFCProjectorInfo;

// One request: 0 written and confirmed; 1 not written ("write ssid failed");
// 2 written twice and never confirmed; -1 bad arguments.
int NFCCOM_Write(const unsigned char *data, COMDevice *port, int command, int length);
// The 7-byte confirmation: 0 when its byte 4 is the command, else 1.
int NFCCOM_CheckRspData(COMDevice *port, int command);
// An access-point request built from g_stAPInfo, written like NFCCOM_Write;
// 1 for a command that is not one.
int NFCCOM_WriteAP(COMDevice *port, int command);
// 0, or the first failing step's result.
int NFCCOM_SaveAPInfo(COMDevice *port);
// 0, the first failing step's result, -1 for bad arguments.
int NFCCOM_SaveProjectorInfo(COMDevice *port, const PROJECTORINFO *info);
// Module data (frames from a 7E): 1, -1 for fewer than 5 bytes.
int NFCCOM_ProcessData(const unsigned char *data, int count);
// The module's thread (declared with the EM handshake that starts it).
int NFCCOM_ProcThread();

int SaveAPInfoToNFC_Start();
int SaveAPInfoToNFC_Status();
int SetProjectorParamToNFC_Start(const PROJECTORINFO &info);
int SetProjectorParamToNFC_Status();
