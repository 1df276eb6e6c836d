/*
 * Keeps the desktop geometry the rest of the driver reads and the screen area each connected board
 * drives. Pub_FreshScreenInfo reads the primary monitor and the virtual desktop from the platform
 * display. When the two differ, it also finds one neighbouring monitor. It publishes their sizes
 * and origins in the atomics, then moves every used pool slot to the primary or the second area.
 * Pub_SetScreenParm sets one board's area by its port number. Board areas are written under the
 * pool lock, mostly through StoreArea, which also recomputes that slot's g_nNeedCheckRightKey.
 */
#include "touch/screen_geometry.h"

#include <cstring>

#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/platform_services.h"
#include "platform/display.h"
#include "touch/connect_pool.h"
#include "touch/pipeline_state.h"

std::atomic<int> g_nMainScreenX{0};
std::atomic<int> g_nMainScreenY{0};
std::atomic<int> g_nSubScreenX{0};
std::atomic<int> g_nSubScreenY{0};
std::atomic<int> g_nSubStartX{0};
std::atomic<int> g_nSubStartY{0};
std::atomic<int> g_nOneAdapterDual{0};
std::atomic<double> g_fScreenAspect{0.0};

namespace {

// The primary's origin is private to this file so that only Pub_FreshScreenInfo moves it; other
// files read it through the accessors below.
std::atomic<int> mainStartX{0};
std::atomic<int> mainStartY{0};

} // namespace

int MainScreenStartX()
{
    return mainStartX.load();
}
int MainScreenStartY()
{
    return mainStartY.load();
}

bool IsMainScreenOrigin(int startX, int startY)
{
    return startX == mainStartX.load() && startY == mainStartY.load();
}

int NeedCheckRightKeyFor(int startX, int startY)
{
    // For example, a board whose area starts at a second screen at (1920, 0) gets 1 whatever the
    // multi-touch settings are.
    return (g_nMTSupport == 1 && g_nEnableMT == 1 && IsMainScreenOrigin(startX, startY)) ? 0 : 1;
}

int FindBoardEntry(const BOARDPOSINFO *table, int count, const char *sn, int snLen)
{
    for (int i = 0; i < count; ++i) {
        // strnlen is bounded by the field size, so an entry whose serial number fills its array
        // without a NUL still gets a finite length.
        const size_t n = strnlen(table[i].SN, sizeof(table[i].SN));
        // Entries of 5 characters or fewer never match, so a blank or short configured entry
        // cannot claim every board; "ABC123" matches a board reporting "ABC123XY".
        if (n > 5 && static_cast<int>(n) <= snLen && std::strncmp(table[i].SN, sn, n) == 0)
            return i;
    }
    return -1;
}

namespace {

// Both callers hold the pool lock while this writes the slot's area.
void StoreArea(int seq, int w, int h, int sx, int sy)
{
    CONNECTINFO &ci = g_cPool.ConInfo[seq];
    ci.ActScreenX = w;
    ci.ActScreenY = h;
    ci.ActScreenStartX = sx;
    ci.ActScreenStartY = sy;
    WriteDebugLog(LOG_PUB, "Pub_SetScreenParm", LOG_LEVEL_DETAIL,
                  "Pub_SetScreenParm(seqNo=%d, comNo=%d)(%d, %d)(%d, %d)", seq, ci.comNo, w, h, sx, sy);
    g_nNeedCheckRightKey[seq] = NeedCheckRightKeyFor(sx, sy);
}

} // namespace

void Pub_SetScreenParm(int comNo, int width, int height, int startX, int startY)
{
    std::lock_guard<PoolMutex> guard(g_cPool.Lock());
    // A port with no pool slot stores nothing.
    const int seq = g_cPool.GetSeq(comNo);
    if (seq < 0)
        return;
    // An area without size cannot be mapped onto; such a board drives the
    // primary screen.
    if (width <= 0 || height <= 0) {
        width = g_nMainScreenX;
        height = g_nMainScreenY;
        startX = MainScreenStartX();
        startY = MainScreenStartY();
    }
    StoreArea(seq, width, height, startX, startY);
}

namespace {

// The monitor beside the primary one: the first of 20 points just outside
// the primary's edges (above, right, below, left) that lies on another
// monitor. Probed around the primary's own origin, wherever that is.
tavimo::platform::ScreenRect FindSecondScreen(tavimo::platform::Display &display,
                                              const tavimo::platform::ScreenRect &primary)
{
    // Each probe is an offset from the primary's origin, 10 pixels past an edge; for a 1920x1080
    // primary the right-hand probes sit at x 1930 and y 0, 270, 540, 810 and 1080.
    const int w = primary.width, h = primary.height;
    const int probes[20][2] = {{0, -10},    {w / 4, -10},    {w / 2, -10},    {3 * w / 4, -10},    {w, -10},
                               {w + 10, 0}, {w + 10, h / 4}, {w + 10, h / 2}, {w + 10, 3 * h / 4}, {w + 10, h},
                               {0, h + 10}, {w / 4, h + 10}, {w / 2, h + 10}, {3 * w / 4, h + 10}, {w, h + 10},
                               {-10, 0},    {-10, h / 4},    {-10, h / 2},    {-10, 3 * h / 4},    {-10, h}};
    const auto screens = display.screens();
    for (const auto &p : probes) {
        const int i = tavimo::platform::ScreenAt(display, primary.x + p[0], primary.y + p[1]);
        // A non-positive index, an index past the list or an empty rectangle is passed over, and
        // the next probe is tried.
        if (i > 0 && static_cast<size_t>(i) < screens.size() && !screens[i].empty())
            return screens[i];
    }
    // A zero-size rectangle means no second screen was found.
    return {};
}

} // namespace

void Pub_FreshScreenInfo()
{
    auto &display = tavimo::platform::display();
    const tavimo::platform::ScreenRect primary = tavimo::platform::PrimaryScreen(display);
    const tavimo::platform::ScreenRect desktop = tavimo::platform::VirtualDesktop(display);
    const int w = primary.width, h = primary.height;
    // Boards on the primary screen are known by the origin it had before:
    // a monitor added left of or above it moves it.
    const int oldMainX = mainStartX.load(), oldMainY = mainStartY.load();
    g_nMainScreenX = w;
    g_nMainScreenY = h;
    mainStartX = primary.x;
    mainStartY = primary.y;

    tavimo::platform::ScreenRect sub;
    // A desktop exactly the primary's size has one monitor, so every sub value becomes 0.
    if (desktop.width != w || desktop.height != h)
        sub = FindSecondScreen(display, primary);
    g_nSubScreenX = sub.width;
    g_nSubScreenY = sub.height;
    g_nSubStartX = sub.x;
    g_nSubStartY = sub.y;
    WriteDebugLog(LOG_PUB, "Pub_FreshScreenInfo", LOG_LEVEL_DETAIL, "Screen(%d, %d) (%d, %d -- %d, %d)", w, h, sub.x,
                  sub.y, sub.width, sub.height);

    const bool haveSub = sub.width > 0 && sub.height > 0;
    std::lock_guard<PoolMutex> guard(g_cPool.Lock());
    for (int seq = 0; seq < POOL_SLOT_NUM; ++seq) {
        if (g_cPool.Slot[seq] == -1)
            continue;
        CONNECTINFO &ci = g_cPool.ConInfo[seq];
        // By default a board stays on the primary if its area started at the primary's old origin.
        bool onMain = ci.ActScreenStartX == oldMainX && ci.ActScreenStartY == oldMainY;
        if (haveSub) {
            // When a second screen exists, a configured serial number in the two-entry table
            // overrides the origin test; position 1 means the primary.
            const int e = FindBoardEntry(g_stBoardScr, 2, ci.SN, CONNECT_SN_LEN);
            if (e >= 0) {
                onMain = g_stBoardScr[e].position == 1;
                if (onMain)
                    StoreArea(seq, w, h, primary.x, primary.y);
                else
                    StoreArea(seq, sub.width, sub.height, sub.x, sub.y);
            }
        }
        // Display monitor mode 2 puts every board on the primary, whatever the table says; a
        // 1920x1080 primary gives an aspect of about 1.78, and the check on h avoids dividing by
        // zero.
        if (GetDisplayMonitorMode() == 2) {
            StoreArea(seq, w, h, primary.x, primary.y);
            onMain = true;
            g_nOneAdapterDual = 1;
            g_fScreenAspect = h > 0 ? static_cast<double>(w) / h : 0.0;
        } else {
            g_nOneAdapterDual = 0;
        }
        if (!onMain) {
            // The second screen may have gone; its board then drives the
            // primary screen instead of an area of no size.
            if (haveSub)
                StoreArea(seq, sub.width, sub.height, sub.x, sub.y);
            else
                StoreArea(seq, w, h, primary.x, primary.y);
        } else {
            // Unlike StoreArea, this path writes no log line and leaves g_nNeedCheckRightKey
            // unchanged.
            ci.ActScreenX = w;
            ci.ActScreenY = h;
            ci.ActScreenStartX = primary.x;
            ci.ActScreenStartY = primary.y;
        }
    }
}
