// Shared by the fuzz targets: a private scratch folder for parsers that read
// files, and a quiet program state (no debug log, no pointer pipeline).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/serial_port_double.h"

namespace tavimo::fuzz {

// A folder of this process, made on first use and removed at exit.
const std::string &ScratchDir();

// Writes the bytes to ScratchDir()/name (replacing it); the full path.
std::string WriteScratch(const std::string &name, const uint8_t *data, size_t size);

// Debug log off; called once by each target's set-up.
void QuietProgram();

// A clock whose waits end at once and move its time on: a scripted serial
// port has what it has, so waiting for more bytes is over immediately, and
// time-outs measured on it make one input always take the same path.
class InstantClock : public platform::Clock {
public:
    platform::LocalTime localNow() override { return {}; }
    int64_t monotonicMs() override { return m_now; }
    void sleepMs(int64_t ms) override { m_now += ms > 0 ? ms : 0; }
    void advance(int64_t ms) { m_now += ms; }

private:
    int64_t m_now = 1000000;
};

// Installs the instant clock and the scripted serial ports with one port at
// path (once per process); the ports, to feed the port's bytes.
InstantClock &FuzzClock();
platform::ScriptedSerialPorts &ScriptedLine(const char *path);

// Reads input bytes in order; past the end every read gives zero.
class Bytes {
public:
    Bytes(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    uint8_t u8() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    int u16() { return u8() | u8() << 8; }
    // Up to n bytes (fewer at the end); the pointer stays valid while the input does.
    const uint8_t *take(size_t n, size_t *got)
    {
        const size_t left = m_size - m_pos;
        *got = n < left ? n : left;
        const uint8_t *p = m_data + m_pos;
        m_pos += *got;
        return p;
    }
    size_t left() const { return m_size - m_pos; }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

} // namespace tavimo::fuzz
