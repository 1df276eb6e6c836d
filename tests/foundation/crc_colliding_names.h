// Names of two letters that share one CRC32C, the hash the toolkit's seeded
// qHashBits is on machines with SSE4.2. A CRC without its final inversion is
// linear: for names of one length, crc(seed, name) is crc(seed, base) xor
// the CRCs of the bytes in which the name differs from base, whatever the
// seed. Names whose differences from base sum to nothing therefore share a
// hash under every seed; Gaussian elimination over the 32 bits of the CRC
// finds a basis of such differences, and every sum of basis vectors is
// another such name.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace tavimo {
namespace test {

// CRC32C of bytes with the given start value and no final inversion, as the
// processor's crc32 instruction computes it.
inline uint32_t Crc32c(uint32_t crc, const unsigned char *p, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc >> 1) ^ (0x82F63B78u & (0u - (crc & 1u)));
    }
    return crc;
}

// The CRC32C of a name's UTF-16 units, as the settings index hashes names.
inline uint32_t NameCrc32c(const QString &name, uint32_t seed)
{
    return Crc32c(seed, reinterpret_cast<const unsigned char *>(name.utf16()),
                  static_cast<size_t>(name.size()) * sizeof(ushort));
}

// count distinct names of 64 letters "a" and "b" (count < 2^32) that share
// one CRC32C under any seed.
inline std::vector<QString> CrcCollidingNames(int count)
{
    constexpr int kLength = 64;
    // What turning letter i from "a" into "b" does to the CRC (seed 0): the
    // letters differ in the two low bits of the first byte of their unit.
    std::vector<uint32_t> effect(kLength);
    for (int i = 0; i < kLength; ++i) {
        std::vector<unsigned char> delta(kLength * 2, 0);
        delta[static_cast<size_t>(i) * 2] = 'a' ^ 'b';
        effect[static_cast<size_t>(i)] = Crc32c(0, delta.data(), delta.size());
    }
    // Elimination: each pivot is an effect reached by a set of letters and
    // owns one bit that no other pivot has; a letter whose effect the pivots
    // cancel gives a set of letters of no effect.
    struct Pivot {
        uint32_t bit;
        uint32_t effect;
        uint64_t letters;
    };
    std::vector<Pivot> pivots;
    std::vector<uint64_t> basis;
    for (int i = 0; i < kLength; ++i) {
        uint32_t e = effect[static_cast<size_t>(i)];
        uint64_t letters = uint64_t(1) << i;
        for (const Pivot &p : pivots)
            if (e & p.bit) {
                e ^= p.effect;
                letters ^= p.letters;
            }
        if (e == 0) {
            basis.push_back(letters);
            continue;
        }
        const uint32_t bit = e & (~e + 1);
        for (Pivot &p : pivots)
            if (p.effect & bit) {
                p.effect ^= e;
                p.letters ^= letters;
            }
        pivots.push_back(Pivot{bit, e, letters});
    }
    std::vector<QString> names;
    names.reserve(static_cast<size_t>(count));
    for (uint64_t j = 1; names.size() < static_cast<size_t>(count); ++j) {
        uint64_t letters = 0;
        for (size_t b = 0; b < basis.size() && b < 64; ++b)
            if (j >> b & 1u)
                letters ^= basis[b];
        QString name(kLength, QLatin1Char('a'));
        for (int i = 0; i < kLength; ++i)
            if (letters >> i & 1u)
                name[i] = QLatin1Char('b');
        names.push_back(name);
    }
    return names;
}

} // namespace test
} // namespace tavimo
