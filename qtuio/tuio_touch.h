// The record in which a HID touch parser hands one report's contacts to the
// TUIO server.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int TUIO_MAX_TOUCH_POINTS = 10;

// nState values
constexpr int TUIO_TOUCH_CONTACT = 1;
constexpr int TUIO_TOUCH_LIFTED = 3;

struct TUIOTOUCHPOINT {
    int32_t nTouchId; // the board's contact id + 1
    int32_t nState;   // TUIO_TOUCH_CONTACT or TUIO_TOUCH_LIFTED; the server does not read it
    int32_t nSpare[2];
    float fX; // absolute x / ABS_COORD_MAX, 0..1
    float fY; // absolute y / ABS_COORD_MAX, 0..1
};
static_assert(sizeof(TUIOTOUCHPOINT) == 24, "TUIO touch entry is 24 bytes");
static_assert(offsetof(TUIOTOUCHPOINT, fX) == 16 && offsetof(TUIOTOUCHPOINT, fY) == 20, "TUIO touch entry layout");

// One report's live contacts, packed from astPoint[0]; nCount entries are
// filled. A contact that is absent from a report ends its cursor, so lifted
// contacts are simply not added.
struct TUIOTOUCHREPORT {
    TUIOTOUCHPOINT astPoint[TUIO_MAX_TOUCH_POINTS];
    int nCount;
};

// Empties the report.
void TUIO_ClearReport(TUIOTOUCHREPORT *report);

// Appends a live contact. 0 when added; -1 for a null report or when the
// report already holds TUIO_MAX_TOUCH_POINTS contacts.
int TUIO_AddContact(TUIOTOUCHREPORT *report, int touchId, float x, float y);
