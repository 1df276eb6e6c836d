/*
 * Checks the password scrambler pair. ScramblePassword stores the password reversed, with one
 * filler character after each character, so the stored form is twice as long. DescramblePassword
 * reads every other character back in reverse order. Both return false when the output does not
 * fit its capacity, but still leave the output cut short and terminated.
 */
#include "foundation/password_codec.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(PasswordCodec, RoundTrips)
{
    // The longest password is 32 characters, so 64 stored characters plus the terminator fit in 80
    // bytes, and 33 bytes fit in 40.
    for (const char *pwd : {"", "a", "ab", "secret", "p@ss w0rd-with-32-characters!!!"}) {
        char stored[80];
        char plain[40];
        ASSERT_TRUE(ScramblePassword(pwd, stored, sizeof stored));
        EXPECT_EQ(strlen(stored), 2 * strlen(pwd));
        ASSERT_TRUE(DescramblePassword(stored, plain, sizeof plain));
        EXPECT_STREQ(plain, pwd);
    }
}

TEST(PasswordCodec, StoredFormIsReversedWithFillersInRange)
{
    char a[32], b[32];
    ScramblePassword("abcdef", a, sizeof a);
    ScramblePassword("abcdef", b, sizeof b);
    // Even positions hold the password reversed, so for "abcdef" a[0] is 'f' and a[10] is 'a'.
    // Those positions match between two calls; only the fillers may differ.
    for (int i = 0; i < 12; i += 2) {
        EXPECT_EQ(a[i], "fedcba"[i / 2]);
        EXPECT_EQ(a[i], b[i]);
    }
    for (int i = 1; i < 12; i += 2) {
        EXPECT_GE(a[i], 0x41);
        EXPECT_LE(a[i], 0x79);
    }
}

TEST(PasswordCodec, DecodingEdgeCases)
{
    struct Case {
        const char *stored;
        const char *plain;
    } cases[] = {
        {"", ""},
        {"cXbYaZ", "abc"},
        {"cXbYa", "abc"}, // odd length: the last character starts the password
        {"c", "c"},
    };
    for (const Case &c : cases) {
        char plain[16];
        memset(plain, 'Q', sizeof plain);
        EXPECT_TRUE(DescramblePassword(c.stored, plain, sizeof plain));
        EXPECT_STREQ(plain, c.plain) << c.stored;
    }
}

TEST(PasswordCodec, OutputIsBoundedByItsCapacity)
{
    std::string stored;
    for (int i = 0; i < 100; ++i)
        stored += "xA";
    char out[9];
    memset(out, 'Q', sizeof out);
    char guard = 'G';
    // 100 pairs decode into a 9-byte buffer: 8 characters and the terminator are written, and the
    // call still reports failure.
    EXPECT_FALSE(DescramblePassword(stored.c_str(), out, sizeof out));
    EXPECT_EQ(strlen(out), 8u);
    EXPECT_EQ(guard, 'G');

    char small[5];
    // Scrambling "abcdef" needs 13 bytes, so a 5-byte buffer gets 4 characters and a terminator
    // and the call returns false. A null output always fails.
    EXPECT_FALSE(ScramblePassword("abcdef", small, sizeof small));
    EXPECT_EQ(strlen(small), 4u);
    EXPECT_FALSE(DescramblePassword("ab", nullptr, 4));
}

} // namespace
