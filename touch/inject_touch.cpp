// Multi-touch ids, the binding of the multi-touch / virtual-mouse library and
// the contacts of native-touch mode.
#include <cstring>
#include <string>

#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "foundation/ms_clock.h"
#include "foundation/platform_services.h"
#include "platform/display.h"
#include "platform/input_injector.h"
#include "platform/touch_library_calls.h"
#include "touch/app_link.h"
#include "touch/connect_pool.h"
#include "touch/input_injection.h"
#include "touch/pipeline_state.h"
#include "touch/screen_geometry.h"
#include "touch/touch_library_binding.h"

// ---- multi-touch ids ------------------------------------------------------

int g_nMTPenID[8][30];
// Entry k is 1 while id k belongs to some pen. Entry 0 is never set, because 0 means no id.
int g_nMTIDUsed[30];

// A pen that already has an id gets the same one back, so repeated allocation takes no new id.
// Otherwise it gets the lowest free id from 1 to 29. It returns -1 for a bad slot or pen, or when
// all 29 ids are in use.
int MT_AllocPenID(int seq, int penID)
{
    if (!IsValidSeq(seq) || penID < 0 || penID >= PEN_ID_NUM)
        return -1;
    if (g_nMTPenID[seq][penID] > 0)
        return g_nMTPenID[seq][penID];
    for (int k = 1; k < 30; ++k) {
        if (g_nMTIDUsed[k] == 0) {
            g_nMTIDUsed[k] = 1;
            g_nMTPenID[seq][penID] = k;
            return k;
        }
    }
    return -1;
}

// Frees only ids 1 to 29. A pen without an id is left alone.
void MT_FreePenID(int seq, int penID)
{
    if (!IsValidSeq(seq) || penID < 0 || penID >= PEN_ID_NUM)
        return;
    const int k = g_nMTPenID[seq][penID];
    if (k > 0 && k < 30) {
        g_nMTIDUsed[k] = 0;
        g_nMTPenID[seq][penID] = 0;
    }
}

// Scans slots 0 to 7 and pens 0 to 29 in order and returns only the pen index of the first match.
// It returns 30 when none matches. Because 0 marks a pen without an id, mtID 0 matches the first
// such pen.
int MT_FindPenByContact(int mtID)
{
    for (int s = 0; s < 8; ++s)
        for (int p = 0; p < 30; ++p)
            if (g_nMTPenID[s][p] == mtID)
                return p;
    return 30;
}

void MT_ClearAll()
{
    std::memset(g_nMTPenID, 0, sizeof(g_nMTPenID));
    std::memset(g_nMTIDUsed, 0, sizeof(g_nMTIDUsed));
}

// ---- library binding --------------------------------------------------------

std::atomic<int> g_nIsMTOK{0};
// Library entry points. Each is null until bound, and after any failed InitMT or UninitMT.
TouchLibraryCalls g_stTouchCalls;

namespace {

constexpr const char *kLibraryName = "TovaDll.dll";
// True while touchLibrary holds the library loaded by InitMT.
bool libraryLoaded = false;
// The buffer Init is handed; nothing reads it afterwards.
char initBuffer[1024];

void NullCalls()
{
    g_stTouchCalls = TouchLibraryCalls{};
}

// Resolves one exported name and casts it to the slot's function type. A name that is missing
// leaves the slot null and returns false.
template <class F>
bool Bind(F &slot, const char *name)
{
    slot = reinterpret_cast<F>(tavimo::platform::touchLibrary().resolve(name));
    return slot != nullptr;
}

void Unload()
{
    tavimo::platform::touchLibrary().unload();
    libraryLoaded = false;
    NullCalls();
}

} // namespace

// The status moves from 0 to 1 or 2 only here. Once it is 1 or 2, later calls return at once, so a
// failure is not retried until UninitMT resets it to 0.
void InitMT()
{
    if (g_nIsMTOK != 0)
        return;
    WriteDebugLog(LOG_PUB, "InitMT", LOG_LEVEL_DETAIL, "Begin InitMT(%s)......", kLibraryName);
    const std::string path = std::string(g_szExeDir) + "/" + kLibraryName;
    auto &lib = tavimo::platform::touchLibrary();
    // A library loaded before stays loaded; it is bound again.
    if (!libraryLoaded) {
        if (!lib.load(path)) {
            g_nIsMTOK = 2;
            WriteDebugLog(LOG_PUB, "InitMT", LOG_LEVEL_DETAIL, "load (%s) failed", path.c_str());
            return;
        }
        libraryLoaded = true;
    }
    WriteDebugLog(LOG_PUB, "InitMT", LOG_LEVEL_DETAIL, "load (%s) success", path.c_str());
    TouchLibraryCalls &c = g_stTouchCalls;
    // All 13 names are resolved even after one fails; any single miss fails the binding.
    bool ok = true;
    ok &= Bind(c.Init, "Init");
    ok &= Bind(c.End, "End");
    ok &= Bind(c.LeftDown, "LeftDown");
    ok &= Bind(c.LeftUp, "LeftUp");
    ok &= Bind(c.RightDown, "RightDown");
    ok &= Bind(c.RightUp, "RightUp");
    ok &= Bind(c.LeftDoubleClick, "LeftDoubleClick");
    ok &= Bind(c.MoveTo_Ex, "MoveTo_Ex");
    ok &= Bind(c.Mt_Contact, "Mt_Contact");
    ok &= Bind(c.Mt_Liftoff, "Mt_Liftoff");
    ok &= Bind(c.GetDriverDeviceCount, "GetDriverDeviceCount");
    ok &= Bind(c.MouseWheel, "MouseWheel");
    ok &= Bind(c.MiddleClick, "MiddleClick");
    // A missing name nulls the calls but keeps the library loaded; a later InitMT binds it again.
    if (!ok) {
        NullCalls();
        WriteDebugLog(LOG_PUB, "InitMT", LOG_LEVEL_DETAIL, "    Load function failed!");
        g_nIsMTOK = 2;
        return;
    }
    std::memset(initBuffer, 0, sizeof initBuffer);
    const int r = c.Init(initBuffer);
    // A failing Init or a count of zero devices unloads the library as well.
    if (r <= 0) {
        Unload();
        WriteDebugLog(LOG_PUB, "InitMT", LOG_LEVEL_DETAIL, "    Init failed!(%d)\n", r);
        g_nIsMTOK = 2;
        return;
    }
    if (c.GetDriverDeviceCount() == 0) {
        Unload();
        WriteDebugLog(LOG_PUB, "InitMT", LOG_LEVEL_DETAIL, "    Init failed!(MT not installed!!)\n");
        g_nIsMTOK = 2;
        return;
    }
    WriteDebugLog(LOG_PUB, "InitMT", LOG_LEVEL_DETAIL, "InitMT OK!!\n");
    g_nIsMTOK.store(1, std::memory_order_release);
}

// Unloads only a library that is loaded, and always resets the status to 0 so the next InitMT
// tries again.
void UninitMT()
{
    if (libraryLoaded)
        Unload();
    NullCalls();
    g_nIsMTOK = 0;
}

void VirtualMouseDown()
{
    if (g_stTouchCalls.LeftDown)
        g_stTouchCalls.LeftDown(1);
    WriteDebugLog(LOG_PUB, "VirtualMouseDown", LOG_LEVEL_DETAIL, "VirtualMouseDown");
}

// Plain whenever the library is not ready. NativeTouch needs multi-touch supported and enabled, a
// valid slot, and the slot's screen area starting at the main screen's origin. Every other case is
// VirtualMouse.
InjectMode InjectModeFor(int seq)
{
    if (!MTReady())
        return InjectMode::Plain;
    if (g_nMTSupport == 1 && g_nEnableMT == 1 && IsValidSeq(seq)) {
        const CConnectPool::ScreenArea a = g_cPool.AreaOf(seq);
        if (IsMainScreenOrigin(a.startX, a.startY))
            return InjectMode::NativeTouch;
    }
    return InjectMode::VirtualMouse;
}

// ---- native touch -----------------------------------------------------------

int g_nMTDownFlag[30];
// Id of the contact that owns the cursor while any contact is held; 0 when none is.
int g_nMTWorkPenID = 0;
// In Win8 mode, an id's entry is set to 1 by its lift. The next points of that id are then queued
// instead of sent.
int g_nMTPending[30];
int g_nMTQueueCount[30];
int g_nMTQueueX[30][MT_QUEUE_DEPTH];
int g_nMTQueueY[30][MT_QUEUE_DEPTH];
// Time and id of the latest lift; MT_MouseDown uses them to decide how long to keep queueing.
std::int64_t g_nMTLastUpTime = 0;
int g_nMTLastUpID = 0;

namespace {

// Empties the queue before sending up to MT_QUEUE_DEPTH stored points. Callers clear the pending
// flag first, so each replayed point goes straight to the library.
void ReplayQueue(int seq, int p, int m)
{
    const int n = g_nMTQueueCount[m];
    g_nMTQueueCount[m] = 0;
    for (int i = 0; i < n && i < MT_QUEUE_DEPTH; ++i)
        MT_MouseDown(seq, p, g_nMTQueueX[m][i], g_nMTQueueY[m][i]);
}

} // namespace

void MT_MouseDown(int seq, int penID, int x, int y)
{
    if (!IsValidSeq(seq) || penID < 0 || penID >= PEN_ID_NUM)
        return;
    const int m = g_nMTPenID[seq][penID];
    if (m < 1 || m >= 30)
        return;
    // Take n = 5 and a different id lifted 40 ms ago. The point is stored at 5, the count becomes
    // 6, and the call returns. A later point past 80 ms, or one that fills the queue, ends the
    // queueing and replays it.
    if (g_nIsWin8 == 1 && g_nMTDownFlag[m] == 0 && g_nMTPending[m] == 1) {
        const int n = g_nMTQueueCount[m];
        // A full queue keeps its first points and takes the newest as the last.
        const int slot = n < MT_QUEUE_DEPTH ? n : MT_QUEUE_DEPTH - 1;
        g_nMTQueueX[m][slot] = x;
        g_nMTQueueY[m][slot] = y;
        if (n < MT_QUEUE_DEPTH)
            g_nMTQueueCount[m] = n + 1;
        if (GetTickMs() - g_nMTLastUpTime < 80 && m != g_nMTLastUpID && n + 1 < MT_QUEUE_DEPTH)
            return;
        g_nMTPending[m] = 0;
        if (n > 1)
            SleepMs(70);
        ReplayQueue(seq, penID, m);
        // After that wait, the report time of every pen in the slot restarts at now.
        if (n > 1) {
            const std::int64_t now = GetTickMs();
            for (int p = 0; p < PEN_ID_NUM; ++p)
                pipeline.penReportTime[seq][p] = now;
        }
        return;
    }
    // The first contact while no contact owns the cursor becomes the owner. The cursor switches to
    // it only when it is not the current main pen and the main pen is not down.
    if (g_nMTDownFlag[m] == 0 && g_nMTWorkPenID == 0) {
        g_nMTWorkPenID = m;
        const int mainPen = MT_FindPenByContact(g_nWorkPenID);
        const bool mainDown = IsValidPenID(mainPen) && g_nPenDownFlag[seq][mainPen] == 1;
        if (m != g_nWorkPenID && !mainDown) {
            WinAPP_SwitchToPen_MT(seq, m, x, y);
            g_nWorkPenID = m;
            g_nLeftDown = 1;
        }
    }
    g_nMTDownFlag[m] = 1;
    // Corrects the contact for an aspect-ratio mismatch in duplicate mode. Take a largest mode of
    // 1920x1080 and a main screen of 1280x1024. A > S, so x = (x - 640) * 0.703125 + 640, and x 0
    // becomes 190. Differences of 0.05 or less are left as they are.
    if (g_nIsWin8 == 1 && g_nOneAdapterDual != 0 && g_nConfigDuplicate == 1) {
        const tavimo::platform::ScreenRect mode = tavimo::platform::display().largestMode();
        const int X = g_nMainScreenX, Y = g_nMainScreenY;
        if (mode.width > 0 && mode.height > 0 && X > 0 && Y > 0) {
            const double A = static_cast<double>(mode.width) / mode.height;
            const double S = static_cast<double>(X) / Y;
            if (A - S > 0.05 || S - A > 0.05) {
                if (A > S)
                    x = static_cast<int>((x - X / 2) * static_cast<double>(X) * mode.height /
                                             (static_cast<double>(Y) * mode.width) +
                                         X * 0.5);
                else
                    y = static_cast<int>((y - Y / 2) * static_cast<double>(Y) * mode.width /
                                             (static_cast<double>(X) * mode.height) +
                                         Y * 0.5);
            }
        }
    }
    if (g_stTouchCalls.Mt_Contact)
        g_stTouchCalls.Mt_Contact(m, x, y, g_nMTPenPressure, g_nMTPenWidth, g_nMTPenHeight);
    WriteDebugLog(LOG_PUB, "MT_MouseDown", LOG_LEVEL_DETAIL,
                  "             End MT_MouseDown(MTPenID=%d, x=%d, y=%d, P=%d, W=%d, H=%d)", m, x, y,
                  g_nMTPenPressure.load(), g_nMTPenWidth.load(), g_nMTPenHeight.load());
}

void MT_MouseUp(int seq, int penID)
{
    if (!IsValidSeq(seq) || penID < 0 || penID >= PEN_ID_NUM)
        return;
    const int m = g_nMTPenID[seq][penID];
    if (m <= 0 || m >= 30)
        return;
    WriteDebugLog(LOG_PUB, "MT_MouseUp", LOG_LEVEL_DETAIL,
                  "             MT_MouseUp(seqNo=%d, penID=%d, MTPenID=%d, g_nMTWorkPenID=%d, g_nMTDownFlag=(%d, %d), "
                  "g_nWorkPenID=%d",
                  seq, penID, m, g_nMTWorkPenID, g_nMTDownFlag[1], g_nMTDownFlag[2], g_nWorkPenID);
    // Points still queued for this id are sent after a 70 ms wait, before the lift.
    if (g_nIsWin8 == 1 && g_nMTQueueCount[m] > 0) {
        g_nMTPending[m] = 0;
        SleepMs(70);
        ReplayQueue(seq, penID, m);
    }
    // Only a contact that is down is lifted. The down flag is cleared either way.
    if (g_nMTDownFlag[m] == 1 && g_stTouchCalls.Mt_Liftoff)
        g_stTouchCalls.Mt_Liftoff(m);
    g_nMTDownFlag[m] = 0;
    bool anyDown = false;
    // Ids 1 to 29 are checked; the owner is released only when none of them is down.
    for (int k = 1; k < 30; ++k)
        anyDown = anyDown || g_nMTDownFlag[k] == 1;
    if (!anyDown) {
        g_nMTWorkPenID = 0;
        WriteDebugLog(LOG_PUB, "MT_MouseUp", LOG_LEVEL_DETAIL, "g_nMTWorkPenID released!!!");
    }
    // From here until the next contact is sent, points of this id are queued.
    if (g_nIsWin8 == 1) {
        g_nMTQueueCount[m] = 0;
        g_nMTPending[m] = 1;
        g_nMTLastUpTime = GetTickMs();
        g_nMTLastUpID = m;
    }
    WriteDebugLog(LOG_PUB, "MT_MouseUp", LOG_LEVEL_DETAIL, "             End MT_MouseUp(MTPenID=%d)", m);
}
