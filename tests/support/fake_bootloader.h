// The bootloader side of a fake HID board, first generation: numbered
// packages of 57 payload bytes per config type (1 application, 2 general,
// 3 special), served through the 02 E0..EE commands.
//
// A read (E3) answers 02 E3 08 00 00 type, then FF FF for a package never
// written or the first 50 payload bytes. An announcement (E2) starts a new
// batch; a package write (E4) is acknowledged only for the type announced
// last and an index below the announced count. Application packages go to
// the store at once; configuration packages are held until the flash write
// (EE) commits them. E0 restarts the board into its bootloader and E1 (from
// the bootloader) back into its application: each time its node goes away
// and it comes back under a new one, its WB handshake byte 2 telling the
// bootloader (FF) from the application. Any command can be left unanswered
// (refuse) to drive the failure paths.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "support/fake_hid_board.h"

namespace tavimo::test {

class FakeFwBootloader {
public:
    using Bytes = std::vector<uint8_t>;
    static constexpr int kPayload = 57;

    // Installs the handlers on board; the board must outlive nothing of this.
    explicit FakeFwBootloader(FakeHidBoard &board);

    // A package's payload (padded with zeros to 57 bytes).
    void setPackage(int type, int index, const Bytes &payload);
    void erasePackage(int type, int index);
    // Empty when the package was never written.
    Bytes package(int type, int index) const;
    // The 16-bit little-endian number at payload offset `at`.
    int u16(int type, int index, int at) const;

    // The command gets no answer from now on (after answering it
    // answersFirst more times).
    void refuse(uint8_t command, int answersFirst = 0);
    // Called (on the writer's thread) each time a command goes unanswered:
    // a test can start moving its clock on from there.
    void onRefusal(std::function<void()> hook);
    // Announcements (E2) as {config type, package count}, in order.
    std::vector<std::pair<int, int>> announcements() const;
    // Packages written (E4) and committed by EE, as {type, index}, in order.
    std::vector<std::pair<int, int>> committed() const;
    // The E1 data byte of every leave command, in order.
    std::vector<int> leaves() const;

    // Restarts come back under hidraw<firstNode>, hidraw<firstNode + 1>, ...
    // after backAfterMs of the test clock (negative: never).
    void setRestart(int firstNode, int64_t backAfterMs);
    // The next restarts come back under these nodes, in order.
    void setRestartNodes(std::initializer_list<int> nodes);
    // E0 restarts the board into its application again.
    void setSwitchFails(bool fails);
    // The board runs its bootloader already.
    void startInBootloader();
    bool inBootloader() const;
    int restarts() const;

private:
    // Counts the command's answer; true when it gets none.
    bool refused(uint8_t command);
    void ack(FakeHidBoard &b, uint8_t command);
    void restart(FakeHidBoard &b, bool intoBootloader);
    FakeHidBoard &m_board;
    mutable std::mutex m_lock;
    uint8_t m_appByte;
    bool m_boot = false;
    bool m_switchFails = false;
    int m_nextNode = 20;
    std::deque<int> m_nodes;
    int64_t m_backAfterMs = 1500;
    int m_restarts = 0;
    std::pair<int, int> m_batch{0, 0};
    std::map<std::pair<int, int>, Bytes> m_store;
    std::vector<std::pair<std::pair<int, int>, Bytes>> m_pending;
    std::vector<std::pair<int, int>> m_announced;
    std::vector<std::pair<int, int>> m_committed;
    std::vector<int> m_leaves;
    std::map<uint8_t, int> m_answersLeft;
    std::function<void()> m_onRefusal;
};

// The bootloader side of a fake HID board, 2015 generation: three areas
// (firmware, general and private configuration) named by the area words its
// WB handshake reply carries, moved in 32-byte packages between start (EE)
// and end (EF) reports; reads (A0) answer one package. Areas start erased
// (FF). Return codes of each report kind can be scripted, and each kind can
// be left unanswered.
class FakeFuBootloader {
public:
    using Bytes = std::vector<uint8_t>;
    static constexpr uint32_t kAppArea = 0x08004000;
    static constexpr uint32_t kGenArea = 0x0803F000;
    static constexpr uint32_t kPrivArea = 0x0803E000;
    static constexpr int kAreaBytes = 8192;

    explicit FakeFuBootloader(FakeHidBoard &board);

    Bytes area(uint32_t word) const;
    void setArea(uint32_t word, const Bytes &bytes); // the rest stays erased

    enum Kind { Start = 0, Data = 1, End = 2, Read = 3 };
    // The next answers of this kind carry these return codes, then 0 again.
    void scriptCodes(Kind kind, std::initializer_list<int> codes);
    void silence(Kind kind);
    // Called (on the writer's thread) each time a report goes unanswered.
    void onSilence(std::function<void()> hook);
    // A start answered 1 restarts the board into its bootloader: its node
    // goes away, it comes back under hidraw<firstNode> (then firstNode + 1,
    // ...) after backAfterMs of the test clock (negative: never), and its WB
    // handshake reports FF in byte 2 from then on.
    void setRestart(int firstNode, int64_t backAfterMs);
    bool inBootloader() const;
    int restarts() const;

    // Start reports as {area word, total bytes}, in order; data reports' package indexes.
    std::vector<std::pair<uint32_t, int>> starts() const;
    std::vector<int> dataIndexes() const;
    int ends() const;

private:
    void handle(FakeHidBoard &b, const FakeHidBoard::Report &r);
    int nextCode(Kind kind);

    FakeHidBoard &m_board;
    mutable std::mutex m_lock;
    std::map<uint32_t, Bytes> m_areas;
    std::deque<int> m_codes[4];
    bool m_silent[4] = {};
    std::function<void()> m_onSilence;
    bool m_boot = false;
    int m_nextNode = 40;
    int64_t m_backAfterMs = 1500;
    int m_restarts = 0;
    uint32_t m_curArea = 0;
    int m_curTotal = 0;
    Bytes m_pending;
    std::vector<std::pair<uint32_t, int>> m_starts;
    std::vector<int> m_dataIndexes;
    int m_ends = 0;
};

} // namespace tavimo::test
