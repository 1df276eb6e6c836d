/*
 * Drives the USB interrupt device through a run-time library. OpenUSB builds the library's path in
 * the program's folder, loads the file, resolves its four calls and opens the device; CloseUSB
 * closes the device and unloads the library. Each CMD_ method goes through Exchange, which writes
 * a 4-byte command and then reads 8-byte replies for up to a second until that method's matcher
 * accepts one. A process-wide record of the last library file that failed to load, guarded by its
 * own mutex, keeps repeated scan passes from loading and logging the same file again. CMD_Detect
 * stores the board's receiver counts in two globals.
 */
#include "boardcomm/usb_device.h"

#include <QDateTime>
#include <QFileInfo>
#include <cstring>
#include <mutex>

#include "boardcomm/comm_helpers.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "foundation/ms_clock.h"

// Set only by a CMD_Detect whose reply was accepted; 0 until then.
int g_nIRUSBReadXCount = 0;
int g_nIRUSBReadYCount = 0;

namespace {

// Every reply read is 8 bytes: Exchange clears and reads that many on each try, and CMD_GetVer
// uses bytes up to index 7.
constexpr int kReplyLen = 8;
constexpr int kReplyWaitMs = 1000;
constexpr int kCloseSettleMs = 500;

// True when b is base itself, or base with the top bit or the top two bits set; for base 0x15 that
// is 0x15, 0x95 or 0xD5. The matchers below accept any of the three in reply byte 1.
bool OneOf(unsigned char b, unsigned char base)
{
    return b == base || b == (base | 0x80) || b == (base | 0xC0);
}

// Byte 0 of every accepted reply is 0xFF and byte 1 carries the command's code; the stop and start
// matchers also require 0x20 in byte 2.
bool StopReply(const unsigned char *r)
{
    return r[0] == 0xFF && OneOf(r[1], 0x15) && r[2] == 0x20;
}
// Bytes 2 to 7 carry the version, so only the first two bytes are checked.
bool VersionReply(const unsigned char *r)
{
    return r[0] == 0xFF && OneOf(r[1], 0x17);
}
// Only a reply that names the detect command: a stray acknowledgement of
// another command (byte 2 = 0x20) carries no counts.
bool DetectReply(const unsigned char *r)
{
    return r[0] == 0xFF && OneOf(r[1], 0x10);
}
bool StartReply(const unsigned char *r)
{
    return r[0] == 0xFF && OneOf(r[1], 0x16) && r[2] == 0x20;
}

// A plain file name: the library is loaded from the program's folder only.
bool PlainFileName(const char *name)
{
    // Refuses an empty name, any name containing '/', and the names "." and "..", so the path
    // joined in OpenUSB stays one entry of the program's folder.
    return name[0] != '\0' && std::strchr(name, '/') == nullptr && std::strcmp(name, ".") != 0 &&
           std::strcmp(name, "..") != 0;
}

// The library file the last load failed on, as it was then. Each scan pass
// asks for the library; while the file is absent, or is the same file that
// would not load, the pass neither loads again nor logs again.
struct FailedLoad {
    QString path;
    bool exists = false;
    // Stays -1, and the time stays invalid, when the file is absent, so two snapshots of the same
    // missing path compare equal.
    qint64 size = -1;
    QDateTime modified;
    bool operator==(const FailedLoad &o) const
    {
        return path == o.path && exists == o.exists && size == o.size && modified == o.modified;
    }
};
// Guards the two values below; OpenUSB takes it for each read and each write of them.
std::mutex g_failedLoadLock;
FailedLoad g_failedLoad;
bool g_haveFailedLoad = false;

// Snapshot of the path's existence, size and modification time; size and time are read only when
// the file exists.
FailedLoad LibraryFileState(const QString &path)
{
    const QFileInfo info(path);
    FailedLoad f;
    f.path = path;
    f.exists = info.exists();
    if (f.exists) {
        f.size = info.size();
        f.modified = info.lastModified();
    }
    return f;
}

} // namespace

USBDevice::USBDevice() = default;

USBDevice::~USBDevice()
{
    // Closing unloads the library, so the resolved calls are not left pointing into it after the
    // object goes.
    CloseUSB();
}

int USBDevice::OpenUSB()
{
    static const char *const fn = "USBDevice::OpenUSB";
    // Any library already loaded is closed and unloaded first, so a reopen starts with no handle
    // and the four pointers cleared.
    CloseUSB();
    // The setting is copied with a forced terminator, so a setting that fills its buffer still
    // yields a string; an empty setting falls back to the default name.
    char name[sizeof g_szIRUSBLibrary];
    std::memcpy(name, g_szIRUSBLibrary, sizeof name);
    name[sizeof name - 1] = '\0';
    if (name[0] == '\0')
        std::strcpy(name, IRUSB_DEFAULT_LIBRARY);
    const QString path = QString::fromLocal8Bit(g_szExeDir) + QLatin1Char('/') + QString::fromLocal8Bit(name);
    const QByteArray pathText = path.toLocal8Bit();
    // Checked on the name alone, before any file access and before the failed-load record is
    // consulted.
    if (!PlainFileName(name)) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "library name (%s) is not a file name", name);
        return -1;
    }
    const FailedLoad file = LibraryFileState(path);
    {
        std::lock_guard<std::mutex> g(g_failedLoadLock);
        // Same path, existence, size and time as the last failure: returns -1 at once, with no log
        // line.
        if (g_haveFailedLoad && g_failedLoad == file)
            return -1;
    }
    // Only the file itself: the toolkit would otherwise try further names
    // with prefixes and suffixes beside it.
    if (!file.exists) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "load (%s) failed: no such file", pathText.constData());
    } else {
        setFileName(path);
        // A success clears the failure record, so a later failure of the same file is logged
        // again.
        if (load()) {
            {
                std::lock_guard<std::mutex> g(g_failedLoadLock);
                g_haveFailedLoad = false;
            }
            return Resolve();
        }
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "load (%s) failed", pathText.constData());
    }
    // Both the missing-file case and a failed load reach here and record the file's state.
    std::lock_guard<std::mutex> g(g_failedLoadLock);
    g_failedLoad = file;
    g_haveFailedLoad = true;
    return -1;
}

int USBDevice::Resolve()
{
    static const char *const fn = "USBDevice::OpenUSB";
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "load (%s) success", fileName().toLocal8Bit().constData());
    // If any of the four names is missing, the result is 0 with the library still loaded; CloseUSB
    // or the next OpenUSB unloads it.
    m_usbOpen = reinterpret_cast<OpenFn>(resolve("usb_open"));
    m_usbRead = reinterpret_cast<IoFn>(resolve("usb_interrupt_read"));
    m_usbWrite = reinterpret_cast<IoFn>(resolve("usb_interrupt_write"));
    m_usbClose = reinterpret_cast<CloseFn>(resolve("usb_close"));
    if (!m_usbOpen || !m_usbRead || !m_usbWrite || !m_usbClose)
        return 0;
    // usb_open returns 0 for success, and only then is m_bOpen set; IsOpenUSB, and so every
    // Exchange, depends on that flag.
    const int r = m_usbOpen();
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "open 04d8 return (%d)", r);
    if (r != 0)
        return 0;
    m_bOpen = 1;
    return 1;
}

int USBDevice::CloseUSB()
{
    // usb_close and the 500 ms pause run only while a library is loaded; the pointers and the open
    // flag are reset either way, so CloseUSB may be called any number of times.
    if (isLoaded()) {
        if (m_usbClose)
            m_usbClose();
        SleepMs(kCloseSettleMs);
        unload();
    }
    m_usbOpen = nullptr;
    m_usbRead = nullptr;
    m_usbWrite = nullptr;
    m_usbClose = nullptr;
    m_bOpen = 0;
    return 1;
}

int USBDevice::ReadUSB(unsigned char *buffer, int length)
{
    // -1 for no buffer, a non-positive length or no resolved read call; otherwise the library's
    // count, capped at length.
    if (!buffer || length <= 0 || !m_usbRead)
        return -1;
    const int n = m_usbRead(reinterpret_cast<char *>(buffer), length);
    return n > length ? length : n; // never more than the buffer holds
}

int USBDevice::WriteUSB(const unsigned char *buffer, int length)
{
    if (!buffer || length <= 0 || !m_usbWrite)
        return 0;
    // The library's write takes a non-const pointer, so the caller's const bytes go through this
    // local copy; a request longer than 64 bytes returns 0 without a write.
    unsigned char copy[64];
    if (length > static_cast<int>(sizeof copy))
        return 0;
    std::memcpy(copy, buffer, static_cast<size_t>(length));
    return m_usbWrite(reinterpret_cast<char *>(copy), length);
}

int USBDevice::Exchange(const char *fn, unsigned char code, bool (*accept)(const unsigned char *reply),
                        unsigned char *reply)
{
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "[%s]Begin", fn);
    if (!IsOpenUSB()) {
        WriteDebugLog(LOG_COM, "USBDevice::SendCmd", LOG_LEVEL_NOTICE, "[USBDevice::SendCmd]IsOpenUSB failed");
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "[%s]send cmd failed.", fn);
        return 1;
    }
    // The command is the code, two 0xFF bytes, then the code minus 2: stop (0x15) sends 15 FF FF
    // 13 and detect (0x10) sends 10 FF FF 0E.
    const unsigned char cmd[4] = {code, 0xFF, 0xFF, static_cast<unsigned char>(code - 2)};
    WriteDebugLog(LOG_COM, "USBDevice::SendCmd", LOG_LEVEL_DETAIL,
                  "[USBDevice::SendCmd]write %d bytes(%02x,%02x,%02x,%02x) to device", 4, cmd[0], cmd[1], cmd[2],
                  cmd[3]);
    // Only a return of 0 from WriteUSB is treated as a failed write.
    const int written = WriteUSB(cmd, 4);
    if (written == 0) {
        WriteDebugLog(LOG_COM, "USBDevice::SendCmd", LOG_LEVEL_NOTICE, "[USBDevice::SendCmd]write failed, get (%d)",
                      written);
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "[%s]send cmd failed.", fn);
        return 1;
    }
    WriteDebugLog(LOG_COM, "USBDevice::SendCmd", LOG_LEVEL_DETAIL, "[USBDevice::SendCmd]write OK, return (%d)",
                  written);
    const int64_t start = GetTickMs();
    // Reads repeat for up to kReplyWaitMs. A reply that arrives but fails the matcher is skipped
    // and the next one is read, so stray reports do not end the wait.
    do {
        // Cleared before each read, so bytes left by an earlier or shorter read are never taken as
        // part of a reply.
        std::memset(reply, 0, kReplyLen);
        const int n = ReadUSB(reply, kReplyLen);
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL,
                      "[%s]from device read(%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x) %d bytes", fn, reply[0], reply[1],
                      reply[2], reply[3], reply[4], reply[5], reply[6], reply[7], n);
        if (n > 0 && accept(reply))
            return 0;
        if (n <= 0)
            SleepMs(1); // a library whose read returns at once must not spin
    } while (GetElapsedMs(start) < kReplyWaitMs);
    WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "[%s]waiting too long, give in to it.", fn);
    return 1;
}

int USBDevice::CMD_Stop()
{
    unsigned char r[kReplyLen];
    return Exchange("USBDevice::CMD_Stop", 0x15, &StopReply, r);
}

int USBDevice::CMD_GetVer(CONNECTINFO *conn)
{
    if (!conn) {
        WriteDebugLog(LOG_COM, "USBDevice::CMD_GetVer", LOG_LEVEL_NOTICE, "[USBDevice::CMD_GetVer]invalid parameter.");
        return 1;
    }
    unsigned char r[kReplyLen];
    if (Exchange("USBDevice::CMD_GetVer", 0x17, &VersionReply, r) != 0)
        return 1;
    // subType is bytes 2 and 3, high byte first (01 2C gives 300); the same bytes also start the
    // six-byte firmwareVersion copy of bytes 2 to 7.
    conn->subType = r[2] * 256 + r[3];
    for (int i = 0; i < 6; ++i)
        conn->firmwareVersion[i] = r[2 + i];
    return 0;
}

int USBDevice::CMD_Detect()
{
    unsigned char r[kReplyLen];
    if (Exchange("USBDevice::CMD_Detect", 0x10, &DetectReply, r) != 0)
        return 1;
    // Each count is two bytes, high byte first: bytes 3 and 4 give x, bytes 5 and 6 give y (00 50
    // gives 80). The counts change only when a detect reply was accepted.
    g_nIRUSBReadXCount = r[3] * 256 + r[4];
    g_nIRUSBReadYCount = r[5] * 256 + r[6];
    WriteDebugLog(LOG_COM, "USBDevice::CMD_Detect", LOG_LEVEL_DETAIL,
                  "[USBDevice::CMD_Detect]g_nIRUSBReadXCount[%d], g_nIRUSBReadYCount[%d].", g_nIRUSBReadXCount,
                  g_nIRUSBReadYCount);
    return 0;
}

int USBDevice::CMD_Start()
{
    unsigned char r[kReplyLen];
    return Exchange("USBDevice::CMD_Start", 0x16, &StartReply, r);
}
