// What every HID reader thread shares: the start (slot, open, driver mode),
// the two pen-up clocks, the silence limit and the end (no-driver mode,
// close, disconnection). Each reader gives its own limits and parser.
#pragma once

#include <cstdint>

#include "boardcomm/hid_transport.h"
#include "foundation/connect_info.h"

// Where the readers of the board kinds differ from the skeleton's start and end.
struct HidReaderOptions {
    int beginSleepMs = 250;
    // Work modes sent, in order, once the device is open (-1: none).
    int startModes[2] = {3, -1};
    // false: a refused start mode is not a failure.
    bool checkStartModes = true;
    int endSleepMs = 60;
    // false: the board is left in its mode at the end.
    bool endNoDriver = true;
};

class HidReaderSkeleton {
public:
    // fn: the reader's name in its log lines.
    HidReaderSkeleton(const char *fn, CONNECTINFO *conn, int penUpMs, int silenceMs);
    HidReaderSkeleton(const char *fn, CONNECTINFO *conn, int penUpMs, int silenceMs, const HidReaderOptions &options);

    // Steps before the loop: 1 when the thread must return 1 (nothing to
    // clean up or the board was disconnected), -1 when the board could not be
    // put into driver mode (the thread returns 0), 0 running.
    int Start();
    // True while the record's stop flag is 2 or more.
    bool Running() const;
    // Writes to the board took time: count it neither as silence nor as a lifted pen.
    void WroteToBoard();
    // First pen-up test, before each read.
    void PenUpAfterLastContact();
    // The same test measured from the last report of any kind (boards whose
    // reports carry no contact/release distinction).
    void PenUpAfterLastReport();
    // A report that ends the stroke without a pen-left event.
    void MarkPenUp() { m_penUp = true; }
    // A report was parsed: heartbeat says whether it was only a heartbeat,
    // contact whether it put a contact down.
    void OnReport(bool heartbeat, bool contact);
    // No report within the read wait. false when the thread must leave the
    // loop (silence limit reached and keepAlive false).
    // dueInMs: how soon the reader has something of its own to do (a
    // heartbeat to send); the pause ends by then.
    bool OnSilence(bool keepAlive, int64_t dueInMs = INT64_MAX);
    // Steps after the loop.
    void End();

    HIDDevice &Device() { return m_device; }
    const char *Path() const { return m_path; }
    int Seq() const { return m_seq; }
    int ComNo() const { return m_comNo; }
    CONNECTINFO *Conn() const { return m_conn; }
    bool PenUp() const { return m_penUp; }

private:
    const char *m_fn;
    CONNECTINFO *m_conn;
    int m_penUpMs;
    int m_silenceMs;
    HidReaderOptions m_options;
    int m_seq = -1;
    int m_comNo = 0;
    int m_subType = 0;
    char m_path[CONNECT_DEVICE_NAME_LEN] = {};
    HIDDevice m_device;
    bool m_penUp = true;
    int64_t m_preTime = 0;
    int64_t m_lastPenDownTime = 0;
};
