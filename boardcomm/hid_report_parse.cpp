/*
 * Parses HID reports of IR boards and routes what they carry. Cursor and pen-tray events go
 * through a replaceable sink, which is the process pipeline by default and which HID_SetReportSink
 * swaps atomically. IRHID_PressXYPos dispatches on the report id. For contact reports it chooses
 * between single-pen and dual-pen handling, using the shared mainPenNo and DoublePen state. Other
 * reports set the rover flag, pass a pen-tray type on or return status codes. Control reports
 * carry the pen-tray selection and remote commands; those commands cycle the desktop resolution,
 * start an app or toggle g_nIsAPNFC.
 */
#include "boardcomm/hid_report_parse.h"

#include <atomic>

#include "boardcomm/comm_helpers.h"
#include "boardcomm/ir_board.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/lang_text.h"
#include "foundation/platform_services.h"
#include "touch/app_link.h"
#include "touch/cursor_pipeline.h"
#include "touch/hotkeys.h"
#include "touch/pub_com_class.h"
#include "touch/screen_geometry.h"

// Which record carries the single pen: 1 for the first, 2 for the second, 0 after a lift.
int mainPenNo = 0;
// 1 when one pen was seen, 2 when two were; it decides dual handling for reports that show neither
// pen in contact.
int DoublePen = 0;
// 0x30 while rover is on, 0 otherwise.
int g_com_nRoverFlag = 0;

namespace {

const HidReportSink kPipeline = {&Pub_ProcessCursorData, &Pub_ProcessPentrayData};
// Readers load the sink with acquire, pairing with the release store in HID_SetReportSink.
std::atomic<const HidReportSink *> g_sink{&kPipeline};

void Deliver(int comNo, int penId, int penType, int x, int y)
{
    CURSORDATA d = {comNo, penId, penType, x, y, 0, 0, 0, 0};
    g_sink.load(std::memory_order_acquire)->cursor(d);
}

void Pentray(int comNo, int pen, int code)
{
    g_sink.load(std::memory_order_acquire)->pentray(comNo, pen, code);
}

// Little-endian 16-bit read: bytes 0x34 then 0x12 give 0x1234.
int Le16(const unsigned char *p)
{
    return p[0] | p[1] << 8;
}

// Index into g_astResolution of the resolution the remote control set last.
int g_nResolutionIndex = 0;
// Count of resolution commands served; while it is 0, the index has not yet been matched to the
// current screen.
int g_nRemoteCount = 0;

} // namespace

void HID_SetReportSink(const HidReportSink *sink)
{
    // Null restores the default pipeline, so the loaded sink is never null.
    g_sink.store(sink ? sink : &kPipeline, std::memory_order_release);
}

void HID_DeliverCursor(CURSORDATA data)
{
    g_sink.load(std::memory_order_acquire)->cursor(data);
}

void HID_DeliverPentray(int comNo, int pen, int code)
{
    Pentray(comNo, pen, code);
}

int IRHID_SinglePenXYPos(int comNo, const unsigned char *r, float *x, float *y, unsigned char rover)
{
    if (!r || !x || !y)
        return -1;
    // With mainPenNo 2, the second record at byte 7 is read; any other value reads the first
    // record at byte 1. The pen byte must be 0 for the first and 1 for the second, otherwise 0 is
    // returned.
    const bool recordB = mainPenNo == 2;
    const unsigned char *rec = recordB ? r + 7 : r + 1; // state, pen byte, x, y
    if (rec[1] != (recordB ? 0x01 : 0x00))
        return 0;
    const int penId = recordB ? 2 : 1;
    const int px = Le16(rec + 2);
    const int py = Le16(rec + 4);
    *x = static_cast<float>(px);
    *y = static_cast<float>(py);
    // With rover on, both contact and lift are delivered and returned as 8; otherwise a contact is
    // 1 and a lift is 3.
    const bool roverOn = rover == 0x30;
    if (rec[0] == 0x07) {
        Deliver(comNo, penId, roverOn ? 8 : 1, px, py);
        return roverOn ? 8 : 1;
    }
    if (rec[0] == 0x02 || rec[0] == 0x04) {
        Deliver(comNo, penId, roverOn ? 8 : 3, px, py);
        // A lift resets mainPenNo, so the next report chooses its record afresh.
        mainPenNo = 0;
        return roverOn ? 8 : 3;
    }
    // Other state bytes return -1, after x and y have already been written.
    return -1;
}

int IRHID_DualPenXYPos(int comNo, const unsigned char *r, float *x, float *y)
{
    if (!r || !x || !y)
        return -1;
    // Needs the first record in contact on pen byte 0. The second pen is delivered only when its
    // record is also in contact on pen byte 1, and x and y always hold the first pen.
    if (r[0] != 0x01 || r[1] != 0x07 || r[2] != 0x00)
        return -1;
    const int ax = Le16(r + 3), ay = Le16(r + 5);
    *x = static_cast<float>(ax);
    *y = static_cast<float>(ay);
    Deliver(comNo, 1, 1, ax, ay);
    if (r[7] == 0x07 && r[8] == 0x01)
        Deliver(comNo, 2, 1, Le16(r + 9), Le16(r + 11));
    return 1;
}

int IRHID_PressXYPos(int comNo, const unsigned char *r, int len, float *x, float *y, const void *flag,
                     unsigned char *rover)
{
    static const char *const fn = "IRHID_PressXYPos";
    if (!r || !x || !y || !flag || !rover || len < 15)
        return -1;
    if (DebugLogWanted(LOG_COM, LOG_LEVEL_TRACE))
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_TRACE, "[%d]len(%d):(%s).", comNo, len, HexDump(r, len));
    // First record in contact: main pen 1, plus DoublePen 2 and dual handling when the second
    // record is also in contact. Only the second in contact: main pen 2. Neither: dual only if
    // DoublePen is still 2 from an earlier two-pen report.
    if (r[0] == 0x01) {
        bool dual = false;
        if (r[1] == 0x07 && r[2] == 0x00) {
            mainPenNo = 1;
            DoublePen = 1;
            if (r[7] == 0x07 && r[8] == 0x01) {
                DoublePen = 2;
                dual = true;
            }
        } else if (r[7] == 0x07 && r[8] == 0x01) {
            mainPenNo = 2;
            DoublePen = 1;
        } else {
            dual = DoublePen == 2;
        }
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "[%d] enter mainPenNo[%d], DoublePen[%d].", comNo, mainPenNo,
                      DoublePen);
        if (dual)
            return IRHID_DualPenXYPos(comNo, r, x, y);
        return IRHID_SinglePenXYPos(comNo, r, x, y, static_cast<unsigned char>(g_com_nRoverFlag));
    }
    if (r[0] == 0x02 && r[1] == 0x03)
        return r[2] == 0x01 ? 11 : 10;
    if (r[0] == 0x03 && r[1] == 0x09) {
        // Byte 2 of 0x01 turns rover on and 0x02 turns it off; other values leave the flag, and 8
        // is returned either way.
        if (r[2] == 0x01) {
            g_com_nRoverFlag = 0x30;
            *rover = 0x30;
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "rover begin.");
        } else if (r[2] == 0x02) {
            g_com_nRoverFlag = 0;
            *rover = 0;
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "rover end");
        }
        return 8;
    }
    if (r[0] == 0x03 && r[1] == 0x0E) {
        IR_ProcessPentrayType(comNo, r[2]);
        return 8;
    }
    return 0;
}

void IRMULTHID_GetPentraySelection(const unsigned char *report, int *pen, int *colour)
{
    if (!report || !pen || !colour)
        return;
    const unsigned char bits = report[2];
    *pen = 0;
    *colour = 0;
    // The lowest set bit of the low four wins: bit 0 gives pen 4 and colour 13, bit 3 gives pen 1
    // and colour 10; no set bit leaves both at 0.
    for (int bit = 0; bit < 4; ++bit) {
        if (bits & (1 << bit)) {
            *pen = 4 - bit;
            *colour = 13 - bit;
            return;
        }
    }
}

void HID_ServeControlReport(int comNo, const unsigned char *report, const char *fn)
{
    // report[1] chooses: 0x0E is the pen tray, 0x0A is a remote command, and other values do
    // nothing.
    if (report[1] == 0x0E) {
        int pen = 0, colour = 0;
        IRMULTHID_GetPentraySelection(report, &pen, &colour);
        HID_DeliverPentray(comNo, pen, colour);
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "select pen[%d], color[%d]", pen, colour);
    } else if (report[1] == 0x0A) {
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "  receive remote control command");
        ScreenRemoteControlProcess(report);
    }
}

int ScreenRemoteControlIndex()
{
    return g_nResolutionIndex;
}

int ScreenRemoteControlProcess(const unsigned char *r)
{
    static const char *const fn = "ScreenRemoteControlProcess";
    if (!r)
        return -1;
    // Only commands whose bytes 2 and 3 are 0x30 and 0x00 are served; r[6] picks the command.
    if (r[2] != 0x30 || r[3] != 0x00)
        return 0;
    switch (r[6]) {
    case 1: {
        if (g_nResolutionNum <= 0) {
            // The RESOLUTION section is missing: there is no next resolution.
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "   no resolution list (num %d), command ignored",
                          g_nResolutionNum);
            return -1;
        }
        // On the first command, the index starts at the entry matching the main screen size, so
        // the step below moves to the next one; without a match, the index keeps its value.
        if (g_nRemoteCount == 0) {
            for (int i = 0; i < g_nResolutionNum && i < MAX_RESOLUTION_NUM; ++i) {
                if (g_astResolution[i].width == g_nMainScreenX && g_astResolution[i].height == g_nMainScreenY) {
                    g_nResolutionIndex = i;
                    break;
                }
            }
        }
        // With 4 resolutions, index 3 wraps to 0.
        g_nResolutionIndex = (g_nResolutionIndex + 1) % g_nResolutionNum;
        ++g_nRemoteCount;
        // The modulo keeps the index below g_nResolutionNum, which may exceed MAX_RESOLUTION_NUM;
        // an index past that limit is refused.
        if (g_nResolutionIndex >= MAX_RESOLUTION_NUM) {
            WriteDebugLog(LOG_COM, fn, LOG_LEVEL_NOTICE, "   Resolution Index(%d) error, max resolution num allowed:%d",
                          g_nResolutionIndex, MAX_RESOLUTION_NUM);
            return -1;
        }
        const RESOLUTIONINFO res = g_astResolution[g_nResolutionIndex];
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "  Set screen resolution to %d*%d, Index:%d", res.width,
                      res.height, g_nResolutionIndex);
        const int ret = ChangeDesktopResolution(res.width, res.height);
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "      ChangeDesktopResolution return :%d", ret);
        const char *text;
        // Turns ChangeDesktopResolution's return code into log text.
        switch (ret) {
        case 0: text = "  DISP_CHANGE_SUCCESSFUL"; break;
        case 1: text = "   DISP_CHANGE_RESTART"; break;
        case -1: text = "   DISP_CHANGE_FAILED"; break;
        case -2: text = "   DISP_CHANGE_BADMODE"; break;
        case -3: text = "   DISP_CHANGE_NOTUPDATED"; break;
        case -4: text = "   DISP_CHANGE_BADFLAGS"; break;
        case -5: text = "   DISP_CHANGE_BADPARAM"; break;
        case -6: text = "   DISP_CHANGE_BADDUALVIEW"; break;
        default: text = "   Unkown error,DISP_CHANGE"; break;
        }
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "%s", text);
        // The tip's last language string depends on whether the change returned 0.
        const QString tip = GetLangStr(503) + QString::number(res.width) + QStringLiteral("*") +
                            QString::number(res.height) + GetLangStr(ret == 0 ? 591 : 611);
        g_cPubComClass.EmitSignalTipsWidget(tip, 3, nullptr);
        return 0;
    }
    case 2:
        APP_Start(0);
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "  APP_Start(0)");
        return 0;
    case 3:
        // Toggles between 0 and 1.
        g_nIsAPNFC = (g_nIsAPNFC + 1) % 2;
        WriteDebugLog(LOG_COM, fn, LOG_LEVEL_DETAIL, "  wifi switch g_nIsAPNFC:%d", g_nIsAPNFC.load());
        return 0;
    // Unknown commands are ignored and return 0.
    default: return 0;
    }
}
