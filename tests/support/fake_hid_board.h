// A scripted HID board behind the in-process HID service.
//
// It answers the application commands of HID boards (handshakes 04 01 and
// 02 01, work mode 02 04, tube counts 03 07, pen status 03 0D, bulk mode
// 05 06, firmware reset 04 FF), records every report the program writes,
// keeps a flash image, and sends touch, heartbeat, rover and pen-tray reports
// or any bytes a test wants (malformed, unexpected, too short).
//
// Extending it: on(kind, code, handler) replaces or adds the answer to one
// command; the handler runs on the writer's thread inside the write and may
// call every public member (send, flash, ...). The flash image is a plain
// byte array of 256 blocks of 60 bytes, served by the flash-block commands.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/hid_double.h"
#include "support/board_catalogue.h"

namespace tavimo::test {

class FakeFwBootloader;
class FakeFuBootloader;

class FakeHidBoard : public platform::HidPeer {
public:
    using Report = std::vector<uint8_t>;
    using Handler = std::function<void(FakeHidBoard &board, const Report &request)>;

    static constexpr int kFlashBlockSize = 60;
    static constexpr int kFlashBlocks = 256;

    // Adds a device with this path (and the ids it names) to hid; reportLen
    // is the length of the reports the board sends. Destroying the board
    // unplugs it. The board must not outlive hid.
    FakeHidBoard(platform::InProcessHid &hid, const std::string &path, int reportLen = 64);
    // A board of this model on hidraw node `node`: the model's path and
    // report length, and its class, touch protocol, bulk flag, sub-type and
    // tube counts in the handshake replies.
    FakeHidBoard(platform::InProcessHid &hid, const BoardModel &model, int node = 0);
    ~FakeHidBoard() override;
    FakeHidBoard(const FakeHidBoard &) = delete;
    FakeHidBoard &operator=(const FakeHidBoard &) = delete;

    // "/dev/hidraw<node>#vid_..&pid_..&mi_..[&col..]" as the enumeration builds it.
    static std::string PathOf(int node, uint16_t vid, uint16_t pid, int iface = 1, int collection = 0);

    // The node the board is listed under now (it changes when it restarts).
    std::string path() const;
    int reportLen() const { return m_reportLen; }
    platform::InProcessHidDevice &device() { return *current(); }

    // The board restarts, as into or out of its bootloader: its node goes
    // away at once and the board comes back under hidraw<node> (same ids and
    // answers) when the test clock has moved on by backAfterMs; a negative
    // time means it never comes back. Safe to call from a handler.
    void restartAs(int node, int64_t backAfterMs);

    // Identity. The WB handshake reply is a 64-byte template (02 01 ...);
    // setBoardType writes byte 2 = type + 1.
    void setBoardType(int type);
    void setWBReplyByte(int index, uint8_t value);
    Report wbReply() const;
    void setHandshakeByte(uint8_t value); // byte 4 of the 04 01 answer
    void setTubeCounts(int x, int y);
    void setBulkTransportSize(int size);

    // Work mode last set by 02 04 and every mode asked for, in order.
    int workMode() const;
    std::vector<int> workModes() const;

    // Flash image.
    std::vector<uint8_t> flash() const;
    void setFlashBlock(int block, const std::vector<uint8_t> &data);
    std::vector<uint8_t> flashBlock(int block) const;
    // Direct access for handlers (hold no other lock of the board meanwhile).
    uint8_t *flashData() { return m_flash.data(); }
    // The flash-block commands (02 F0 write, 02 F2 read) are served from the
    // image: a write stores the data bytes inside the report (the rest of
    // the block zero) and is acknowledged 02 F1 with this status (a non-zero
    // status stores nothing); a read is answered 02 F3 with the block's
    // bytes from report byte 5, or 02 FF on the old protocol. Block 0x30
    // holds one key per write: every key record is kept, and a read answers
    // with the first key in the board's reply layout.
    void setFlashAckStatus(uint8_t status);
    // The status writes to this one block are acknowledged with, in place of
    // the board's (0 makes them succeed again).
    void setFlashBlockAckStatus(int block, uint8_t status);
    void setOldFlashProtocol(bool old);
    std::vector<std::vector<uint8_t>> flashKeys() const;

    // Behaviour of commands.
    void on(uint8_t kind, uint8_t code, Handler handler);
    void silence(uint8_t kind, uint8_t code);                          // the command gets no answer
    void answerWith(uint8_t kind, uint8_t code, const Report &answer); // a fixed (maybe wrong) answer
    // Reports sent before every answer, as a board that keeps streaming.
    void setNoiseBeforeAnswer(int count, const Report &noise);

    // Board-initiated reports, padded with zeros to the report length.
    void send(const Report &report);
    // Exactly these bytes (for malformed lengths).
    void sendRaw(const Report &report);
    // Reports sent so far, answers and board-initiated ones alike.
    int sentCount() const { return m_sent.load(); }
    // Report 01: records A and B {state, pen byte, x, y}.
    void sendTouch(uint8_t stateA, uint8_t penA, int xA, int yA, uint8_t stateB = 0, uint8_t penB = 0, int xB = 0,
                   int yB = 0);
    void sendHeartbeat(bool askReply);
    void sendRover(bool begin);
    void sendPentray(uint8_t code);

    // The OEM dialect (commands FE xx, 64-byte reports) in place of the
    // application commands: handshake FE A0 → FE A1 with the identification
    // bytes, work mode FE A2 m → FE A3 m, heartbeat answer FE A4 recorded,
    // flash blocks of 61 bytes written by FE B0 (acknowledged FE B1 b with
    // the ack status) and read by FE B2 (FE B3 b data). The flash starts
    // erased (FF); tagged() writes the PZNHID tag.
    void speakOem();
    void setOemBlock(int block, const std::vector<uint8_t> &data);
    std::vector<uint8_t> oemBlock(int block) const;
    // Every block written, in order, with its block number in front.
    std::vector<std::vector<uint8_t>> oemWrites() const;
    // Report 01 of multi-point frames: up to ten records {state, id, x, y}.
    struct Contact {
        uint8_t state;
        uint8_t id;
        int x;
        int y;
    };
    static Report ContactReport(std::initializer_list<Contact> records);

    // The first-generation bootloader packages of a board of that touch
    // protocol (its tag package written); null for the other boards.
    FakeFwBootloader *fwBootloader() { return m_fw.get(); }
    // The 2015-generation areas of a board of that touch protocol; null for the others.
    FakeFuBootloader *fuBootloader() { return m_fu.get(); }

    // Reports the program wrote, in order.
    std::vector<Report> written() const;
    int writtenCount(uint8_t kind, uint8_t code) const;
    void clearWritten();

    void onOutputReport(platform::InProcessHidDevice &device, const Report &report) override;

private:
    Report padded(const Report &r) const;
    std::shared_ptr<platform::InProcessHidDevice> current() const;
    void installDefaults();

    platform::InProcessHid &m_hid;
    std::shared_ptr<platform::InProcessHidDevice> m_device;
    std::string m_path;
    int m_reportLen;
    mutable std::recursive_mutex m_lock;
    std::map<int, Handler> m_handlers;
    std::vector<Report> m_written;
    Report m_wbReply;
    uint8_t m_handshakeByte = 0x01;
    int m_tubeX = 0;
    int m_tubeY = 0;
    int m_bulkSize = 0;
    std::vector<int> m_workModes;
    std::vector<uint8_t> m_flash;
    std::vector<std::vector<uint8_t>> m_flashKeys;
    uint8_t m_flashAckStatus = 0;
    std::map<int, uint8_t> m_blockAckStatus;
    bool m_oldFlashProtocol = false;
    std::map<int, std::vector<uint8_t>> m_oemFlash;
    std::vector<std::vector<uint8_t>> m_oemWrites;
    std::atomic<int> m_sent{0};
    int m_noiseCount = 0;
    Report m_noise;
    bool m_restarted = false;
    std::unique_ptr<FakeFuBootloader> m_fu;
    std::unique_ptr<FakeFwBootloader> m_fw; // last: goes first, before the handlers that call it
};

} // namespace tavimo::test
