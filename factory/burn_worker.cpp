/*
 * Runs one bootloader operation, connect, disconnect, burn or serial burn, on a thread of its own,
 * dispatching to the first-generation calls under protocol 1 and the second-generation ones under
 * protocol 2. The window creates each worker, keeps it in the matching global until it takes it
 * back, and polls the board layer's status while run works. BurnStatusName turns those status
 * codes into names for the window's messages.
 */
#include "factory/burn_worker.h"

#include "boardcomm/burn_connect.h"
#include "boardcomm/fu_bootloader.h"
#include "foundation/debug_log.h"

// Each global holds at most one worker; the window waits for and frees the old one before storing
// a new one.
MyThread *g_pConnectThread = nullptr;
MyThread *g_pDisconnectThread = nullptr;
MyThread *g_pBurnThread = nullptr;
MyThread *g_pBurnSerialThread = nullptr;

MyThread::MyThread(int operation, int protocol) : m_operation(operation), m_protocol(protocol) {}

MyThread::MyThread(int operation, int protocol, const QString &serial)
    : m_operation(operation), m_protocol(protocol), m_serial(serial)
{
}

MyThread::MyThread(int operation, int protocol, char *version, BOARDINFO *boardInfo)
    : m_operation(operation), m_protocol(protocol), m_version(version), m_boardInfo(boardInfo)
{
}

MyThread::MyThread(int operation, int protocol, const QByteArray &firmware, const BURNRECORD &record,
                   const BOARDINFO &special, int burnType)
    : m_operation(operation), m_protocol(protocol), m_burnType(burnType), m_firmware(firmware), m_record(record),
      m_special(special)
{
    // A shared copy that the window cannot change under the worker.
    m_firmware.detach();
}

MyThread::~MyThread()
{
    // Blocks until run returns, so deleting a worker never destroys a thread that is still
    // running.
    wait();
}

void MyThread::run()
{
    // Any protocol other than 1 or 2 makes every operation do nothing.
    const bool first = m_protocol == 1;
    const bool second = m_protocol == 2;
    switch (m_operation) {
    case Connect:
        if (first)
            FW_ConnectDevice(m_version, m_boardInfo);
        else if (second)
            FU_ConnectDevice(m_version, m_boardInfo);
        break;
    case Disconnect:
        // Both generations disconnect through the first-generation call.
        if (first || second)
            FW_DisConnectDevice();
        break;
    case Burn: {
        const auto *image = reinterpret_cast<const unsigned char *>(m_firmware.constData());
        if (first) {
            // The first generation takes the board information and the key table converted to key
            // positions; the second takes only the general configuration, whose key area
            // FillGeneralConfig already filled.
            const HOTKEYPOSINFO keys = KeyInfoToHotkeyPos(m_record.keys);
            FW_BurnToDevice(m_burnType, image, m_firmware.size(), &m_record.board, &m_special, &keys);
        } else if (second) {
            FU_BurnToDevice(m_burnType, image, m_firmware.size(), &m_record.general, &m_special);
        }
        break;
    }
    case BurnSerial: {
        // The encoded bytes live until the end of this case, so the pointer stays valid through
        // the call.
        const QByteArray sn = m_serial.toLocal8Bit();
        if (first)
            FW_BurnSNToDevice(sn.constData());
        else if (second)
            FU_BurnSNToDevice(sn.constData());
        break;
    }
    default: break;
    }
}

QString BurnStatusName(int code)
{
    static const char *const names[] = {"Success",
                                        "HIDHandShakeFailed",
                                        "WBHandShakeFailed",
                                        "BootloaderConnectFailed",
                                        "BootloaderDisconnectFailed",
                                        "BootloaderHandshakeFailed",
                                        "UpgradeCommandFailed",
                                        "DataPackageWriteFailed",
                                        "SwitchToBootloaderModeFailed",
                                        "HIDDetectFailed",
                                        "ReadConfigDataFailed",
                                        "WriteFlashFailed",
                                        nullptr,
                                        "BurnStartFailed",
                                        "BurnStartRetCodeErr",
                                        "BurnFailed",
                                        "BurnRetCodeErr",
                                        "BurnEndFailed",
                                        "BurnEndRetCodeErr"};
    // Codes outside the table and the empty slot at 12 give an empty name; example: 3 gives
    // "BootloaderConnectFailed".
    if (code < 0 || code >= static_cast<int>(sizeof names / sizeof names[0]) || !names[code])
        return QString();
    return QString::fromLatin1(names[code]);
}
