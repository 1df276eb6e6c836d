// An NFC module on the master side of a pseudo-terminal: a thread records
// every request (7E, length low, length high, 7A, command, data, CE) and
// confirms it with a 7-byte response carrying the command, as the module's
// confirmation policy says; the test pushes module data (type and tag-id
// frames) into the line.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "support/pty_board.h"

namespace tavimo::test {

class FakeNfcModule : public PtyBoard {
public:
    enum class Confirm {
        Always,
        Never,
        SecondTry, // each command is confirmed only when it comes a second time in a row
    };

    FakeNfcModule();
    ~FakeNfcModule() override;

    void setConfirm(Confirm c) { m_confirm.store(c); }

    // Whole requests received, in order.
    std::vector<std::vector<uint8_t>> requests() const;
    // The command byte of each request, in order.
    std::vector<int> commands() const;
    void clear();

    // 7E 05 00 FA 60 type CE
    static std::vector<uint8_t> TypeFrame(int type);
    // 7E 24 00 FA 61, the id text zero padded to 32 bytes, CE (38 bytes);
    // an id longer than 32 characters is cut.
    static std::vector<uint8_t> IdFrame(const std::string &id);

private:
    void parse(std::vector<uint8_t> &pending) override;
    void Handle(const std::vector<uint8_t> &request);

    std::atomic<Confirm> m_confirm{Confirm::Always};
    mutable std::mutex m_lock;
    std::vector<std::vector<uint8_t>> m_requests;
    int m_lastCommand = -1;
};

} // namespace tavimo::test
