/*
 * Holds the access-point dialog's rules as plain functions: the flags for each mode, the first
 * failing entry and its status text, an address check, and the QR text and pictures. A QR picture
 * is built in steps: APQRText gives the text, APQRSymbol encodes its bytes, and APQRPicture scales
 * the result, while APQRBlank is the picture used when there is no symbol.
 */
#include "settings/ap_settings.h"

#include <QRegExp>
#include <qrencode.h>

#include "foundation/lang_text.h"

APModeRules APModeFor(int mode)
{
    switch (mode) {
    case 1: return {true, true, false, false, false};
    case 2: return {false, false, true, true, true};
    default: return {false, false, false, false, false};
    }
}

int APInputProblem(const APInputTexts &in)
{
    // An address editor's "Empty" or "Zero" text counts as no address, the same as an empty
    // string.
    if (in.ip.isEmpty() || in.ip == QLatin1String("Empty") || in.ip == QLatin1String("Zero"))
        return 1;
    if (in.ssid.isEmpty())
        return 2;
    if (in.pwd.isEmpty())
        return 3;
    // size() counts UTF-16 units, so a 7-character password gives 4 and an 8-character one passes.
    if (in.pwd.size() < 8)
        return 4;
    if (in.ndef.isEmpty())
        return 5;
    return 0;
}

QString APInputProblemText(int problem)
{
    switch (problem) {
    case 1: return GetLangStr(640) + GetLangStr(599);
    case 2: return GetLangStr(712) + GetLangStr(599);
    case 3: return GetLangStr(711) + GetLangStr(599);
    case 4: return GetLangStr(719);
    case 5: return QStringLiteral("NDEF") + GetLangStr(599);
    default: return QString();
    }
}

bool IsCompleteIPv4(const QString &text)
{
    static const QRegExp re(QStringLiteral("((2[0-4]\\d|25[0-5]|[01]?\\d\\d?)\\.){3}(2[0-4]\\d|25[0-5]|[01]?\\d\\d?)"));
    return re.exactMatch(text);
}

QString APQRText(const QString &ssid, const QString &pwd, const QString &ip, const QString &ssid5G,
                 const QString &pwd5G)
{
    QString text = ssid + QLatin1Char(';') + pwd + QLatin1Char(';') + ip;
    if (!ssid5G.isEmpty())
        text += QLatin1Char(';') + ssid5G + QLatin1Char(';') + pwd5G;
    return text;
}

QImage APQRSymbol(const QByteArray &text)
{
    if (text.isEmpty())
        return QImage();
    // Version 0 lets the encoder pick the smallest version that fits, and the last argument 1
    // keeps letters case-sensitive.
    QRcode *code = QRcode_encodeString(text.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
    if (!code)
        return QImage();
    const int width = code->width;
    QImage image(width, width, QImage::Format_Indexed8);
    image.setColorTable({0xFFFFFFFFu, 0xFF000000u, 0xFF000000u});
    image.fill(0);
    for (int y = 0; y < width; ++y) {
        uchar *line = image.scanLine(y);
        // Bit 0 of each encoder byte marks a dark module; the other bits are ignored.
        for (int x = 0; x < width; ++x)
            line[x] = (code->data[y * width + x] & 1) ? 1 : 0;
    }
    QRcode_free(code);
    return image;
}

QImage APQRPicture(const QImage &symbol)
{
    if (symbol.isNull())
        return QImage();
    return symbol.scaled(160, 155, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QImage APQRBlank()
{
    QImage image(64, 64, QImage::Format_Indexed8);
    image.setColorTable({0xFFFFFFFFu});
    image.fill(0);
    return image;
}
