/*
 * Fills a touch report: clearing zeroes all points and the count, and each added contact takes the
 * next free slot.
 */
#include "qtuio/tuio_touch.h"

#include <cstring>

void TUIO_ClearReport(TUIOTOUCHREPORT *report)
{
    if (report != nullptr)
        std::memset(report, 0, sizeof *report);
}

int TUIO_AddContact(TUIOTOUCHREPORT *report, int touchId, float x, float y)
{
    if (report == nullptr || report->nCount < 0 || report->nCount >= TUIO_MAX_TOUCH_POINTS)
        return -1;
    TUIOTOUCHPOINT &p = report->astPoint[report->nCount];
    // Zeroes the spare words left over from an earlier report.
    p = TUIOTOUCHPOINT{};
    p.nTouchId = touchId;
    p.nState = TUIO_TOUCH_CONTACT;
    p.fX = x;
    p.fY = y;
    report->nCount++;
    return 0;
}
