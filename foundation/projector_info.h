// One projector model's serial settings and control codes as the NFC module
// stores them, with the texts of projector.dat they were read from.
#pragma once

#include <QString>
#include <cstddef>

constexpr int PROJECTOR_NAME_LEN = 64;
constexpr int PROJECTOR_SLOT_LEN = 32;
// A slot is a count byte and at most this many bytes.
constexpr int PROJECTOR_SLOT_MAX_BYTES = PROJECTOR_SLOT_LEN - 1;
constexpr int PROJECTOR_CMD_NUM = 8;
constexpr int PROJECTOR_TEXT_NUM = 12;
// Count byte of the serial slot: check bit, length bits, stop bit and three baud-rate bytes.
constexpr unsigned char PROJECTOR_SERIAL_COUNT = 6;

// Command slots in record order.
enum ProjectorCommand {
    PJT_POWER_OFF = 0,
    PJT_POWER_ON,
    PJT_RGB_INPUT,
    PJT_HDM_INPUT,
    PJT_STANDBY_NORMAL,
    PJT_STANDBY_SAVING,
    PJT_ECO_NORMAL,
    PJT_ECO_ECO,
};

// Texts in the editor's order.
enum ProjectorText {
    PJT_TEXT_CHECK_BIT = 0,
    PJT_TEXT_BAUDRATE,
    PJT_TEXT_LEN_BIT,
    PJT_TEXT_STOP_BIT,
    PJT_TEXT_POWER_ON,
    PJT_TEXT_POWER_OFF,
    PJT_TEXT_RGB_INPUT,
    PJT_TEXT_HDM_INPUT,
    PJT_TEXT_STANDBY_NORMAL,
    PJT_TEXT_STANDBY_SAVING,
    PJT_TEXT_ECO_NORMAL,
    PJT_TEXT_ECO_ECO,
};

struct PROJECTORINFO {
    PROJECTORINFO();
    ~PROJECTORINFO();
    PROJECTORINFO(const PROJECTORINFO &) = default;
    PROJECTORINFO &operator=(const PROJECTORINFO &) = default;

    char name[PROJECTOR_NAME_LEN];
    // 6, check bit, length bits, stop bit, baud rate (24 bit, low byte first), zeros.
    unsigned char serial[PROJECTOR_SLOT_LEN];
    // Count byte, then the command bytes.
    unsigned char cmd[PROJECTOR_CMD_NUM][PROJECTOR_SLOT_LEN];
    QString text[PROJECTOR_TEXT_NUM];
};
// The bytes that go to the module come first and are laid out as the module
// expects them; the texts stay on this side.
static_assert(offsetof(PROJECTORINFO, serial) == 64 && offsetof(PROJECTORINFO, cmd) == 96 &&
                  offsetof(PROJECTORINFO, text) == 352,
              "PROJECTORINFO byte layout");

// Fills a command slot from a code text: trimmed, split at every blank (an
// empty token gives 0), each token a hexadecimal byte (0 when it is not one).
// Tokens beyond the slot's 31 bytes are dropped; an empty text empties the
// slot. The number of tokens stored.
int ProjectorSlot_SetCode(unsigned char *slot, const QString &code);
// Puts a baud rate into a serial slot's three baud bytes, low byte first.
void ProjectorSerial_SetBaud(unsigned char *serial, int baud);
// The number of bytes a slot carries, whatever its count byte says.
int ProjectorSlot_Count(const unsigned char *slot);
