// Shared by the fuzz targets: a private scratch folder for parsers that read
// files, and a quiet program state (no debug log, no pointer pipeline).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavimo::fuzz {

// A folder of this process, made on first use and removed at exit.
const std::string &ScratchDir();

// Writes the bytes to ScratchDir()/name (replacing it); the full path.
std::string WriteScratch(const std::string &name, const uint8_t *data, size_t size);

// Debug log off; called once by each target's set-up.
void QuietProgram();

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
