// The bootloader side of a fake HID board, first generation: numbered
// packages of 57 payload bytes per config type (1 application, 2 general,
// 3 special), served through the 02 E0..EE commands.
//
// A read (E3) answers 02 E3 08 00 00 type, then FF FF for a package never
// written or the first 50 payload bytes. Writes (E4) are held until the
// flash write (EE) commits them; an announcement (E2) starts a new batch.
// Any command can be left unanswered (refuse) to drive the failure paths.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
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

    // The command gets no answer from now on.
    void refuse(uint8_t command);
    // Announcements (E2) as {config type, package count}, in order.
    std::vector<std::pair<int, int>> announcements() const;
    // Packages written (E4) and committed by EE, as {type, index}, in order.
    std::vector<std::pair<int, int>> committed() const;
    // The E1 data byte of every leave command, in order.
    std::vector<int> leaves() const;

private:
    void ack(FakeHidBoard &b, uint8_t command);
    FakeHidBoard &m_board;
    mutable std::mutex m_lock;
    std::map<std::pair<int, int>, Bytes> m_store;
    std::vector<std::pair<std::pair<int, int>, Bytes>> m_pending;
    std::vector<std::pair<int, int>> m_announced;
    std::vector<std::pair<int, int>> m_committed;
    std::vector<int> m_leaves;
    std::set<uint8_t> m_refused;
};

} // namespace tavimo::test
