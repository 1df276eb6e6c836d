// The record parsers of the IR boards on serial ports and the USB interrupt
// library: positions, keep-alives and pen-tray slot bytes.
#include <atomic>

#include "boardcomm/ir_board.h"

namespace {

// The pen-tray slot bytes: tray keys 1..5 from T1, else a pen taken from
// the tray (10..13) when T2 changed since the parser's last record.
// The code of the last bit of the table that is set in bits, 0 for none.
struct BitCode {
    unsigned char bit;
    int code;
};
int LastSetCode(unsigned char bits, const BitCode (&table)[4])
{
    int code = 0;
    for (const BitCode &b : table)
        if (bits & b.bit)
            code = b.code;
    return code;
}

int PentrayCode(unsigned char t1, unsigned char t2, std::atomic<int> &lastT2)
{
    static const BitCode kKeys[4] = {{0x01, 1}, {0x02, 2}, {0x08, 3}, {0x04, 4}};
    static const BitCode kPens[4] = {{0x08, 10}, {0x04, 11}, {0x02, 12}, {0x01, 13}};
    if (t1 & 0x10)
        return 5;
    if (const int key = LastSetCode(t1, kKeys))
        return key;
    if (lastT2.exchange(t2) == t2)
        return 0;
    return LastSetCode(t2, kPens);
}

std::atomic<int> g_lastT2Com16{-1};
std::atomic<int> g_lastT2Com8{-1};
std::atomic<int> g_lastT2Usb8{-1};
std::atomic<int> g_lastT2UsbLegacy{-1};

// The whole and split coordinates of an 8-byte record.
struct Split {
    double X, Y, x1, xh, y1, yh;
};

Split SplitOf(const unsigned char *d)
{
    const int s = d[1];
    Split p;
    p.X = d[2] + 128 * ((s >> 2) & 3);
    p.Y = d[5] + 128 * (s & 3);
    const double lx = (256.0 - d[3] - d[4]) / 2;
    const double ly = (256.0 - d[6] - d[7]) / 2;
    p.x1 = (p.X * (lx + d[4]) + (p.X + 1) * (lx + d[3])) / 256;
    p.xh = ((p.X + 0.5) * (lx + d[4]) + (p.X + 1.5) * (lx + d[3])) / 256;
    p.y1 = (p.Y * (ly + d[7]) + (p.Y + 1) * (ly + d[6])) / 256;
    p.yh = ((p.Y + 0.5) * (ly + d[7]) + (p.Y + 1.5) * (ly + d[6])) / 256;
    return p;
}

// The layout of the USB 8-byte records: which state bits are flags, which
// states carry nothing, and where the pen-tray states begin.
struct Usb8Layout {
    unsigned char flagMask;
    int ignoredFrom, ignoredTo;
    int ignoredResult; // what a state that carries nothing returns
    int trayFrom;
    std::atomic<int> &lastT2;
};

// What the USB 8-byte records share before their positions: the arguments,
// the flags, the FF header, the states that carry nothing and the pen tray.
// True when that settles the record (its result in *result).
bool Usb8Settled(const unsigned char *d, int length, double *x, double *y, int *keyCode, unsigned char *flags,
                 const Usb8Layout &l, int *result)
{
    if (!d || !x || !y || !keyCode || !flags || length < 8) {
        *result = -1;
        return true;
    }
    const int s = d[1];
    *flags = static_cast<unsigned char>(s & l.flagMask);
    if (d[0] != 0xFF) {
        *result = -1;
        return true;
    }
    if (s >= l.ignoredFrom && s <= l.ignoredTo) {
        *result = l.ignoredResult;
        return true;
    }
    if (s >= l.trayFrom) {
        *keyCode = PentrayCode(d[6], d[7], l.lastT2);
        *result = IR_REC_PENTRAY;
        return true;
    }
    return false;
}

// The position of status nibble 00..A0 (the 8-byte table); false above A0.
bool PickPosition(const Split &p, int nibble, double *x, double *y)
{
    switch (nibble) {
    case 0x00:
    case 0x30:
    case 0x70:
        *x = p.X;
        *y = p.Y;
        return true;
    case 0x10:
        *x = p.X;
        *y = p.y1;
        return true;
    case 0x20:
        *x = p.X;
        *y = p.yh;
        return true;
    case 0x40:
        *x = p.x1;
        *y = p.Y;
        return true;
    case 0x50:
        *x = p.x1;
        *y = p.y1;
        return true;
    case 0x60:
        *x = p.x1;
        *y = p.yh;
        return true;
    case 0x80:
        *x = p.xh;
        *y = p.Y;
        return true;
    case 0x90:
        *x = p.xh;
        *y = p.y1;
        return true;
    case 0xA0:
        *x = p.xh;
        *y = p.yh;
        return true;
    default: return false;
    }
}

const int k16ByteIds[] = {
    0x1202, 0x1206, 0x2202, 0x4165, 0x4201, 0x4202, 0x4205, 0x4206, 0x4207, 0x4210, 0x4211, 0x4216,
    0x4226, 0x4247, 0x4290, 0x4301, 0x4302, 0x4305, 0x4310, 0x4311, 0x4312, 0x4316, 0x4320, 0x4321,
    0x4322, 0x4401, 0x4416, 0x4501, 0x4502, 0x4516, 0x4567, 0x4575, 0x4603, 0x4901, 0x4902, 0x4916,
    0x5101, 0x5142, 0x5155, 0x5201, 0x5202, 0x5205, 0x5206, 0x5207, 0x5208, 0x5209, 0x5210, 0x5211,
    0x5216, 0x5220, 0x5301, 0x5311, 0x5313, 0x5314, 0x5320, 0x5321, 0x5322, 0x5501, 0x5601, 0x5610,
};

} // namespace

bool IR_Uses16ByteRecords(int subType)
{
    for (int id : k16ByteIds)
        if (id == subType)
            return true;
    return false;
}

int IRCOM_PressXYPos16(const unsigned char *d, int length, double *x, double *y, int *keyCode, unsigned char *flags)
{
    if (!d || !x || !y || !keyCode || !flags || length < 16)
        return IR_REC_NONE;
    *flags = 0;
    if (d[0] != 0xFF)
        return IR_REC_NONE;
    int sum = 0;
    for (int i = 1; i <= 13; ++i)
        sum += d[i];
    if (d[14] != ((sum - 1) & 0xFF))
        return -1;
    switch (d[1]) {
    case 0x7F:
    case 0x7A: {
        const int wx = d[2] + d[5];
        const int wy = d[8] + d[11];
        if (wx == 0 || wy == 0)
            return IR_REC_IGNORED; // no weights: no position to give
        *x = ((d[4] + 128.0 * d[3]) * d[5] + d[2] * (d[7] + 128.0 * d[6])) / wx;
        *y = ((d[10] + 128.0 * d[9]) * d[11] + d[8] * (d[13] + 128.0 * d[12])) / wy;
        if (d[1] == 0x7A) {
            *flags = 0x30;
            return IR_REC_SCALED;
        }
        return IR_REC_POSITION;
    }
    case 0x80: return IR_REC_KEEPALIVE;
    case 0x9F: *keyCode = PentrayCode(d[12], d[13], g_lastT2Com16); return IR_REC_PENTRAY;
    default: return IR_REC_IGNORED;
    }
}

int IRCOM_PressXYPos8(const unsigned char *d, int length, double *x, double *y, int *keyCode, unsigned char *flags)
{
    if (!d || !x || !y || !keyCode || !flags || length < 8)
        return IR_REC_NONE;
    const int s = d[1];
    *flags = static_cast<unsigned char>(s & 0xF0);
    if (d[0] != 0xFF)
        return IR_REC_NONE;
    if (d[2] == 0x80 && d[5] == 0x80)
        return IR_REC_KEEPALIVE;
    if (s >= 0xB0 && s <= 0xEF)
        return IR_REC_IGNORED;
    if (s >= 0xF0) {
        *keyCode = PentrayCode(d[6], d[7], g_lastT2Com8);
        return IR_REC_PENTRAY;
    }
    PickPosition(SplitOf(d), s & 0xF0, x, y);
    return (s & 0xF0) == 0x30 ? IR_REC_SCALED : IR_REC_POSITION;
}

int IRUSB_PressXYPos8(const unsigned char *d, int length, double *x, double *y, int *keyCode, unsigned char *flags)
{
    int result = 0;
    if (Usb8Settled(d, length, x, y, keyCode, flags,
                    Usb8Layout{0xF0, 0xB0, 0xEF, IR_REC_NO_POSITION, 0xF0, g_lastT2Usb8}, &result))
        return result;
    const int s = d[1];
    PickPosition(SplitOf(d), s & 0xF0, x, y);
    if ((s & 0xF0) == 0x70)
        return IR_REC_IGNORED;
    if ((s & 0xF0) == 0x30)
        return IR_REC_SCALED;
    return d[2] == 0x80 && d[5] == 0x80 ? IR_REC_LIFT : IR_REC_POSITION;
}

int IRUSB_PressXYPos8Legacy(const unsigned char *d, int length, double *x, double *y, int *keyCode,
                            unsigned char *flags)
{
    int result = 0;
    if (Usb8Settled(d, length, x, y, keyCode, flags,
                    Usb8Layout{0xC0, 0x80, 0xBF, IR_REC_IGNORED, 0xC0, g_lastT2UsbLegacy}, &result))
        return result;
    const int s = d[1];
    const Split p = SplitOf(d);
    if (s >= 0x40) {
        *x = p.X;
        *y = p.Y;
        return IR_REC_SCALED;
    }
    *x = (s & 0x20) ? p.x1 : p.X;
    *y = (s & 0x10) ? p.y1 : p.Y;
    return d[2] == 0x80 && d[5] == 0x80 ? IR_REC_NONE : IR_REC_POSITION;
}
