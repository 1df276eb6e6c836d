#include "touch/screen_geometry.h"

#include <cstring>

#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/platform_services.h"
#include "platform/display.h"
#include "touch/connect_pool.h"
#include "touch/pipeline_state.h"

int g_nMainScreenX = 0;
int g_nMainScreenY = 0;
int g_nSubScreenX = 0;
int g_nSubScreenY = 0;
int g_nSubStartX = 0;
int g_nSubStartY = 0;
int g_nOneAdapterDual = 0;
double g_fScreenAspect = 0.0;

int NeedCheckRightKeyFor(int startX, int startY)
{
    return (g_nMTSupport == 1 && g_nEnableMT == 1 && startX == 0 && startY == 0) ? 0 : 1;
}

int FindBoardEntry(const BOARDPOSINFO *table, int count, const char *sn, int snLen)
{
    for (int i = 0; i < count; ++i) {
        const size_t n = strnlen(table[i].SN, sizeof(table[i].SN));
        if (n > 5 && static_cast<int>(n) <= snLen && std::strncmp(table[i].SN, sn, n) == 0)
            return i;
    }
    return -1;
}

namespace {

void StoreArea(int seq, int w, int h, int sx, int sy)
{
    CONNECTINFO &ci = g_cPool.ConInfo[seq];
    ci.ActScreenX = w;
    ci.ActScreenY = h;
    ci.ActScreenStartX = sx;
    ci.ActScreenStartY = sy;
    WriteDebugLog(LOG_PUB, "Pub_SetScreenParm", 6, "Pub_SetScreenParm(seqNo=%d, comNo=%d)(%d, %d)(%d, %d)", seq,
                  ci.comNo, w, h, sx, sy);
    g_nNeedCheckRightKey[seq] = NeedCheckRightKeyFor(sx, sy);
}

} // namespace

void Pub_SetScreenParm(int comNo, int width, int height, int startX, int startY)
{
    std::lock_guard<std::recursive_mutex> guard(g_cPool.Lock());
    const int seq = g_cPool.GetSeq(comNo);
    if (seq < 0)
        return;
    // An area without size cannot be mapped onto; such a board drives the
    // primary screen.
    if (width <= 0 || height <= 0) {
        width = g_nMainScreenX;
        height = g_nMainScreenY;
        startX = 0;
        startY = 0;
    }
    StoreArea(seq, width, height, startX, startY);
}

void Pub_FreshScreenInfo()
{
    auto &display = tavimo::platform::display();
    const tavimo::platform::ScreenRect primary = tavimo::platform::PrimaryScreen(display);
    const tavimo::platform::ScreenRect desktop = tavimo::platform::VirtualDesktop(display);
    const int w = primary.width, h = primary.height;
    g_nMainScreenX = w;
    g_nMainScreenY = h;

    int subX = 0, subY = 0, subW = 0, subH = 0;
    if (desktop.width != w || desktop.height != h) {
        const int probes[20][2] = {{0, -10},         {w / 4, -10},     {w / 2, -10},         {3 * w / 4, -10},
                                   {w, -10},         {w + 10, 0},      {w + 10, h / 4},      {w + 10, h / 2},
                                   {w + 10, 3 * h / 4}, {w + 10, h},   {0, h + 10},          {w / 4, h + 10},
                                   {w / 2, h + 10},  {3 * w / 4, h + 10}, {w, h + 10},       {-10, 0},
                                   {-10, h / 4},     {-10, h / 2},     {-10, 3 * h / 4},     {-10, h}};
        const auto screens = display.screens();
        for (const auto &p : probes) {
            const int i = tavimo::platform::ScreenAt(display, p[0], p[1]);
            if (i > 0 && static_cast<size_t>(i) < screens.size() && !screens[i].empty()) {
                subX = screens[i].x;
                subY = screens[i].y;
                subW = screens[i].width;
                subH = screens[i].height;
                break;
            }
        }
    }
    g_nSubScreenX = subW;
    g_nSubScreenY = subH;
    g_nSubStartX = subX;
    g_nSubStartY = subY;
    WriteDebugLog(LOG_PUB, "Pub_FreshScreenInfo", 6, "Screen(%d, %d) (%d, %d -- %d, %d)", w, h, subX, subY, subW, subH);

    std::lock_guard<std::recursive_mutex> guard(g_cPool.Lock());
    for (int seq = 0; seq < POOL_SLOT_NUM; ++seq) {
        if (g_cPool.Slot[seq] == -1)
            continue;
        CONNECTINFO &ci = g_cPool.ConInfo[seq];
        if (g_nSubScreenX > 0 && g_nSubScreenY > 0) {
            const int e = FindBoardEntry(g_stBoardScr, 2, ci.SN, CONNECT_SN_LEN);
            if (e >= 0) {
                if (g_stBoardScr[e].position == 1)
                    StoreArea(seq, w, h, 0, 0);
                else
                    StoreArea(seq, g_nSubScreenX, g_nSubScreenY, g_nSubStartX, g_nSubStartY);
            }
        }
        if (GetDisplayMonitorMode() == 2) {
            StoreArea(seq, w, h, 0, 0);
            g_nOneAdapterDual = 1;
            g_fScreenAspect = h > 0 ? static_cast<double>(w) / h : 0.0;
        } else {
            g_nOneAdapterDual = 0;
        }
        if (ci.ActScreenStartX != 0 || ci.ActScreenStartY != 0) {
            // The second screen may have gone; its board then drives the
            // primary screen instead of an area of no size.
            if (g_nSubScreenX > 0 && g_nSubScreenY > 0)
                StoreArea(seq, g_nSubScreenX, g_nSubScreenY, g_nSubStartX, g_nSubStartY);
            else
                StoreArea(seq, w, h, 0, 0);
        } else {
            ci.ActScreenX = w;
            ci.ActScreenY = h;
        }
    }
}
