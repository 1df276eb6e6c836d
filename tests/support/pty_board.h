// What every board simulator on a pseudo-terminal shares: the line the
// program opens as its serial port, and a thread that gathers what the
// program writes and hands it to the simulator's parse(), which cuts whole
// requests off the front and answers them.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/pty_line.h"

namespace tavimo::test {

class PtyBoard {
public:
    virtual ~PtyBoard();
    PtyBoard(const PtyBoard &) = delete;
    PtyBoard &operator=(const PtyBoard &) = delete;

    const std::string &slavePath() const { return m_line.slavePath(); }
    bool ok() const { return m_line.ok(); }
    // Raw bytes into the line, from any thread.
    void send(const std::vector<uint8_t> &bytes) { m_line.send(bytes); }
    // Bytes sent that the program has not read yet.
    int unread() const { return m_line.unread(); }
    // Whether a running simulator has bytes the program wrote that it has not
    // taken and answered yet: a serial read of the program waits on for them
    // (the test clock's pollMs).
    static bool RequestInHand();

protected:
    PtyBoard() = default;
    // Starts the thread; called by the simulator's constructor once it is set
    // up. The simulator's destructor stops it before its own members go.
    void start();
    void stop();
    // Takes whole requests from the front of pending (dropping what is no
    // request) and answers them; a partial request stays for the next read.
    virtual void parse(std::vector<uint8_t> &pending) = 0;
    // The rate the program set on its side of the line (0 unknown).
    int lineBaud() const { return m_line.baudRate(); }

private:
    void Run();

    PtyLine m_line;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    // From before the thread takes bytes off the line until parse() is done.
    std::atomic<bool> m_busy{false};
};

} // namespace tavimo::test
