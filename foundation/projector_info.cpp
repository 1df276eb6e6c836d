/*
 * Builds the byte images held in a PROJECTORINFO. The constructor zeroes every byte array,
 * ProjectorSerial_SetBaud writes a baud rate into the serial slot, and ProjectorSlot_SetCode and
 * ProjectorSlot_Count write and read a command slot's count byte.
 */
#include "foundation/projector_info.h"

#include <QStringList>
#include <cstring>

PROJECTORINFO::PROJECTORINFO()
{
    std::memset(name, 0, sizeof name);
    std::memset(serial, 0, sizeof serial);
    std::memset(cmd, 0, sizeof cmd);
}

PROJECTORINFO::~PROJECTORINFO() = default;

void ProjectorSerial_SetBaud(unsigned char *serial, int baud)
{
    // Only the low 24 bits are kept: 115200 (0x01C200) gives 0x00, 0xC2 and 0x01 at bytes 4, 5 and
    // 6.
    const unsigned int b = static_cast<unsigned int>(baud);
    serial[4] = static_cast<unsigned char>(b & 0xFF);
    serial[5] = static_cast<unsigned char>((b >> 8) & 0xFF);
    serial[6] = static_cast<unsigned char>((b >> 16) & 0xFF);
}

int ProjectorSlot_SetCode(unsigned char *slot, const QString &code)
{
    if (!slot)
        return 0;
    std::memset(slot, 0, PROJECTOR_SLOT_LEN);
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty())
        return 0;
    const QStringList tokens = trimmed.split(QLatin1Char(' '));
    int n = 0;
    for (const QString &token : tokens) {
        if (n == PROJECTOR_SLOT_MAX_BYTES)
            break;
        bool ok = false;
        const uint value = token.toUInt(&ok, 16);
        // Tokens are stored from byte 1 onward, and a value above 0xFF keeps only its low byte.
        slot[1 + n++] = ok ? static_cast<unsigned char>(value) : 0;
    }
    slot[0] = static_cast<unsigned char>(n);
    return n;
}

int ProjectorSlot_Count(const unsigned char *slot)
{
    if (!slot)
        return 0;
    // A count byte above 31 is capped, so a reader never goes past the slot's 32 bytes.
    return slot[0] > PROJECTOR_SLOT_MAX_BYTES ? PROJECTOR_SLOT_MAX_BYTES : slot[0];
}
