// The access-point link against a loopback access point: finding it as the
// adapter's default gateway, reading and changing its settings, and keeping
// passwords out of the log.
#include <gtest/gtest.h>

#include <QFile>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "boardcomm/ap_link.h"
#include "boardcomm/com_device.h"
#include "boardcomm/nfc_channel.h"
#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"
#include "support/config_globals_guard.h"
#include "support/fake_access_point.h"
#include "support/fake_clock.h"
#include "support/fake_nfc_module.h"
#include "support/temp_folders.h"

using namespace tavimo::test;

namespace {

// Clears the whole field first, then copies at most size - 1 bytes, so the result always ends in a
// zero byte and longer text is cut; with a size of 4, "classroom" becomes "cla".
void Put(char *field, size_t size, const std::string &text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// Polls every 2 ms against the real steady clock, not the FakeClock, so waits for work done on
// other threads still run in real time. The condition is checked at least once, and the result is
// false only if it is still unmet after the deadline.
bool WaitFor(const std::function<bool()> &cond, int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Writes each byte as two upper-case hex digits and a space, so "Se" gives "53 65 "; four bytes
// hold "XX " and its terminator. This matches a byte dump of the text in the log.
std::string Hex(const std::string &text)
{
    std::string out;
    char b[4];
    for (unsigned char c : text) {
        std::snprintf(b, sizeof b, "%02X ", c);
        out += b;
    }
    return out;
}

// Points the link at the fake access point through its gateway system under the temp root, and
// seeds indexes 2..5 with the 2.4 GHz and 5 GHz SSID and password pairs that the read and set
// tests expect.
class APLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here ends SetUp early, so the system is never swapped. TearDown then
        // restores the record read before the swap.
        ASSERT_TRUE(ap.ok());
        // Saved before the swap so TearDown can restore it, also for tests that change the system
        // again with AP_SetSystem.
        m_saved = AP_GetSystem();
        AP_SetSystem(ap.gatewaySystem(root()));
        ap.setValue(2, "classroom");
        ap.setValue(3, "Secret-Pass-1");
        ap.setValue(4, "classroom-5G");
        ap.setValue(5, "Other-Pass-5");
    }
    void TearDown() override { AP_SetSystem(m_saved); }

    std::string root() const { return folders.root(); }
    std::string route(const std::vector<std::string> &lines, const std::string &name = "route")
    {
        return WriteRouteFile(root() + "/" + name, lines);
    }
    // The ndef and mac values are ones the link must not overwrite; the read test checks they
    // survive.
    APINFO readRecord()
    {
        APINFO r{};
        Put(r.ndef, sizeof r.ndef, "room-12");
        r.mac[0] = 0x02;
        r.mac[5] = 0x5A;
        return r;
    }

    ConfigGlobalsGuard settings;
    TempFolders folders;
    FakeClock clock;
    FakeAccessPoint ap;

private:
    APSYSTEM m_saved;
};

TEST_F(APLink, GatewayOfTheNamedAdapter)
{
    const std::string net = root() + "/net";
    struct Case {
        const char *name;
        std::vector<std::string> routes;
        std::string desc;
        std::string gateway;
    } cases[] = {
        {"by product",
         {"tvap0\t00000000\t010AA8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0"},
         "USB Ethernet",
         "192.168.10.1"},
        {"by driver", {"tvap0\t00000000\t010AA8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0"}, "cdc_ether", "192.168.10.1"},
        {"other adapter's route only",
         {"eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0"},
         "USB Ethernet",
         ""},
        {"case differs", {"tvap0\t00000000\t010AA8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0"}, "usb ethernet", ""},
        {"no default route", {"tvap0\t000AA8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0"}, "USB Ethernet", ""},
        {"route down", {"tvap0\t00000000\t010AA8C0\t0002\t0\t0\t600\t00000000\t0\t0\t0"}, "USB Ethernet", ""},
        {"lowest metric wins",
         {"tvap0\t00000000\t020AA8C0\t0003\t0\t0\t700\t00000000\t0\t0\t0",
          "tvap0\t00000000\t010AA8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0"},
         "USB Ethernet",
         "192.168.10.1"},
        {"unknown adapter", {"wlan9\t00000000\t010AA8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0"}, "USB Ethernet", ""},
        {"empty description", {"tvap0\t00000000\t010AA8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0"}, "", ""},
        {"malformed lines", {"tvap0 00000000", "garbage", ""}, "USB Ethernet", ""},
    };
    // Each line is a kernel route-table row: interface, destination, gateway as little-endian hex,
    // flags, then metric in the seventh field. 010AA8C0 read byte by byte backwards is
    // 192.168.10.1. A default route needs destination 00000000, and flag 0003 works where 0002
    // does not. The description must match exactly, case included.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AP_FindGateway(route(c.routes, "case"), net, c.desc), c.gateway);
    }
    // A route file that cannot be read gives an empty gateway rather than an error.
    EXPECT_EQ(AP_FindGateway(root() + "/missing", net, "USB Ethernet"), "");
    // Goes through the system installed in SetUp, which resolves to the loopback fake access
    // point.
    EXPECT_EQ(AP_GetGatewayIP(), "127.0.0.1");
}

TEST(APLocalAddress, PrefixIsMatchedAsWholeFields)
{
    struct Case {
        std::vector<std::string> addresses;
        std::string prefix, pick;
    } cases[] = {
        {{"192.168.1.5", "192.168.10.7"}, "192.168.10", "192.168.10.7"},
        {{"192.168.10.7", "192.168.1.5"}, "192.168.1", "192.168.1.5"},
        {{"192.168.10.7"}, "192.168.1", "127.0.0.1"},
        {{"10.0.0.2"}, "192.168.10", "127.0.0.1"},
        {{}, "192.168.10", "127.0.0.1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AP_PickLocalIP(c.addresses, c.prefix), c.pick) << c.prefix;
    // Even a prefix that matches no local address returns 0 and writes the loopback fallback into
    // the buffer.
    char ip[17];
    EXPECT_EQ(AP_GetLocalIP(ip, sizeof ip, "127.0.0"), 0);
    EXPECT_STREQ(ip, "127.0.0.1");
    EXPECT_EQ(AP_GetLocalIP(ip, sizeof ip, "198.51.100"), 0);
    EXPECT_STREQ(ip, "127.0.0.1");
}

TEST_F(APLink, ReadsTheAccessPointKeepingTheCallersNdefAndMac)
{
    ap.setValue(2, std::string(32, 'S') + "T"); // the 33rd character is cut
    ap.setValue(3, std::string(32, 'p'));       // 32 characters come back whole
    APINFO r = readRecord();
    ASSERT_EQ(GetAPParam_Start(&r), 0);
    EXPECT_STREQ(r.apip, "127.0.0.1");
    EXPECT_STREQ(r.localip, "127.0.0.1");
    EXPECT_EQ(std::string(r.ssid), std::string(32, 'S'));
    EXPECT_EQ(std::string(r.pwd), std::string(32, 'p'));
    EXPECT_STREQ(r.ssid_5G, "classroom-5G");
    EXPECT_STREQ(r.pwd_5G, "Other-Pass-5");
    EXPECT_STREQ(r.ndef, "room-12");
    EXPECT_EQ(r.mac[0], 0x02);
    EXPECT_EQ(r.mac[5], 0x5A);
    // One request per field, indexes 2..5 in that order; nothing is asked for ndef or mac.
    EXPECT_EQ(ap.gets(), (std::vector<int>{2, 3, 4, 5}));
    // A null record is refused with -1.
    EXPECT_EQ(GetAPParam_Start(nullptr), -1);
}

// Arrangements are never undone, so each later case also carries the earlier ones. "nobody
// listening" still has the empty SSID and the other adapter. Every failure returns 1 and leaves
// the caller's fields as they were.
TEST_F(APLink, ReadFailuresLeaveTheRecord)
{
    struct Case {
        const char *name;
        std::function<void()> arrange;
    } cases[] = {
        {"empty SSID", [&] { ap.setValue(2, ""); }},
        {"no gateway",
         [&] {
             APSYSTEM s = AP_GetSystem();
             s.adapterDesc = "Another Adapter";
             AP_SetSystem(s);
         }},
        {"nobody listening",
         [&] {
             APSYSTEM s = AP_GetSystem();
             s.port = 1; // nothing listens on loopback port 1
             AP_SetSystem(s);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        APINFO r = readRecord();
        Put(r.ssid, sizeof r.ssid, "kept");
        EXPECT_EQ(GetAPParam_Start(&r), 1);
        EXPECT_STREQ(r.ssid, "kept");
        EXPECT_STREQ(r.apip, "");
    }
}

// APInfo_Set stores the last known record, and SetAPParam_Start sends one set per field that
// differs from it.
TEST_F(APLink, OnlyChangedValuesAreSent)
{
    APINFO last{};
    Put(last.apip, sizeof last.apip, "127.0.0.1");
    Put(last.ssid, sizeof last.ssid, "classroom");
    Put(last.pwd, sizeof last.pwd, "Secret-Pass-1");
    Put(last.ssid_5G, sizeof last.ssid_5G, "classroom-5G");
    Put(last.pwd_5G, sizeof last.pwd_5G, "Other-Pass-5");
    APInfo_Set(last);
    APINFO changed = last;
    Put(changed.pwd_5G, sizeof changed.pwd_5G, "New-5G-Pass");
    EXPECT_EQ(SetAPParam_Start(&changed), 0);
    const auto sets = ap.sets();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].index, 5);
    // The frame is the start byte, two fixed bytes, the index, then the value padded with zeros up
    // to 40 bytes, and a closing byte: 41 bytes in all.
    std::vector<uint8_t> frame = {0x7E, 0x27, 0x03, 0x05};
    for (char c : std::string("New-5G-Pass"))
        frame.push_back(static_cast<uint8_t>(c));
    frame.resize(40, 0);
    frame.push_back(0x6F);
    EXPECT_EQ(sets[0].frame, frame);

    // Every field changed: indexes 2..5 in order.
    Put(changed.ssid, sizeof changed.ssid, "a");
    Put(changed.pwd, sizeof changed.pwd, "b");
    Put(changed.ssid_5G, sizeof changed.ssid_5G, "c");
    EXPECT_EQ(SetAPParam_Start(&changed), 0);
    std::vector<int> order;
    for (const auto &s : ap.sets())
        order.push_back(s.index);
    // ap.sets() keeps every set since SetUp, so the leading 5 is from the first call. The second
    // call sends all four fields, 5 again among them.
    EXPECT_EQ(order, (std::vector<int>{5, 2, 3, 4, 5}));
    EXPECT_EQ(SetAPParam_Start(nullptr), -1);
}

TEST_F(APLink, UnacknowledgedSetFailsAfter2000ms)
{
    ap.setAcknowledge(false);
    ASSERT_EQ(AP_Connect("127.0.0.1"), 0);
    // GetTickMs follows the link's own clock. The failure must come no sooner than 2000 ms and
    // within two polls after that.
    const int64_t start = GetTickMs();
    EXPECT_EQ(APParam_Set(2, "classroom"), 1);
    const int64_t waited = GetTickMs() - start;
    EXPECT_GE(waited, 2000);
    EXPECT_LT(waited, 2000 + 2 * AP_POLL_MS);
    ap.setAcknowledge(true);
    // The acknowledged retry succeeds, while a null value is refused with -1. The count of 2 shows
    // the fake recorded both sent sets, the unacknowledged one included.
    EXPECT_EQ(APParam_Set(2, "classroom"), 0);
    EXPECT_EQ(APParam_Set(2, nullptr), -1);
    AP_Disconnect();
    EXPECT_EQ(ap.sets().size(), 2u);

    // The same through the dialog's call.
    ap.setAcknowledge(false);
    APINFO changed{};
    Put(changed.apip, sizeof changed.apip, "127.0.0.1");
    Put(changed.ssid, sizeof changed.ssid, "other");
    // SetAPParam_Start passes the same timeout up as 1.
    EXPECT_EQ(SetAPParam_Start(&changed), 1);
}

// With port 1 every entry point that has to connect reports 1, and null arguments still give -1
// before any connection is tried.
TEST_F(APLink, FailedConnectionIsReported)
{
    APSYSTEM s = AP_GetSystem();
    s.port = 1;
    AP_SetSystem(s);
    APINFO changed{};
    Put(changed.apip, sizeof changed.apip, "127.0.0.1");
    Put(changed.ssid, sizeof changed.ssid, "other");
    EXPECT_EQ(SetAPParam_Start(&changed), 1);
    EXPECT_EQ(ExecuteAPScript_Start("127.0.0.1"), 1);
    APINFO last{};
    Put(last.apip, sizeof last.apip, "127.0.0.1");
    APInfo_Set(last);
    EXPECT_EQ(AP_ConnectTest(&last), 1);
    EXPECT_EQ(AP_ConnectTest(nullptr), -1);
    EXPECT_EQ(ExecuteAPScript_Start(nullptr), -1);
}

TEST_F(APLink, ScriptRunAndConnectionTest)
{
    // Returns 0 before the access point has seen the set, so the set is awaited on real time.
    // Index 1 carries the script's name.
    EXPECT_EQ(ExecuteAPScript_Start("127.0.0.1"), 0);
    EXPECT_TRUE(WaitFor([&] { return ap.sets().size() == 1; }, 30000));
    ASSERT_EQ(ap.sets().size(), 1u);
    EXPECT_EQ(ap.sets()[0].index, 1);
    EXPECT_EQ(ap.sets()[0].value, "internet.sh");
    APINFO last{};
    Put(last.apip, sizeof last.apip, "127.0.0.1");
    APInfo_Set(last);
    // AP_ConnectTest also completes in the background; the fake's connection count shows when it
    // has arrived.
    const int before = ap.connections();
    EXPECT_EQ(AP_ConnectTest(&last), 0);
    EXPECT_TRUE(WaitFor([&] { return ap.connections() == before + 1; }, 30000));
}

TEST_F(APLink, PasswordsNeverReachTheLog)
{
    const std::string pwd = "Secret-Pass-1", pwd5 = "Other-Pass-5", newPwd = "Fresh-Pass-2", newPwd5 = "Fresh-Pass-5";
    // Level 8 makes the read, the sets and the NFC save all write to the log. The log is flushed
    // and closed before the file is read.
    g_nDebugLevel = 8;
    ResetLogRun();
    APINFO r = readRecord();
    ASSERT_EQ(GetAPParam_Start(&r), 0);
    APInfo_Set(r);
    APINFO changed = r;
    Put(changed.pwd, sizeof changed.pwd, newPwd);
    Put(changed.pwd_5G, sizeof changed.pwd_5G, newPwd5);
    EXPECT_EQ(SetAPParam_Start(&changed), 0);
    // The same record into an NFC module.
    APInfo_Set(changed);
    FakeNfcModule module;
    COMDevice port;
    ASSERT_EQ(port.OpenCom(module.slavePath().c_str(), 115200, 8, '1', 'N'), 1);
    EXPECT_EQ(NFCCOM_SaveAPInfo(&port), 0);
    port.CloseCom();
    FlushDebugLog();
    CloseLogFiles();
    g_nDebugLevel = 0;

    QFile f(QString::fromStdString(folders.userConfig()) + "/debug_com.txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const std::string log = f.readAll().toStdString();
    // Finding the SSID proves the log holds these calls, so the checks for absent passwords cannot
    // pass on an empty file.
    EXPECT_NE(log.find("classroom"), std::string::npos) << "the log was written";
    for (const std::string &p : {pwd, pwd5, newPwd, newPwd5}) {
        EXPECT_EQ(log.find(p), std::string::npos) << p;
        // The first six bytes in hex also catch a password that was dumped as bytes rather than as
        // text, even in part.
        EXPECT_EQ(log.find(Hex(p.substr(0, 6))), std::string::npos) << p << " as hex";
    }
    // Clears the log run so later tests start with a fresh log.
    ResetLogRun();
}

} // namespace
