/*
 * Tests the HID report descriptor parser: it splits a descriptor into top-level collections, each
 * with its usage page, usage, input and output report ids, and report sizes in bytes that include
 * the id byte. HidCollectionOfInputReport maps an input report id to the collection that declares
 * it, or gives -1. Descriptors from the test support headers check parsed values; hand-made byte
 * strings check unnumbered reports, push/pop and long items, refusal of malformed input, and
 * bounds on random bytes.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/hid_descriptor.h"
#include "support/hid_descriptors.h"

using namespace tavimo::platform;
using tavimo::test::KeyboardConsumerDescriptor;
using tavimo::test::TouchBoard32Descriptor;
using tavimo::test::TouchBoardTwoCollectionDescriptor;

namespace {

// Records a test failure when parsing fails and returns whatever collections were produced, so
// callers can check sizes directly.
std::vector<HidTopCollection> Parse(const std::vector<uint8_t> &d)
{
    std::vector<HidTopCollection> cols;
    EXPECT_TRUE(ParseHidDescriptor(d.data(), d.size(), &cols));
    return cols;
}

} // namespace

TEST(HidDescriptor, KeyboardAndConsumerControlAreTwoCollections)
{
    const auto cols = Parse(KeyboardConsumerDescriptor());
    ASSERT_EQ(cols.size(), 2u);
    EXPECT_EQ(cols[0].usagePage, 0x01);
    EXPECT_EQ(cols[0].usage, 0x06);
    EXPECT_EQ(cols[0].inputIds, std::vector<uint8_t>({1}));
    EXPECT_EQ(cols[0].outputIds, std::vector<uint8_t>({1}));
    EXPECT_EQ(cols[0].inputBytes, 9);  // modifiers, reserved, six keys + id
    EXPECT_EQ(cols[0].outputBytes, 2); // five LEDs and padding + id
    EXPECT_EQ(cols[1].usagePage, 0x0C);
    EXPECT_EQ(cols[1].usage, 0x01);
    EXPECT_EQ(cols[1].inputIds, std::vector<uint8_t>({2}));
    EXPECT_EQ(cols[1].inputBytes, 3);
    EXPECT_EQ(cols[1].outputBytes, 0);
}

TEST(HidDescriptor, TouchBoardSplitsIntoVendorAndDigitizerCollections)
{
    const auto cols = Parse(TouchBoardTwoCollectionDescriptor());
    ASSERT_EQ(cols.size(), 2u);
    EXPECT_EQ(cols[0].usagePage, 0xFF00);
    // All five vendor report ids fall into the first collection and the single digitizer id into
    // the second.
    EXPECT_EQ(cols[0].inputIds, std::vector<uint8_t>({1, 2, 3, 4, 5}));
    EXPECT_EQ(cols[0].inputBytes, 64);
    EXPECT_EQ(cols[0].outputBytes, 64);
    EXPECT_EQ(cols[1].usagePage, 0x0D);
    EXPECT_EQ(cols[1].usage, 0x04);
    EXPECT_EQ(cols[1].inputIds, std::vector<uint8_t>({0x0A}));
    EXPECT_EQ(cols[1].inputBytes, 6); // tip + padding byte, x, y, id

    // Every report goes to exactly the collection that declares it.
    for (uint8_t id = 1; id <= 5; ++id)
        EXPECT_EQ(HidCollectionOfInputReport(cols, id), 0) << int(id);
    EXPECT_EQ(HidCollectionOfInputReport(cols, 0x0A), 1);
    // No collection declares 0x80, so the lookup gives -1.
    EXPECT_EQ(HidCollectionOfInputReport(cols, 0x80), -1);
}

TEST(HidDescriptor, SingleCollectionWith32ByteReports)
{
    const auto cols = Parse(TouchBoard32Descriptor());
    ASSERT_EQ(cols.size(), 1u);
    EXPECT_EQ(cols[0].inputBytes, 32);
    EXPECT_EQ(cols[0].outputBytes, 32);
}

TEST(HidDescriptor, UnnumberedReportsTakeEveryId)
{
    // A mouse without report ids: three buttons, padding, x, y.
    const std::vector<uint8_t> mouse = {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x05, 0x09, 0x19,
                                        0x01, 0x29, 0x03, 0x15, 0x00, 0x25, 0x01, 0x95, 0x03, 0x75, 0x01, 0x81, 0x02,
                                        0x95, 0x01, 0x75, 0x05, 0x81, 0x01, 0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x15,
                                        0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x02, 0x81, 0x06, 0xC0, 0xC0};
    const auto cols = Parse(mouse);
    ASSERT_EQ(cols.size(), 1u);
    // Without report ids the collection lists id 0.
    EXPECT_EQ(cols[0].inputIds, std::vector<uint8_t>({0}));
    EXPECT_EQ(cols[0].inputBytes, 4);
    // An unnumbered collection takes any id, here 0x37.
    EXPECT_EQ(HidCollectionOfInputReport(cols, 0x37), 0);
}

TEST(HidDescriptor, MalformedDescriptorsAreRefused)
{
    const auto &good = KeyboardConsumerDescriptor();
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    };
    // Each case is cut short or breaks a structural rule, and each must be refused.
    const Case cases[] = {
        {"item data past the end", std::vector<uint8_t>(good.begin(), good.begin() + 11)},
        {"collection never closed", std::vector<uint8_t>(good.begin(), good.begin() + 64)},
        {"end collection without collection", {0xC0}},
        {"pop without push", {0xB4}},
        {"report id 0", {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x85, 0x00, 0xC0}},
        {"long item past the end", {0xFE, 0x10, 0x00, 0x01}},
    };
    for (const Case &c : cases) {
        // cols starts with one element, so the next check proves that a refusal clears the output
        // instead of leaving it as it was.
        std::vector<HidTopCollection> cols(1);
        EXPECT_FALSE(ParseHidDescriptor(c.bytes.data(), c.bytes.size(), &cols)) << c.what;
        EXPECT_TRUE(cols.empty()) << c.what;
    }
}

TEST(HidDescriptor, PushPopAndLongItemsKeepState)
{
    // Report size pushed, changed and popped; a long item is skipped.
    const std::vector<uint8_t> d = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x07, 0x75, 0x08, 0x95, 0x04,
                                    0xA4, 0x75, 0x10, 0xB4, 0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x81, 0x02, 0xC0};
    const auto cols = Parse(d);
    ASSERT_EQ(cols.size(), 1u);
    EXPECT_EQ(cols[0].inputIds, std::vector<uint8_t>({7}));
    EXPECT_EQ(cols[0].inputBytes, 5); // 4 bytes of size 8 after the pop, + id
}

TEST(HidDescriptor, ArbitraryBytesNeverReadOutOfBounds)
{
    // Descriptors come from the device: garbage must give false or a result,
    // never a read past the buffer (the sanitizer builds check that).
    uint32_t seed = 12345;
    // A fixed linear congruential generator makes every run test the same 3000 inputs; each byte
    // comes from bits 16 to 23 of the state.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, static_cast<uint8_t>(seed >> 16); };
    for (int round = 0; round < 3000; ++round) {
        // Lengths run from 0 to 47, so the empty descriptor is among the inputs.
        std::vector<uint8_t> bytes(static_cast<size_t>(next() % 48));
        for (auto &b : bytes)
            b = next();
        auto heap = std::make_unique<uint8_t[]>(bytes.size()); // exactly: a read past it is caught
        std::copy(bytes.begin(), bytes.end(), heap.get());
        std::vector<HidTopCollection> cols;
        // The result is ignored: only the absence of out-of-bounds reads and non-negative sizes
        // are checked.
        ParseHidDescriptor(heap.get(), bytes.size(), &cols);
        for (const auto &c : cols)
            EXPECT_GE(c.inputBytes, 0);
    }
}
