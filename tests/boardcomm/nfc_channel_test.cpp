// The NFC module's channel against a pseudo-terminal module: the request
// frames and sequences, the confirmation rule, the module's data frames, and
// the thread with its request flags.
#include <gtest/gtest.h>

#include <QFile>
#include <atomic>
#include <cstring>
#include <thread>

#include "boardcomm/ap_link.h"
#include "boardcomm/com_device.h"
#include "boardcomm/em_board.h"
#include "boardcomm/nfc_channel.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "support/config_globals_guard.h"
#include "support/fake_access_point.h"
#include "support/fake_nfc_module.h"
#include "support/pipeline_harness.h"
#include "support/recording_launcher.h"
#include "support/temp_folders.h"

using namespace tavimo::test;
using Bytes = std::vector<uint8_t>;

namespace {

// Builds a request frame: 0x7E, the length data + 4 in little-endian order, 0x7A, the command, the
// data, then 0xCE. For a 34-byte field the length is 38 (0x26) and the frame is 40 bytes. With no
// data the frame is 7E 04 00 7A cmd CE.
Bytes Request(int command, const Bytes &data)
{
    const size_t len = data.size() + 4;
    Bytes f = {0x7E, static_cast<uint8_t>(len & 0xFF), static_cast<uint8_t>(len >> 8), 0x7A,
               static_cast<uint8_t>(command)};
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(0xCE);
    return f;
}

// "n:" then text zero padded to width.
Bytes Field(char tag, const std::string &text, size_t width)
{
    // Text longer than width is cut at width bytes; shorter text is padded with zeros.
    Bytes b = {static_cast<uint8_t>(tag), ':'};
    for (size_t i = 0; i < width; ++i)
        b.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
    return b;
}

Bytes Cat(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Fills a fixed char field with text, zeroing it first and copying at most size - 1 bytes, so the
// field always ends in a zero.
void Put(char *field, size_t size, const std::string &text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// Each test gets a pseudo-terminal module, a pipeline harness, a recording launcher and temp
// folders. The fixture saves and restores the NFC globals and the access-point system that the
// channel reads.
class NfcChannel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(module.ok());
        m_savedKind = g_com_nNFCDevType;
        std::memcpy(m_savedName, g_com_szNFCComName, sizeof m_savedName);
        g_com_nNFCDevType = 0;
        g_com_nNFCModuleType = 0;
        g_com_nSaveAPInfoStatus = -1;
        g_com_nSavePjtInfoStatus = -1;
        std::memset(g_com_szNFCId, 0, sizeof g_com_szNFCId);
        // The launcher checks below expect this path as the started program.
        std::strcpy(g_szAppPath, "/opt/wb");
        m_savedSystem = AP_GetSystem();
        // No access point unless a test provides one.
        APSYSTEM none;
        // A route file with only its header gives no gateway, so no access point is found.
        none.routeFile = folders.write("net/route", "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\n");
        none.netClassDir = folders.root() + "/net";
        AP_SetSystem(none);
        APINFO ap{};
        Put(ap.ssid, sizeof ap.ssid, "classroom");
        Put(ap.pwd, sizeof ap.pwd, "Secret-Pass-1");
        Put(ap.localip, sizeof ap.localip, "192.168.10.7");
        Put(ap.ndef, sizeof ap.ndef, "room-12");
        // The settings' access-point record that the sequences send unless a test changes it.
        APInfo_Set(ap);
    }
    void TearDown() override
    {
        port.CloseCom();
        AP_SetSystem(m_savedSystem);
        g_com_nNFCDevType = m_savedKind;
        std::memcpy(g_com_szNFCComName, m_savedName, sizeof m_savedName);
        g_com_nSaveAPInfoStatus = -1;
        g_com_nSavePjtInfoStatus = -1;
        g_com_nNFCModuleType = 0;
    }
    // OpenCom returns 1 once the pseudo-terminal's slave side is open at 115200 baud.
    void open() { ASSERT_EQ(port.OpenCom(module.slavePath().c_str(), 115200, 8, '1', 'N'), 1); }

    // The thread on the module's line with a board in the pool; returns once
    // it runs. endThread() empties the pool and joins it.
    void startThread()
    {
        // A device type of 2 and the module's path make the thread open this line as the NFC port.
        g_com_nNFCDevType = 2;
        std::snprintf(g_com_szNFCComName, sizeof g_com_szNFCComName, "%s", module.slavePath().c_str());
        TestBoard board;
        board.comNo = 1;
        board.boardType = 1;
        board.connectType = 0;
        board.baudrate = 115200;
        // The thread runs only while the pool holds a board, so one is connected first.
        ASSERT_EQ(h.connect(board, false), 0);
        // m_threadResult stays -100 until the thread returns.
        m_thread = std::thread([this] { m_threadResult = NFCCOM_ProcThread(); });
    }
    int endThread()
    {
        // Emptying the pool is what makes the thread return, so the join cannot come before it.
        h.disconnect(1);
        if (m_thread.joinable())
            m_thread.join();
        return m_threadResult.load();
    }
    template <class Cond>
    static bool RealWait(Cond cond, int ms = 30000)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!cond()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    ConfigGlobalsGuard settings;
    TempFolders folders;
    PipelineHarness h;
    RecordingLauncher launcher;
    FakeNfcModule module;
    COMDevice port;
    std::thread m_thread;
    std::atomic<int> m_threadResult{-100};

private:
    int m_savedKind = 0;
    char m_savedName[sizeof g_com_szNFCComName] = {};
    APSYSTEM m_savedSystem;
};

// Steps 0x68 (5 GHz name) and 0x69 (5 GHz password) are sent only when their fields are set, and
// 0x6F always closes the sequence. module.clear() runs in each pass, so r holds the third case's
// six requests.
TEST_F(NfcChannel, AccessPointSequenceSendsThe5GHzStepsOnlyWhenSet)
{
    open();
    struct Case {
        const char *ssid5G, *pwd5G;
        std::vector<int> commands;
    } cases[] = {
        {"", "", {0x65, 0x66, 0x67, 0x6F}},
        {"classroom-5G", "", {0x65, 0x66, 0x67, 0x68, 0x6F}},
        {"classroom-5G", "Other-Pass-5", {0x65, 0x66, 0x67, 0x68, 0x69, 0x6F}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ssid5G);
        APINFO ap = APInfo_Get();
        Put(ap.ssid_5G, sizeof ap.ssid_5G, c.ssid5G);
        Put(ap.pwd_5G, sizeof ap.pwd_5G, c.pwd5G);
        APInfo_Set(ap);
        module.clear();
        EXPECT_EQ(NFCCOM_SaveAPInfo(&port), 0);
        EXPECT_EQ(module.commands(), c.commands);
    }
    const auto r = module.requests();
    EXPECT_EQ(r[0], Request(0x65, Field('0', "classroom", 32)));
    EXPECT_EQ(r[0].size(), 40u);
    // The 32-byte field plus its two tag bytes is 34, and the length with 4 added is 38 = 0x26.
    EXPECT_EQ(r[0][1], 0x26);
    EXPECT_EQ(r[1], Request(0x66, Field('1', "Secret-Pass-1", 32)));
    // The local address and the NDEF text are joined without a separator in one 42-byte field.
    EXPECT_EQ(r[2], Request(0x67, Field('2', "192.168.10.7room-12", 42)));
    EXPECT_EQ(r[2].size(), 50u);
    EXPECT_EQ(r[3], Request(0x68, Field('7', "classroom-5G", 32)));
    EXPECT_EQ(r[4], Request(0x69, Field('8', "Other-Pass-5", 32)));
    EXPECT_EQ(r[5], (Bytes{0x7E, 0x04, 0x00, 0x7A, 0x6F, 0xCE}));
}

TEST_F(NfcChannel, AddressAndNdefTextAreCutAt42Bytes)
{
    open();
    APINFO ap = APInfo_Get();
    Put(ap.localip, sizeof ap.localip, "192.168.100.200"); // 15
    Put(ap.ndef, sizeof ap.ndef, std::string(32, 'n'));    // 15 + 32 = 47 > 42
    APInfo_Set(ap);
    EXPECT_EQ(NFCCOM_WriteAP(&port, 0x67), 0);
    // 15 address bytes leave 27 for the NDEF text, so 5 of its 32 n's are dropped.
    EXPECT_EQ(module.requests().at(0), Request(0x67, Field('2', "192.168.100.200" + std::string(27, 'n'), 42)));
    // A command outside the access-point set returns 1.
    EXPECT_EQ(NFCCOM_WriteAP(&port, 0x70), 1) << "not an access-point command";
}

// A command is sent at most twice. It succeeds when either try is confirmed, and returns 2 when
// neither is. The wait covers commands the module may record after the write has returned.
TEST_F(NfcChannel, ConfirmationRule)
{
    open();
    struct Case {
        const char *name;
        FakeNfcModule::Confirm confirm;
        int result;
        std::vector<int> commands;
    } cases[] = {
        {"confirmed", FakeNfcModule::Confirm::Always, 0, {0x6F}},
        {"confirmed on the retry", FakeNfcModule::Confirm::SecondTry, 0, {0x6F, 0x6F}},
        {"never confirmed", FakeNfcModule::Confirm::Never, 2, {0x6F, 0x6F}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        module.setConfirm(c.confirm);
        module.clear();
        // Null data with a length of 0 is a valid request with an empty body.
        EXPECT_EQ(NFCCOM_Write(nullptr, &port, 0x6F, 0), c.result);
        EXPECT_TRUE(RealWait([&] { return module.commands().size() >= c.commands.size(); }, 30000));
        EXPECT_EQ(module.commands(), c.commands);
    }
    // A sequence ends at its first step the module never confirms.
    module.clear();
    // A sequence stops at its first unconfirmed step: 0x65 tried twice, and nothing after it.
    EXPECT_EQ(NFCCOM_SaveAPInfo(&port), 2);
    EXPECT_EQ(module.commands(), (std::vector<int>{0x65, 0x65}));
}

TEST_F(NfcChannel, BadArgumentsAndAPortThatCannotBeWritten)
{
    open();
    const unsigned char data[1] = {0};
    // Bad arguments give -1 before anything is sent: a null port, a negative length, a length of
    // 123, or null data with a nonzero length. A null projector record also gives -1.
    EXPECT_EQ(NFCCOM_Write(data, nullptr, 0x65, 1), -1);
    EXPECT_EQ(NFCCOM_Write(data, &port, 0x65, -1), -1);
    EXPECT_EQ(NFCCOM_Write(data, &port, 0x65, 123), -1);
    EXPECT_EQ(NFCCOM_Write(nullptr, &port, 0x65, 3), -1);
    EXPECT_EQ(NFCCOM_SaveProjectorInfo(&port, nullptr), -1);
    COMDevice closed;
    // A closed port gives 1 for a single write and for both sequences, and nothing reaches the
    // module.
    EXPECT_EQ(NFCCOM_Write(data, &closed, 0x65, 1), 1);
    EXPECT_EQ(NFCCOM_SaveAPInfo(&closed), 1);
    PROJECTORINFO p;
    EXPECT_EQ(NFCCOM_SaveProjectorInfo(&closed, &p), 1);
    EXPECT_TRUE(module.requests().empty());
}

TEST_F(NfcChannel, ProjectorSequenceSendsEachSlotByItsCount)
{
    open();
    PROJECTORINFO p;
    std::strcpy(p.name, "Model A");
    const Bytes serial = {0x00, 0x08, 0x01, 0x80, 0x25, 0x00}; // no parity, 8 bits, 1 stop, 9600
    // serial[0] holds the byte count, and the bytes follow it.
    p.serial[0] = 6;
    std::memcpy(p.serial + 1, serial.data(), serial.size());
    ProjectorSlot_SetCode(p.cmd[PJT_POWER_ON], "02 50 4F 4E 03");
    ProjectorSlot_SetCode(p.cmd[PJT_POWER_OFF], "02 50 4F 46 03");
    // RGBInput stays empty: count 0.
    ProjectorSlot_SetCode(p.cmd[PJT_HDM_INPUT], "AA");
    // Each slot holds a count byte and then up to 31 bytes. A count of 0 sends a frame with no
    // data, and a count of 200 sends 31 bytes.
    p.cmd[PJT_STANDBY_NORMAL][0] = 200; // a count beyond the slot is held to its 31 bytes
    std::memset(p.cmd[PJT_STANDBY_NORMAL] + 1, 0x11, 31);
    EXPECT_EQ(NFCCOM_SaveProjectorInfo(&port, &p), 0);
    const auto r = module.requests();
    ASSERT_EQ(r.size(), 10u);
    // 0x91 carries the serial settings, 0x92 to 0x99 carry one slot each in order, and 0x6F closes
    // the sequence: ten requests.
    EXPECT_EQ(module.commands(), (std::vector<int>{0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x6F}));
    EXPECT_EQ(r[0], Request(0x91, serial));
    EXPECT_EQ(r[1], Request(0x92, {0x02, 0x50, 0x4F, 0x4E, 0x03}));
    EXPECT_EQ(r[2], Request(0x93, {0x02, 0x50, 0x4F, 0x46, 0x03}));
    EXPECT_EQ(r[3], (Bytes{0x7E, 0x04, 0x00, 0x7A, 0x94, 0xCE}));
    EXPECT_EQ(r[4], Request(0x95, {0xAA}));
    EXPECT_EQ(r[5], Request(0x96, Bytes(31, 0x11)));
    EXPECT_EQ(r[9], (Bytes{0x7E, 0x04, 0x00, 0x7A, 0x6F, 0xCE}));
}

// Codes are trimmed and split on single blanks, so a double blank yields an empty token stored as
// 0, and a token that is not hex also becomes 0. The bytes after the count are zeroed; the 0x5A
// prefill checks this. The first byte is the count.
TEST(ProjectorSlot, CodeTextsFillTheSlot)
{
    struct Case {
        QString code;
        Bytes slot; // count and bytes
    } cases[] = {
        {"02 50 4f 4E 03", {5, 0x02, 0x50, 0x4F, 0x4E, 0x03}},
        {"  0d  ", {1, 0x0D}},
        {"01  02", {3, 0x01, 0x00, 0x02}}, // an empty token is a 0
        {"zz 7", {2, 0x00, 0x07}},
        {"", {0}},
        {"   ", {0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        unsigned char slot[PROJECTOR_SLOT_LEN];
        std::memset(slot, 0x5A, sizeof slot); // left from an earlier code
        ProjectorSlot_SetCode(slot, c.code);
        Bytes expected = c.slot;
        expected.resize(PROJECTOR_SLOT_LEN, 0);
        EXPECT_EQ(Bytes(slot, slot + PROJECTOR_SLOT_LEN), expected);
    }
    QStringList tokens;
    for (int i = 0; i < 40; ++i)
        tokens << QString::number(i + 1, 16);
    unsigned char slot[PROJECTOR_SLOT_LEN] = {};
    // 40 tokens are cut to 31. The return value and slot[0] are 31, and slot[31] holds the 31st
    // token, "1f" = 31.
    EXPECT_EQ(ProjectorSlot_SetCode(slot, tokens.join(' ')), 31);
    EXPECT_EQ(slot[0], 31);
    EXPECT_EQ(slot[31], 31);
}

// A type frame sets g_com_nNFCModuleType. An id frame starts the program with -nfcstr and the id,
// and copies the id to g_com_szNFCId, only when the module is of type 2. Ids that are empty,
// longer than 31 characters, or that hold a blank, a ';' or a quote start nothing.
TEST_F(NfcChannel, ModuleDataFrames)
{
    const Bytes type2 = FakeNfcModule::TypeFrame(2), type1 = FakeNfcModule::TypeFrame(1);
    struct Case {
        const char *name;
        Bytes chunk;
        int moduleType;
        QStringList started; // arguments of the application start, empty for none
    } cases[] = {
        {"type then id in one chunk", Cat(type2, FakeNfcModule::IdFrame("04A1B2C3D4")), 2, {"-nfcstr", "04A1B2C3D4"}},
        {"id while the module is of type 1", Cat(type1, FakeNfcModule::IdFrame("04A1B2C3D4")), 1, {}},
        {"31 characters", Cat(type2, FakeNfcModule::IdFrame(std::string(31, 'F'))), 2, {"-nfcstr", QString(31, 'F')}},
        {"32 characters", Cat(type2, FakeNfcModule::IdFrame(std::string(32, 'F'))), 2, {}},
        {"blank", Cat(type2, FakeNfcModule::IdFrame("04A1 B2")), 2, {}},
        {"shell text", Cat(type2, FakeNfcModule::IdFrame("a;rm -rf ~")), 2, {}},
        {"quote", Cat(type2, FakeNfcModule::IdFrame("ab\"cd")), 2, {}},
        {"empty", Cat(type2, FakeNfcModule::IdFrame("")), 2, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A recorder per case, so each case counts only its own starts.
        RecordingLauncher starts;
        g_com_nNFCModuleType = 0;
        // Each whole chunk is handled with a result of 1, whether it starts the program or not.
        EXPECT_EQ(NFCCOM_ProcessData(c.chunk.data(), static_cast<int>(c.chunk.size())), 1);
        EXPECT_EQ(g_com_nNFCModuleType.load(), c.moduleType);
        if (c.started.isEmpty()) {
            EXPECT_TRUE(starts.starts().empty());
        } else {
            ASSERT_EQ(starts.starts().size(), 1u);
            EXPECT_EQ(starts.starts()[0].program, "/opt/wb");
            EXPECT_EQ(starts.starts()[0].arguments, c.started);
            EXPECT_EQ(QString::fromLatin1(g_com_szNFCId), c.started[1]);
        }
    }
    // An id frame cut short by the chunk, and a chunk of fewer than 5 bytes.
    RecordingLauncher starts;
    Bytes cut = FakeNfcModule::IdFrame("04A1B2C3D4");
    cut.resize(30);
    // A cut-off id frame is still handled (1) but starts nothing, while a 4-byte chunk returns -1.
    EXPECT_EQ(NFCCOM_ProcessData(cut.data(), static_cast<int>(cut.size())), 1);
    EXPECT_EQ(NFCCOM_ProcessData(type2.data(), 4), -1);
    EXPECT_TRUE(starts.starts().empty());
}

TEST_F(NfcChannel, RequestsWithoutAModuleFail)
{
    PROJECTORINFO p;
    std::strcpy(p.name, "Model A");
    // With no module (device type 0), both starts return 1 and their status reads 2.
    EXPECT_EQ(SetProjectorParamToNFC_Start(p), 1);
    EXPECT_EQ(SetProjectorParamToNFC_Status(), 2);
    EXPECT_EQ(SaveAPInfoToNFC_Start(), 1);
    EXPECT_EQ(SaveAPInfoToNFC_Status(), 2);
}

TEST_F(NfcChannel, PortThatFailsToOpenClearsTheModule)
{
    g_com_nNFCDevType = 2;
    g_com_nSaveAPInfoStatus = 1;
    std::strcpy(g_com_szNFCComName, (folders.root() + "/no-such-port").c_str());
    // When the port cannot be opened, the thread returns 1, clears the device type and port name,
    // and sets a pending access-point status of 1 back to -1.
    EXPECT_EQ(NFCCOM_ProcThread(), 1);
    EXPECT_EQ(g_com_nNFCDevType, 0) << "the scan may find the module again";
    EXPECT_STREQ(g_com_szNFCComName, "");
    EXPECT_EQ(SaveAPInfoToNFC_Status(), -1);
}

// The thread serves one request at a time. A projector write sends the full ten commands, and the
// access-point write sends four with no 5 GHz fields. Module frames arriving between requests
// still start the program. Once the pool empties, the thread returns 0, clears the device type and
// sets both statuses to -1.
TEST_F(NfcChannel, ThreadServesRequestsAndTagsUntilThePoolEmpties)
{
    startThread();
    // Nothing to read from the access point: nothing is written at start.
    PROJECTORINFO p;
    std::strcpy(p.name, "Model A");
    p.serial[0] = 6;
    ProjectorSlot_SetCode(p.cmd[PJT_POWER_ON], "01 02");
    ASSERT_EQ(SetProjectorParamToNFC_Start(p), 0);
    // The status reads 1 while a request is being written, then 0 for success or 2 for failure.
    EXPECT_TRUE(RealWait([] { return SetProjectorParamToNFC_Status() != 1; }));
    EXPECT_EQ(SetProjectorParamToNFC_Status(), 0);
    EXPECT_EQ(module.commands().size(), 10u);

    module.clear();
    ASSERT_EQ(SaveAPInfoToNFC_Start(), 0);
    EXPECT_TRUE(RealWait([] { return SaveAPInfoToNFC_Status() != 1; }));
    EXPECT_EQ(SaveAPInfoToNFC_Status(), 0);
    EXPECT_EQ(module.commands(), (std::vector<int>{0x65, 0x66, 0x67, 0x6F}));

    // A module that stops confirming fails the request.
    module.setConfirm(FakeNfcModule::Confirm::Never);
    ASSERT_EQ(SetProjectorParamToNFC_Start(p), 0);
    EXPECT_TRUE(RealWait([] { return SetProjectorParamToNFC_Status() != 1; }));
    EXPECT_EQ(SetProjectorParamToNFC_Status(), 2);

    // Type and id in one read.
    module.send(Cat(FakeNfcModule::TypeFrame(2), FakeNfcModule::IdFrame("04A1B2C3D4")));
    EXPECT_TRUE(RealWait([&] { return !launcher.starts().empty(); }));
    ASSERT_EQ(launcher.starts().size(), 1u);
    EXPECT_EQ(launcher.starts()[0].arguments, (QStringList{"-nfcstr", "04A1B2C3D4"}));
    EXPECT_EQ(g_com_nNFCModuleType.load(), 2);

    EXPECT_EQ(endThread(), 0);
    EXPECT_EQ(g_com_nNFCDevType, 0);
    EXPECT_EQ(SaveAPInfoToNFC_Status(), -1);
    EXPECT_EQ(SetProjectorParamToNFC_Status(), -1);
}

TEST_F(NfcChannel, ThreadWritesTheAccessPointItReadsAtStart)
{
    FakeAccessPoint ap;
    ASSERT_TRUE(ap.ok());
    ap.setValue(2, "hall");
    ap.setValue(3, "Hall-Pass-3");
    // The access point found through this system is read when the thread starts; its name and
    // password replace the settings' values, and the settings are written to the module.
    AP_SetSystem(ap.gatewaySystem(folders.root() + "/ap"));
    startThread();
    EXPECT_TRUE(RealWait([] { return SaveAPInfoToNFC_Status() == 0; }));
    const auto r = module.requests();
    ASSERT_EQ(module.commands(), (std::vector<int>{0x65, 0x66, 0x67, 0x6F}));
    EXPECT_EQ(r[0], Request(0x65, Field('0', "hall", 32)));
    EXPECT_EQ(r[1], Request(0x66, Field('1', "Hall-Pass-3", 32)));
    // The address on the access point's network, then the settings' NDEF text.
    EXPECT_EQ(r[2], Request(0x67, Field('2', "127.0.0.1room-12", 42)));
    // The values read are also stored in the settings' record.
    const APINFO now = APInfo_Get();
    EXPECT_STREQ(now.apip, "127.0.0.1");
    EXPECT_STREQ(now.ssid, "hall");
    EXPECT_EQ(endThread(), 0);
}

// The last request of that command the module got; empty when none.
Bytes LastRequestOf(const FakeNfcModule &module, int command)
{
    Bytes last;
    for (const Bytes &r : module.requests())
        if (r.size() > 4 && r[4] == command)
            last = r;
    return last;
}

// The access-point dialog applied while the module was still being written
// (its opening's write): the new record gets a write of its own, and the
// earlier write's result is not reported as its outcome.
TEST_F(NfcChannel, AnAccessPointRequestDuringAWriteIsWrittenInItsTurn)
{
    // The first projector write finishes first, so the later requests meet a thread that is
    // already past its start-up.
    startThread();
    // A projector write done: the thread is past its start-up read.
    PROJECTORINFO p;
    std::strcpy(p.name, "Model A");
    p.serial[0] = 6;
    ASSERT_EQ(SetProjectorParamToNFC_Start(p), 0);
    ASSERT_TRUE(RealWait([] { return SetProjectorParamToNFC_Status() != 1; }));
    // Each command confirmed at its second try: a write takes a while.
    module.clear();
    module.setConfirm(FakeNfcModule::Confirm::SecondTry);
    ASSERT_EQ(SaveAPInfoToNFC_Start(), 0);
    // The second start is made once the first write has begun sending, so both requests overlap.
    ASSERT_TRUE(RealWait([&] { return !module.commands().empty(); }));
    APINFO ap = APInfo_Get();
    Put(ap.ssid, sizeof ap.ssid, "hall-2");
    APInfo_Set(ap);
    ASSERT_EQ(SaveAPInfoToNFC_Start(), 0);
    // When the outcome is told, the module has had the new network name last.
    ASSERT_TRUE(RealWait([] { return SaveAPInfoToNFC_Status() != 1; }));
    // The status is checked only after the new record's own write, so the last 0x65 request
    // carries "hall-2".
    EXPECT_EQ(LastRequestOf(module, 0x65), Request(0x65, Field('0', "hall-2", 32)));
    EXPECT_EQ(endThread(), 0);
}

TEST_F(NfcChannel, AProjectorRequestDuringAWriteIsWrittenInItsTurn)
{
    startThread();
    PROJECTORINFO p;
    std::strcpy(p.name, "Model A");
    p.serial[0] = 6;
    ProjectorSlot_SetCode(p.cmd[PJT_POWER_ON], "0A");
    ASSERT_EQ(SetProjectorParamToNFC_Start(p), 0);
    ASSERT_TRUE(RealWait([] { return SetProjectorParamToNFC_Status() != 1; }));
    // Each command confirmed at its second try: a write takes a while.
    module.clear();
    module.setConfirm(FakeNfcModule::Confirm::SecondTry);
    // The same overlap for projector requests: a start during a running write, with a changed
    // power-on code.
    ASSERT_EQ(SetProjectorParamToNFC_Start(p), 0);
    ASSERT_TRUE(RealWait([&] { return !module.commands().empty(); }));
    ProjectorSlot_SetCode(p.cmd[PJT_POWER_ON], "0B");
    ASSERT_EQ(SetProjectorParamToNFC_Start(p), 0);
    // When the outcome is told, the module has had the new power-on code last.
    ASSERT_TRUE(RealWait([] { return SetProjectorParamToNFC_Status() != 1; }));
    // The status read after both requests is 0, and the last power-on request carries the new code
    // 0B.
    EXPECT_EQ(SetProjectorParamToNFC_Status(), 0);
    EXPECT_EQ(LastRequestOf(module, NFC_CMD_PJT_POWER_ON), Request(NFC_CMD_PJT_POWER_ON, {0x0B}));
    EXPECT_EQ(endThread(), 0);
}

} // namespace
