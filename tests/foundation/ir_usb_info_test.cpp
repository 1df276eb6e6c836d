/*
 * Tests ReadIRUSBDat, which reads cfg/ir_usb.dat into the global table g_astIRUSBInfo, one
 * numbered section per model. Each test writes a file into a temporary config folder, calls the
 * reader, then checks the table entries and the message boxes that RecordingMessageBoxes captured.
 * The table is zeroed before and after every test because the reader fills a process-wide global
 * that later tests would otherwise see.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/model_tables.h"
#include "support/recording_message_boxes.h"
#include "support/temp_folders.h"

using namespace tavimo::test;

namespace {

class IrUsbDat : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(g_astIRUSBInfo, 0, sizeof g_astIRUSBInfo);
        folders.useConfigFolder();
    }
    void TearDown() override { std::memset(g_astIRUSBInfo, 0, sizeof g_astIRUSBInfo); }
    void write(const std::string &text) { folders.write("cfg/ir_usb.dat", text); }
    // Builds one section with every key set. Extra text goes after interval, so a test can add
    // keys or repeat them.
    static std::string Model(int n, const char *type, const char *extra = "")
    {
        return "[" + std::to_string(n) + "]\ntype=" + type +
               "\nexpresskey=2\nlefthotkeynum=13\nrighthotkeynum=0\nlevelhotkeynum=4\n"
               "width=70\nheight=50\ninterval=8\n" +
               extra;
    }
    TempFolders folders;
    RecordingMessageBoxes boxes;
};

TEST_F(IrUsbDat, ModelsAreNumberedWithoutGaps)
{
    // Type values are read as hexadecimal: "1A" becomes 26 and "4567" becomes 0x4567.
    write(Model(1, "4567") + Model(2, "1A") + Model(4, "2202"));
    EXPECT_EQ(ReadIRUSBDat(), 0);
    EXPECT_EQ(g_astIRUSBInfo[0].type, 0x4567);
    EXPECT_EQ(g_astIRUSBInfo[1].type, 26);
    EXPECT_EQ(g_astIRUSBInfo[1].expresskey, 2);
    EXPECT_EQ(g_astIRUSBInfo[1].lefthotkeynum, 13);
    EXPECT_EQ(g_astIRUSBInfo[1].levelhotkeynum, 4);
    EXPECT_EQ(g_astIRUSBInfo[1].width, 70);
    EXPECT_EQ(g_astIRUSBInfo[1].height, 50);
    EXPECT_EQ(g_astIRUSBInfo[1].interval, 8);
    // Model 3 is missing: model 4 is never read.
    EXPECT_EQ(g_astIRUSBInfo[2].type, 0);
    EXPECT_EQ(g_astIRUSBInfo[3].type, 0);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(IrUsbDat, MissingKeysTakeFallbacksAndOneBoxPerRun)
{
    // Model 1 has no width, height or interval. Model 2 has a type that is not hexadecimal and
    // several empty values. These are the errors counted further down.
    write("[1]\ntype=4210\nexpresskey=1\nlefthotkeynum=\nrighthotkeynum=3 / right strip\nlevelhotkeynum=0\n"
          "[2]\ntype=zz\nexpresskey=\nlefthotkeynum=1\nrighthotkeynum=1\nlevelhotkeynum=1\nwidth=\nheight=5\n"
          "interval=\n");
    EXPECT_EQ(ReadIRUSBDat(), 0);
    const IRUSBINFO &a = g_astIRUSBInfo[0];
    EXPECT_EQ(a.lefthotkeynum, -99); // empty: kept as read, no error
    // A value followed by trailing text keeps its leading number, so "3 / right strip" reads as 3.
    EXPECT_EQ(a.righthotkeynum, 3);
    // A missing width, height or interval falls back to 60, 60 or 10.
    EXPECT_EQ(a.width, 60);
    EXPECT_EQ(a.height, 60);
    EXPECT_EQ(a.interval, 10);
    const IRUSBINFO &b = g_astIRUSBInfo[1];
    EXPECT_EQ(b.type, 0); // not a hexadecimal number
    EXPECT_EQ(b.expresskey, 0);
    EXPECT_EQ(b.width, 60);
    EXPECT_EQ(b.height, 5);
    EXPECT_EQ(b.interval, 10);
    ASSERT_EQ(boxes.shown.size(), 1u) << "six errors, one box";
    EXPECT_TRUE(boxes.shown[0].text.contains("ir_usb.dat"));
    ReadIRUSBDat();
    EXPECT_EQ(boxes.shown.size(), 1u) << "later errors of the run are only logged";
}

TEST_F(IrUsbDat, MissingFileLeavesTheTableEmpty)
{
    // Without a file, the reader returns -1, leaves every entry at zero and shows no box.
    EXPECT_EQ(ReadIRUSBDat(), -1);
    for (const IRUSBINFO &m : g_astIRUSBInfo)
        EXPECT_EQ(m.type, 0);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(IrUsbDat, TheShippedTableReadsWithoutErrors)
{
    // TempFolders(true) provides the program's own config folder. Its path replaces
    // g_szConfigPath, so the reader opens the shipped ir_usb.dat.
    TempFolders shipped(true);
    std::strncpy(g_szConfigPath, shipped.programConfig().c_str(), CONFIG_PATH_LEN - 1);
    EXPECT_EQ(ReadIRUSBDat(), 0);
    EXPECT_NE(g_astIRUSBInfo[0].type, 0);
    EXPECT_TRUE(boxes.shown.empty());
}

} // namespace
