/*
 * Converts between a password and its stored form in caller buffers. For any stored form written
 * without cutting, DescramblePassword gives back the original password.
 */
#include "foundation/password_codec.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/text_codec.h"

bool ScramblePassword(const char *password, char *stored, size_t cap)
{
    if (!stored || cap == 0)
        return false;
    std::string out;
    const size_t n = password ? std::strlen(password) : 0;
    out.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        // For "abc" this writes c, b, a, each followed by a filler from 'A'..'y' (never a zero
        // byte), e.g. "cXbQaZ". Descrambling takes positions 0, 2 and 4 and reverses them.
        out.push_back(password[n - 1 - i]);
        // Filler letters are never read back; any source will do.
        out.push_back(static_cast<char>('A' + std::rand() % 57));
    }
    return CopyCString(stored, cap, out.c_str());
}

bool DescramblePassword(const char *stored, char *password, size_t cap)
{
    if (!password || cap == 0)
        return false;
    std::string even;
    const size_t n = stored ? std::strlen(stored) : 0;
    for (size_t i = 0; i < n; i += 2)
        even.push_back(stored[i]);
    const std::string plain(even.rbegin(), even.rend());
    return CopyCString(password, cap, plain.c_str());
}
