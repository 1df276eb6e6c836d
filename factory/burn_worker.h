// The firmware tool's worker: one bootloader operation on a thread of its
// own, so that the window stays responsive while the board is talked to.
// The window learns the outcome from the status values of the board layer
// and takes the worker back (joins and frees it) once that status is final.
#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>

#include "factory/burn_record.h"

class MyThread : public QThread {
public:
    enum Operation { Connect = 0, Disconnect = 1, Burn = 2, BurnSerial = 3 };

    // Disconnect.
    MyThread(int operation, int protocol);
    // Burn the serial number alone.
    MyThread(int operation, int protocol, const QString &serial);
    // Connect: the worker writes the version text (32 characters) and, under
    // protocol 1, the board's configuration; the window reads both only
    // after the connect status has become final.
    MyThread(int operation, int protocol, char *version, BOARDINFO *boardInfo);
    // Burn: the worker's copies are taken here.
    MyThread(int operation, int protocol, const QByteArray &firmware, const BURNRECORD &record,
             const BOARDINFO &special, int burnType);
    ~MyThread() override;

    int operation() const { return m_operation; }

protected:
    void run() override;

private:
    int m_operation;
    int m_protocol;
    int m_burnType = 0;
    QByteArray m_firmware;
    BURNRECORD m_record{};
    BOARDINFO m_special{};
    QString m_serial;
    char *m_version = nullptr;
    BOARDINFO *m_boardInfo = nullptr;
};

// The newest worker of each operation (null once it has been taken back).
extern MyThread *g_pConnectThread;
extern MyThread *g_pDisconnectThread;
extern MyThread *g_pBurnThread;
extern MyThread *g_pBurnSerialThread;

// The name of a bootloader status code ("Success", "HIDHandShakeFailed", ...);
// empty for a code without one (12, or outside 0..18).
QString BurnStatusName(int code);
