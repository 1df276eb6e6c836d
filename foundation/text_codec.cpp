/*
 * Text helpers shared by the foundation. The local codec and UTF-8 are looked up once and kept in
 * function statics, and the copy helpers encode or copy text into fixed C buffers, cutting it at
 * cap-1 bytes.
 */
#include "foundation/text_codec.h"

#include <QTextCodec>
#include <cstring>

QTextCodec *SystemCodec()
{
    static QTextCodec *codec = [] {
        QTextCodec *c = QTextCodec::codecForLocale();
        // With no locale codec at all, the mib is taken as 3, so UTF-8 is chosen.
        const int mib = c ? c->mibEnum() : 3;
        // 3 US-ASCII, 4 ISO-8859-1: what Qt picks for the C/POSIX locale.
        if (mib == 3 || mib == 4)
            c = QTextCodec::codecForName("UTF-8");
        return c;
    }();
    return codec;
}

QTextCodec *Utf8Codec()
{
    static QTextCodec *codec = QTextCodec::codecForName("UTF-8");
    return codec;
}

bool CopyCString(char *dst, size_t cap, const char *src)
{
    if (dst == nullptr || cap == 0)
        return false;
    if (src == nullptr) {
        dst[0] = '\0';
        return true;
    }
    // strnlen stops at cap, so n equal to cap means the text does not fit. For example, cap 4 and
    // "abcd" copy "abc" plus a zero byte and return false.
    const size_t n = strnlen(src, cap);
    if (n < cap) {
        memcpy(dst, src, n + 1);
        return true;
    }
    memcpy(dst, src, cap - 1);
    dst[cap - 1] = '\0';
    return false;
}

bool CopyToBuffer(char *dst, size_t cap, const QString &text)
{
    const QByteArray bytes = SystemCodec()->fromUnicode(text);
    return CopyCString(dst, cap, bytes.constData());
}

QString FromLocal8(const char *text)
{
    return text ? SystemCodec()->toUnicode(text) : QString();
}
