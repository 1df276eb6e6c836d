// Boards as data: the models the tests plug in, each named for what it is,
// with the identity the program sees (vendor and product ids, interface,
// collection, report length) and the identity the board gives itself in its
// handshake (class, touch protocol, bulk flag, tube counts, sub-type).
//
// A test that needs "a board" takes one of these instead of spelling ids and
// class numbers; a test about one field copies a model and changes that
// field. FakeHidBoard, the reader fixtures and the pipeline harness take them.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/board_records.h"

namespace tavimo::test {

// The touch protocols (TOUCH_PROTOCOL_*) and the bulk flag come with the
// board records.
constexpr int kBulkOffered = BULK_FLAG_OFFERED;

struct BoardModel {
    const char *name = "";
    // What the device list shows.
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    int interfaceNumber = 1; // mi_NN of the path; -1 for a single-interface device
    int collection = 0;      // colNN of the path; 0 when the path names none
    int reportLen = 64;      // bytes per report, id included
    // What the board says of itself in the WB handshake.
    int boardType = BOARD_TYPE_IR;
    int touchProtocol = TOUCH_PROTOCOL_FLASH;
    int bulkFlag = 0;
    int subType = 0x3125; // IR boards: four nibbles of handshake bytes 3..6
    int tubesX = 0;       // IR tube counts (query 03 07)
    int tubesY = 0;
    // How the program reaches it.
    int connectType = CONNECT_TYPE_HID;

    // The device path of this model on hidraw node `node`.
    std::string path(int node = 0) const;
};

namespace catalogue_detail {
constexpr BoardModel Model(const char *name, uint16_t vid, uint16_t pid, int boardType, int touchProtocol)
{
    BoardModel m;
    m.name = name;
    m.vendorId = vid;
    m.productId = pid;
    m.boardType = boardType;
    m.touchProtocol = touchProtocol;
    return m;
}
constexpr BoardModel Bulk(BoardModel m)
{
    m.bulkFlag = kBulkOffered;
    return m;
}
constexpr BoardModel Reached(BoardModel m, const char *name, int connectType)
{
    m.name = name;
    m.connectType = connectType;
    return m;
}
constexpr BoardModel Reports(BoardModel m, int len)
{
    m.reportLen = len;
    return m;
}
constexpr BoardModel Collection(BoardModel m, int iface, int collection)
{
    m.interfaceNumber = iface;
    m.collection = collection;
    return m;
}
} // namespace catalogue_detail

namespace boards {
using namespace catalogue_detail;

// IR touch board, 64-byte reports, calibration in flash blocks (no bootloader).
inline constexpr BoardModel kIrFlash =
    Model("IR board, flash protocol", 0x2757, 0x0100, BOARD_TYPE_IR, TOUCH_PROTOCOL_FLASH);
// The same board with a first-generation bootloader: the new touch protocol.
inline constexpr BoardModel kIrBootloader =
    Model("IR board, first bootloader generation", 0x2757, 0x0100, BOARD_TYPE_IR, TOUCH_PROTOCOL_BOOTLOADER_FIRST);
// Multi-point IR frame on the flash-block protocol.
inline constexpr BoardModel kMultiIrFrame =
    Model("multi-point IR frame", 0x2757, 0x0100, BOARD_TYPE_MULTI_IR, TOUCH_PROTOCOL_FLASH);
// The same frame reached through the USB interrupt library.
inline constexpr BoardModel kMultiIrFrameUsb =
    Reached(kMultiIrFrame, "multi-point IR frame over the USB interrupt library", CONNECT_TYPE_USB_INTERRUPT);
// Multi-point IR frame of the bulk design, offering bulk transfers; its scan
// rounds come over libusb from the same vendor and product.
inline constexpr BoardModel kMultiIrBulkFrame =
    Bulk(Model("multi-point IR frame, bulk design", 0x2757, 0x0100, BOARD_TYPE_MULTI_IR_BULK, TOUCH_PROTOCOL_FLASH));
// The bulk design under the second vendor id.
inline constexpr BoardModel kSecondVendorBulkFrame =
    Bulk(Model("multi-point IR frame of the second vendor id, bulk design", 0x4623, 0x011A, BOARD_TYPE_MULTI_IR_BULK,
               TOUCH_PROTOCOL_FLASH));
// A board of the second vendor id (64-byte reports), new touch protocol.
inline constexpr BoardModel kSecondVendorBootloader =
    Model("IR board of the second vendor id, first bootloader generation", 0x4623, 0x011A, BOARD_TYPE_IR,
          TOUCH_PROTOCOL_BOOTLOADER_FIRST);
// The second vendor's other product (64-byte reports).
inline constexpr BoardModel kSecondVendorOther =
    Model("second vendor id, other product", 0x4623, 0x0117, BOARD_TYPE_IR, TOUCH_PROTOCOL_FLASH);
// A TMCCD board of the second design: 32-byte reports.
inline constexpr BoardModel kTmccd32 =
    Reports(Model("TMCCD board, second design", 0x1CBE, 0x0114, BOARD_TYPE_TMCCD2, TOUCH_PROTOCOL_FLASH), 32);
// Composite EM+IR board of the second design: each half is the first
// collection of interface 1 of its own device of the same product.
inline constexpr BoardModel kCompositeIrHalf =
    Collection(Model("composite EM+IR board, IR half", 0x2757, 0x0101, BOARD_TYPE_EMIR_IR, TOUCH_PROTOCOL_FLASH), 1, 1);
inline constexpr BoardModel kCompositeEmHalf =
    Collection(Model("composite EM+IR board, EM half", 0x2757, 0x0101, BOARD_TYPE_EMIR_EM, TOUCH_PROTOCOL_FLASH), 1, 1);
// Boards of the flash protocol, one per reader class.
inline constexpr BoardModel kIrHid =
    Reports(Model("IR board, single and dual pen", 0x2757, 0x0100, BOARD_TYPE_IR, TOUCH_PROTOCOL_FLASH), 32);
inline constexpr BoardModel kEmHid =
    Reports(Model("EM pen board", 0x2757, 0x0100, BOARD_TYPE_EM, TOUCH_PROTOCOL_FLASH), 32);
inline constexpr BoardModel kEmHid2 =
    Model("EM pen board, second design", 0x2757, 0x0100, BOARD_TYPE_EM2, TOUCH_PROTOCOL_FLASH);
inline constexpr BoardModel kCompositeOneInterface =
    Model("composite EM+IR board, one interface", 0x2757, 0x0100, BOARD_TYPE_EMIR, TOUCH_PROTOCOL_FLASH);
inline constexpr BoardModel kTmccd =
    Reports(Model("TMCCD board, two contacts", 0x1CBE, 0x0114, BOARD_TYPE_TMCCD, TOUCH_PROTOCOL_FLASH), 32);
inline constexpr BoardModel kCapacitive =
    Model("capacitive board", 0x2757, 0x0100, BOARD_TYPE_CAPACITIVE, TOUCH_PROTOCOL_FLASH);
// An OEM frame: it speaks only the FE command family (FakeHidBoard::speakOem).
inline constexpr BoardModel kOemFrame =
    Model("OEM multi-point frame", 0x4623, 0x011A, BOARD_TYPE_OEM, TOUCH_PROTOCOL_FLASH);
// The other vendor's board: a single-interface device, its first collection.
inline constexpr BoardModel kOtherVendor =
    Collection(Model("the other vendor's board", 0x2309, 0x1001, BOARD_TYPE_IR, TOUCH_PROTOCOL_FLASH), -1, 1);

} // namespace boards

struct TestBoard;

// A pipeline-only board (no transport) of this model, as PipelineHarness
// connects it (support/pipeline_harness.h).
TestBoard PipelineBoard(const BoardModel &model, int comNo = 601);

} // namespace tavimo::test
