// The master side of a raw pseudo-terminal, for board simulators: the
// program under test opens slavePath() as its serial port. The simulator's
// own slave descriptor stays open, so the line stays up while the program
// closes and reopens its side between scan and reader.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tavimo::test {

class PtyLine {
public:
    PtyLine();
    ~PtyLine();
    PtyLine(const PtyLine &) = delete;
    PtyLine &operator=(const PtyLine &) = delete;

    bool ok() const { return m_master >= 0; }
    int master() const { return m_master; }
    const std::string &slavePath() const { return m_slavePath; }
    // Writes every byte, from any thread.
    void send(const std::vector<uint8_t> &bytes);
    // Bytes sent that the program has not read yet.
    int unread() const;
    // The rate the program set on its side of the line (0 unknown).
    int baudRate() const;

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
    std::mutex m_writeLock;
};

} // namespace tavimo::test
