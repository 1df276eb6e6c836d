// The form in which serverconfig.dat keeps passwords (AP/pwd, AP/pwd_5G,
// DIAGNOSE/sendpwd). The form is part of the file format and readable by
// older installations, so it stays as it is; it only keeps the password from
// being read over a shoulder. Files holding it are private to the user.
#pragma once

#include <cstddef>

// Writes the stored form of password into stored: the password reversed, a
// filler letter after each character (2n characters). At most cap - 1
// characters are written; stored is always terminated. false when cut.
bool ScramblePassword(const char *password, char *stored, size_t cap);

// Writes the password of a stored form into password: the characters at even
// positions, in reverse order. At most cap - 1 characters; always terminated.
// false when cut.
bool DescramblePassword(const char *stored, char *password, size_t cap);
