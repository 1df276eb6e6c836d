// The local 8-bit code page ("System") used between the program's character
// buffers, the toolkit's text and most settings files.
#pragma once

#include <QString>
#include <cstddef>

class QTextCodec;

// The locale's codec; UTF-8 when the locale only knows ASCII (the C locale of
// services and CI), so texts outside ASCII survive.
QTextCodec *SystemCodec();
QTextCodec *Utf8Codec();

// Local 8-bit bytes of text, copied into dst with at most cap-1 bytes and a
// terminating zero. Returns false when the text had to be cut.
bool CopyToBuffer(char *dst, size_t cap, const QString &text);

// Copies a C string into dst with at most cap-1 bytes, always terminated.
bool CopyCString(char *dst, size_t cap, const char *src);

QString FromLocal8(const char *text);
